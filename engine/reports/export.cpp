#include "engine/reports/export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "engine/files.h"

std::string exportNumber(Real x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  char buffer[64];
  const double asDouble = static_cast<double>(x);
  std::to_chars_result written{};
  if (static_cast<Real>(asDouble) == x) {
    written = std::to_chars(buffer, buffer + sizeof buffer, asDouble);
  } else {
    written = std::to_chars(buffer, buffer + sizeof buffer, x);
  }
  return std::string(buffer, written.ptr);
}

namespace {

std::string csvText(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string csvCell(const ExportCell& cell) {
  switch (cell.kind) {
    case ExportCell::Number: return exportNumber(cell.number);
    case ExportCell::Text: return csvText(cell.text);
    case ExportCell::Missing: break;
  }
  return "nan";
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
  const unsigned lead = byte(i);
  std::size_t length = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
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
      i += length - 1;
    } else {
      quoted += static_cast<char>(0xC0 | (u >> 6));
      quoted += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return quoted + "\"";
}

std::string jsonCell(const ExportCell& cell) {
  switch (cell.kind) {
    case ExportCell::Number: return std::isfinite(cell.number) ? exportNumber(cell.number) : "null";
    case ExportCell::Text: return jsonText(cell.text);
    case ExportCell::Missing: break;
  }
  return "null";
}

}  // namespace

std::string exportCsv(const ExportTable& table) {
  std::string text;
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    if (c > 0) text += ',';
    text += csvText(table.columns[c].heading());
  }
  text += "\r\n";
  for (const auto& row : table.rows) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
      if (c > 0) text += ',';
      text += c < row.size() ? csvCell(row[c]) : "nan";
    }
    text += "\r\n";
  }
  return text;
}

std::string exportJson(const ExportTable& table) {
  std::string text = "{\n  \"table\": " + jsonText(table.title) + ",\n  \"facts\": {";
  for (std::size_t i = 0; i < table.facts.size(); ++i) {
    text += i == 0 ? "\n    " : ",\n    ";
    text += jsonText(table.facts[i].first) + ": " + jsonCell(table.facts[i].second);
  }
  text += table.facts.empty() ? "},\n" : "\n  },\n";
  text += "  \"columns\": [";
  for (std::size_t c = 0; c < table.columns.size(); ++c) {
    text += c == 0 ? "\n    " : ",\n    ";
    text += "{\"name\": " + jsonText(table.columns[c].name) + ", \"unit\": " + jsonText(table.columns[c].unit) +
            ", \"values\": [";
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
      if (r > 0) text += ", ";
      text += c < table.rows[r].size() ? jsonCell(table.rows[r][c]) : "null";
    }
    text += "]}";
  }
  text += table.columns.empty() ? "]\n}\n" : "\n  ]\n}\n";
  return text;
}

ExportFormat exportFormatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.find_last_of("/\\");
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
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
  return replaceFile(path, text);
}
