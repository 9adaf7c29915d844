#pragma once
// Tables that leave the program: a result as named columns with units,
// written as CSV (a header line, then one line per row) or as JSON (the
// facts and one array of values per column), every number in full
// precision. The rows are stored, or made one at a time as the writer
// reaches them, so that a table of a million rows never lives in memory.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/build.h"

// A number, a text, or nothing (a reference shorter than the table).
struct ExportCell {
  enum Kind { Number, Text, Missing } kind = Missing;
  Real number = 0;
  std::string text;

  ExportCell() = default;
  ExportCell(Real x) : kind(Number), number(x) {}  // converts on purpose
  ExportCell(std::string t) : kind(Text), text(std::move(t)) {}
  ExportCell(const char* t) : kind(Text), text(t) {}
};

struct ExportColumn {
  std::string name;
  std::string unit;  // empty for a pure number
  // "name (unit)", the CSV heading.
  std::string heading() const { return unit.empty() ? name : name + " (" + unit + ")"; }
};

// Fills the cells of row `row` (given empty) in column order; a row shorter
// than the columns reads as missing cells beyond its end.
using ExportRowSource = std::function<void(std::size_t row, std::vector<ExportCell>& cells)>;

struct ExportTable {
  std::string title;  // "frequency response", ...
  std::vector<std::pair<std::string, ExportCell>> facts;
  std::vector<ExportColumn> columns;
  std::vector<std::vector<ExportCell>> rows;  // each as long as columns
  // With a source, the table's rows are its sourceRows rows instead of the
  // stored ones. It reads its data where it lies, so the table is written
  // before that data changes.
  ExportRowSource rowSource;
  std::size_t sourceRows = 0;

  void addColumn(std::string name, std::string unit = "") { columns.push_back({std::move(name), std::move(unit)}); }
  void setRowSource(std::size_t count, ExportRowSource source) {
    rows.clear();
    sourceRows = count;
    rowSource = std::move(source);
  }
  std::size_t rowCount() const { return rowSource ? sourceRows : rows.size(); }
  // Row r into cells (cleared first), stored or made.
  void readRow(std::size_t r, std::vector<ExportCell>& cells) const;
};

// The shortest text that reads back as the same value: of the double when
// the value is one, else of the build's Real.
std::string exportNumber(Real x);

// CSV with CR LF line ends: numbers as exportNumber ("nan", "inf" and
// "-inf" as numpy writes them), a missing cell as "nan", texts quoted when
// they hold a comma, a quote or a line end.
std::string exportCsv(const ExportTable& table);
// JSON: {"table": title, "facts": {...}, "columns": [{"name", "unit",
// "values": [...]}, ...]}; a missing cell or a non-finite number is null.
std::string exportJson(const ExportTable& table);

// Takes the next piece of a text being written; false stops the writing
// (the file failed).
using ExportSink = std::function<bool(std::string_view piece)>;
// The same texts handed over in pieces of some tens of kilobytes, one row
// made at a time: false when the sink stopped them.
bool writeCsv(const ExportTable& table, const ExportSink& sink);
bool writeJson(const ExportTable& table, const ExportSink& sink);

enum class ExportFormat { Csv, Json, Unknown };
// By the file's extension, case ignored.
ExportFormat exportFormatOf(std::string_view path);

// Writes the text to a regular (or new) file through a PendingFile: beside
// it under an exclusively created name, then in its place, so that a failed
// write leaves an existing file as it was and no link is written through.
// False on failure, for a read-only destination and for what is no regular
// file (a directory, a device).
bool writeFileReplacing(const std::string& path, std::string_view text);
// The table's text in the format, written as writeFileReplacing writes a
// text but formatted straight into the file, a piece at a time.
bool writeExportFile(const std::string& path, const ExportTable& table, ExportFormat format);
