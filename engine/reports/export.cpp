/*
 * Turns an ExportTable into CSV or JSON text and hands it to a sink, which collects it in a string
 * or writes it to a file. Both writers append to the buffer of a PieceWriter, which passes it on
 * between rows or values once it is large enough; a refusal by the sink ends the writing and comes
 * back as false. Rows are fetched through rowOf, so stored and generated tables take the same
 * path. The file route commits the pending file only after the last piece has been accepted.
 */
#include "engine/reports/export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "engine/files.h"

namespace {

// exportNumber's text at the end of out.
void appendNumber(std::string& out, Real x) {
  // NaN is spelled here because to_chars may keep its sign and give "-nan".
  if (std::isnan(x)) {
    out += "nan";
    return;
  }
  if (std::isinf(x)) {
    out += x < 0 ? "-inf" : "inf";
    return;
  }
  char buffer[64];
  const double asDouble = static_cast<double>(x);
  std::to_chars_result written{};
  // Where Real is wider than double, a value that began as the double 0.1 prints as "0.1" and not
  // with the extra digits Real would need to tell it from its neighbours.
  if (static_cast<Real>(asDouble) == x) {
    written = std::to_chars(buffer, buffer + sizeof buffer, asDouble);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, x);
  }
  out.append(buffer, written.ptr);
}

}  // namespace

std::string exportNumber(Real x) {
  std::string text;
  appendNumber(text, x);
  return text;
}

void ExportTable::readRow(std::size_t r, std::vector<ExportCell>& cells) const {
  // A row source may simply append, so cells left from the row before must go first. The stored
  // branch does not check r, which has to be below rowCount().
  cells.clear();
  if (rowSource) {
    rowSource(r, cells);
  } else {
    cells = rows[r];
  }
}

namespace {

std::string csvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled: a"b becomes "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void appendCsvCell(std::string& out, const ExportCell& cell) {
  switch (cell.kind) {
    case ExportCell::Number: appendNumber(out, cell.number); return;
    case ExportCell::Text: out += csvText(cell.text); return;
    case ExportCell::Missing: break;
  }
  out += "nan";
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  // Reading past the end gives 0, which no continuation range accepts, so a sequence cut off by
  // the end of the text is rejected without separate length checks.
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned lead = byte(i);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes, so neither may
  // lead.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After E0 a second byte below A0 would encode a value that fits in two bytes; the F0 case
    // below does the same for three.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // F4 8F is the last pair that stays within U+10FFFF.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

// A JSON string. Names come from the user's files in any encoding: what is
// not UTF-8 is read as Latin-1, so that the text stays valid JSON and
// "caf\xe9" reads back as "caf\u00e9".
std::string jsonText(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else if (u < 0x80) {
      quoted += c;
    } else if (const std::size_t length = utf8Length(text, i); length > 0) {
      quoted += text.substr(i, length);
      // The loop's own increment steps over the last byte of the sequence.
      i += length - 1;
    } else {
      // Latin-1 codes equal the first 256 code points, so two bytes always suffice: E9 gives C0 |
      // 3 = C3, then 80 | 29 = A9. Only this one byte is consumed, and the next is judged afresh.
      quoted += static_cast<char>(0xC0 | (u >> 6));
      quoted += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return quoted + "\"";
}

void appendJsonCell(std::string& out, const ExportCell& cell) {
  switch (cell.kind) {
    case ExportCell::Number:
      // JSON has no literal for NaN or infinity; these leave the switch and end as null.
      if (std::isfinite(cell.number)) {
        appendNumber(out, cell.number);
        return;
      }
      break;
    case ExportCell::Text: out += jsonText(cell.text); return;
    case ExportCell::Missing: break;
  }
  out += "null";
}

// Row r: the stored one itself, or the one made into buffer.
const std::vector<ExportCell>& rowOf(const ExportTable& table, std::size_t r, std::vector<ExportCell>& buffer) {
  // A stored row is returned without a copy. A made row lives in buffer, so the reference holds
  // only until the next call with the same buffer.
  if (!table.rowSource) return table.rows[r];
  table.readRow(r, buffer);
  return buffer;
}

std::string jsonCell(const ExportCell& cell) {
  std::string text;
  appendJsonCell(text, cell);
  return text;
}

// Collects a text and hands it to the sink whenever it has grown past a
// piece's size, so that what is held at once stays bounded.
class PieceWriter {
 public:
  // The spare 4096 characters let a row run past the piece size, usually without a reallocation.
  // The sink is kept by reference and must outlive the writer.
  explicit PieceWriter(const ExportSink& sink) : sink_(sink) { text_.reserve(pieceSize + 4096); }
  std::string& text() { return text_; }
  // After each row: false once the sink has refused a piece.
  bool flushIfFull() { return text_.size() < pieceSize || flush(); }
  bool flush() {
    // A refusal is final: later calls return false without offering the sink anything more.
    if (!ok_) return false;
    if (!text_.empty()) ok_ = sink_(text_);
    text_.clear();
    return ok_;
  }

 private:
  static constexpr std::size_t pieceSize = 64 * 1024;
  const ExportSink& sink_;
  std::string text_;
  bool ok_ = true;
};

}  // namespace

bool writeCsv(const ExportTable& table, const ExportSink& sink) {
  PieceWriter writer(sink);
  // This reference stays good across flushes, since flush clears the string in place.
  std::string& text = writer.text();
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (c > 0) text += ',';
    text += csvText(table.columns[c].heading());
  }
  text += "\r\n";
  std::vector<ExportCell> buffer;
  const std::size_t count = table.rowCount();
  for (std::size_t r = 0; r < count; ++r) {
    const std::vector<ExportCell>& row = rowOf(table, r, buffer);
    // The columns set the width: cells beyond them are dropped and short rows are filled up, so
    // every line has the same number of fields.
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) text += ',';
      if (c < row.size()) {
        appendCsvCell(text, row[c]);
      } else {
        text += "nan";
      }
    }
    text += "\r\n";
    if (!writer.flushIfFull()) return false;
  }
  return writer.flush();
}

