#include "engine/reports/export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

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

std::string jsonText(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      quoted += escape;
    } else {
      quoted += c;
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
  namespace fs = std::filesystem;
  std::error_code error;
  // Never replace what is not a plain file (a directory, a device).
  if (fs::exists(path, error) && !fs::is_regular_file(path, error)) return false;
  const std::string temporary = path + ".kolp-" + std::to_string(getpid()) + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.flush();
    if (!file) {
      file.close();
      fs::remove(temporary, error);
      return false;
    }
  }
  fs::rename(temporary, path, error);
  if (error) {
    fs::remove(temporary, error);
    return false;
  }
  return true;
}
