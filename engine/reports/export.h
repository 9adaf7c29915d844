#pragma once
// Tables that leave the program: a result as named columns with units,
// written as CSV (a header line, then one line per row) or as JSON (the
// facts and one array of values per column), every number in full
// precision.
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

struct ExportTable {
  std::string title;  // "frequency response", ...
  std::vector<std::pair<std::string, ExportCell>> facts;
  std::vector<ExportColumn> columns;
  std::vector<std::vector<ExportCell>> rows;  // each as long as columns

  void addColumn(std::string name, std::string unit = "") { columns.push_back({std::move(name), std::move(unit)}); }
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

enum class ExportFormat { Csv, Json, Unknown };
// By the file's extension, case ignored.
ExportFormat exportFormatOf(std::string_view path);

// Writes the text to a regular (or new) file through a PendingFile: beside
// it under an exclusively created name, then in its place, so that a failed
// write leaves an existing file as it was and no link is written through.
// False on failure, for a read-only destination and for what is no regular
// file (a directory, a device).
bool writeFileReplacing(const std::string& path, std::string_view text);