bool writeJson(const ExportTable& table, const ExportSink& sink) {
  PieceWriter writer(sink);
  std::string& text = writer.text();
  text += "{\n  \"table\": " + jsonText(table.title) + ",\n  \"facts\": {";
  for (std::size_t i = 0; i < table.facts.size(); ++i) {
    text += i == 0 ? "\n    " : ",\n    ";
    text += jsonText(table.facts[i].first) + ": " + jsonCell(table.facts[i].second);
  }
  // Without facts the brace closes at once, giving "facts": {}.
  text += table.facts.empty() ? "},\n" : "\n  },\n";
  text += "  \"columns\": [";
  std::vector<ExportCell> buffer;
  const std::size_t count = table.rowCount();
  // Column by column: every row is read once per column, never kept.
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    text += c == 0 ? "\n    " : ",\n    ";
    text += "{\"name\": " + jsonText(table.columns[c].name) + ", \"unit\": " + jsonText(table.columns[c].unit) +
            ", \"values\": [";
    // A row source runs again for every column, 3000 calls for 3 columns of 1000 rows, so it has
    // to give the same cells each time.
    for (std::size_t r = 0; r < count; ++r) {
      if (r > 0) text += ", ";
      const std::vector<ExportCell>& row = rowOf(table, r, buffer);
      if (c < row.size()) {
        appendJsonCell(text, row[c]);
      } else {
        text += "null";
      }
      // Checked after every value, so a piece may end in the middle of a column's array.
      if (!writer.flushIfFull()) return false;
    }
    text += "]}";
  }
  text += table.columns.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return writer.flush();
}

std::string exportCsv(const ExportTable& table) {
  std::string text;
  // This sink never refuses, so the result of writeCsv carries no news.
  writeCsv(table, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

std::string exportJson(const ExportTable& table) {
  std::string text;
  writeJson(table, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

ExportFormat exportFormatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
  // A dot before the last separator belongs to a directory: "run.csv/data" has no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return ExportFormat::Unknown;
  std::string extension(path.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (extension == "csv") return ExportFormat::Csv;
  if (extension == "json") return ExportFormat::Json;
  return ExportFormat::Unknown;
}

bool writeFileReplacing(const std::string& path, std::string_view text) {
  struct stat info {};
  // stat follows links, so a link to a device is refused too. A path that does not exist fails
  // stat and passes as a new file.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  return replaceFile(path, text);
}

bool writeExportFile(const std::string& path, const ExportTable& table, ExportFormat format) {
  // Refused before the destination is touched.
  if (format == ExportFormat::Unknown) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  PendingFile file;
  if (!file.open(path)) return false;
  const ExportSink sink = [&](std::string_view piece) { return file.write(piece); };
  // commit runs only when the writer returned true, which includes its final flush; a stopped
  // export is never committed.
  const bool written = (format == ExportFormat::Csv ? writeCsv(table, sink) : writeJson(table, sink)) && file.commit();
  // close stands first so that it also runs after a failed write.
  return file.close() && written;
}
