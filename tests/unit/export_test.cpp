// The CSV and JSON texts of exported tables, and their safe writing.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "engine/reports/export.h"
#include "file_size_limit.h"

namespace {

TEST(Export, NumbersReadBackAsTheSameValue) {
  const Real values[] = {0, 1, -0.1L, 1.0L / 3, 123456789.125L, 1e-300L, std::numeric_limits<Real>::max(),
                         std::numeric_limits<Real>::denorm_min()};
  for (Real x : values) {
    const std::string text = exportNumber(x);
    if (static_cast<Real>(static_cast<double>(x)) == x) {
      EXPECT_EQ(std::strtod(text.c_str(), nullptr), static_cast<double>(x)) << text;
    } else {
      EXPECT_EQ(std::strtold(text.c_str(), nullptr), x) << text;
    }
  }
  // A stored double prints as the double's shortest text, not 19 digits.
  EXPECT_EQ(exportNumber(Real{0.1}), "0.1");
  EXPECT_EQ(exportNumber(std::nan("")), "nan");
  EXPECT_EQ(exportNumber(-std::numeric_limits<Real>::infinity()), "-inf");
}

TEST(Export, CsvAndJsonOfOneTable) {
  ExportTable table;
  table.title = "demo";
  table.facts.emplace_back("function", "N(9)");
  table.facts.emplace_back("phases", Real(2));
  table.addColumn("frequency", "Hz");
  table.addColumn("kind");
  table.addColumn("note, with comma");
  table.rows.push_back({Real(0.5), "pole", "say \"hi\""});
  table.rows.push_back({std::numeric_limits<Real>::infinity(), "zero", ExportCell()});
  EXPECT_EQ(exportCsv(table),
            "frequency (Hz),kind,\"note, with comma\"\r\n"
            "0.5,pole,\"say \"\"hi\"\"\"\r\n"
            "inf,zero,nan\r\n");
  EXPECT_EQ(exportJson(table),
            "{\n  \"table\": \"demo\",\n  \"facts\": {\n    \"function\": \"N(9)\",\n    \"phases\": 2\n  },\n"
            "  \"columns\": [\n"
            "    {\"name\": \"frequency\", \"unit\": \"Hz\", \"values\": [0.5, null]},\n"
            "    {\"name\": \"kind\", \"unit\": \"\", \"values\": [\"pole\", \"zero\"]},\n"
            "    {\"name\": \"note, with comma\", \"unit\": \"\", \"values\": [\"say \\\"hi\\\"\", null]}\n"
            "  ]\n}\n");
}

TEST(Export, FormatByExtension) {
  const std::pair<const char*, ExportFormat> cases[] = {
      {"a.csv", ExportFormat::Csv},       {"A.CSV", ExportFormat::Csv},   {"dir.v1/t.json", ExportFormat::Json},
      {"t.Json", ExportFormat::Json},      {"t.txt", ExportFormat::Unknown}, {"dir.csv/t", ExportFormat::Unknown},
      {"csv", ExportFormat::Unknown},      {"t.csv.bak", ExportFormat::Unknown},
  };
  for (const auto& [path, format] : cases) EXPECT_EQ(exportFormatOf(path), format) << path;
}

TEST(Export, AFailedWriteLeavesTheOldFile) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kolp-export-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const std::string path = (dir / "t.csv").string();
  ASSERT_TRUE(writeFileReplacing(path, "old\r\n"));
  ASSERT_TRUE(writeFileReplacing(path, "new\r\n"));
  auto contents = [&] {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  EXPECT_EQ(contents(), "new\r\n");
  // A directory in the file's place, a missing directory and a full device
  // are refused without touching anything.
  fs::create_directory(dir / "sub.csv");
  EXPECT_FALSE(writeFileReplacing((dir / "sub.csv").string(), "x"));
  EXPECT_TRUE(fs::is_directory(dir / "sub.csv"));
  EXPECT_FALSE(writeFileReplacing((dir / "none" / "t.csv").string(), "x"));
  EXPECT_FALSE(writeFileReplacing("/dev/full", "x"));
  EXPECT_EQ(contents(), "new\r\n");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary left behind
  fs::remove_all(dir);
}

// Row r of a table with every kind of cell: numbers that are doubles and
// that are not, the non-finite ones, texts that need quotes, missing cells,
// and rows shorter than the columns.
std::vector<ExportCell> mixedRow(std::size_t r) {
  const Real x = Real(r) / 7 + Real(r % 3 == 0 ? 0.25 : 1e-30L);
  std::vector<ExportCell> row{x, Real(static_cast<double>(x) * 3)};
  if (r % 11 == 0) row.back() = std::numeric_limits<Real>::quiet_NaN();
  if (r % 13 == 0) row.back() = -std::numeric_limits<Real>::infinity();
  if (r % 5 == 0) return row;  // short: the rest missing
  row.push_back(r % 2 == 0 ? ExportCell("a, \"b\"") : ExportCell("plain"));
  row.push_back(r % 3 == 0 ? ExportCell() : ExportCell(Real(-1) * Real(r)));
  return row;
}

ExportTable mixedTable(bool made, std::size_t count) {
  ExportTable table;
  table.title = "mixed";
  table.facts.emplace_back("count", Real(count));
  table.addColumn("x", "s");
  table.addColumn("y");
  table.addColumn("note");
  table.addColumn("z", "V");
  if (made) {
    table.setRowSource(count, [](std::size_t r, std::vector<ExportCell>& cells) { cells = mixedRow(r); });
  } else {
    for (std::size_t r = 0; r < count; ++r) table.rows.push_back(mixedRow(r));
  }
  return table;
}

std::vector<std::string> splitOn(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Whether the text reads back as x: as the double when x is one, else as
// the build's Real.
bool readsBackAs(const std::string& text, Real x) {
  const double asDouble = static_cast<double>(x);
  if (static_cast<Real>(asDouble) == x) return std::strtod(text.c_str(), nullptr) == asDouble;
  return std::strtold(text.c_str(), nullptr) == x;
}

// Rows made one at a time give the bytes of the same rows stored, over
// enough rows to span many pieces, and every line reads back as its row.
TEST(Export, RowsMadeOnDemandGiveTheStoredRowsText) {
  constexpr std::size_t count = 5000;
  const ExportTable stored = mixedTable(false, count), made = mixedTable(true, count);
  EXPECT_EQ(made.rowCount(), count);
  EXPECT_TRUE(made.rows.empty());
  const std::string csv = exportCsv(made);
  EXPECT_EQ(csv, exportCsv(stored));
  EXPECT_EQ(exportJson(made), exportJson(stored));
  const std::vector<std::string> lines = splitOn(csv, "\r\n");
  ASSERT_EQ(lines.size(), count + 2);  // the heading, the rows, "" after the last line end
  EXPECT_EQ(lines[0], "x (s),y,note,z (V)");
  EXPECT_EQ(lines.back(), "");
  for (std::size_t r = 0; r < count; ++r) {
    const std::vector<ExportCell> row = mixedRow(r);
    const std::string& line = lines[r + 1];
    const std::size_t quoted = line.find('"');
    std::vector<std::string> fields = splitOn(quoted == std::string::npos ? line : line.substr(0, quoted), ",");
    if (quoted != std::string::npos) {
      fields.pop_back();  // the empty text before the quote
      EXPECT_EQ(line.substr(quoted, 11), "\"a, \"\"b\"\"\",") << r;
      fields.push_back("a, \"b\"");
      fields.push_back(line.substr(quoted + 11));
    }
    ASSERT_EQ(fields.size(), 4u) << line;
    for (std::size_t c = 0; c < 4; ++c) {
      if (c >= row.size() || row[c].kind == ExportCell::Missing) {
        EXPECT_EQ(fields[c], "nan") << line;
      } else if (row[c].kind == ExportCell::Text) {
        EXPECT_EQ(fields[c], row[c].text) << line;
      } else if (std::isnan(row[c].number)) {
        EXPECT_EQ(fields[c], "nan") << line;
      } else {
        EXPECT_TRUE(readsBackAs(fields[c], row[c].number)) << line;
      }
    }
  }
}

// The writer hands the text over while it makes the rows: when a piece
// arrives, only the rows that piece (and those before it) hold have been
// made, and no piece is much larger than the writer's bound. A table
// built whole before writing would have made every row by the first piece.
TEST(Export, PiecesLeaveAsTheRowsAreMade) {
  constexpr std::size_t count = 200000;
  for (const bool json : {false, true}) {
    std::size_t made = 0, delivered = 0, pieces = 0, largest = 0;
    bool paced = true;
    ExportTable table;
    table.addColumn("t", "s");
    table.addColumn("v", "V");
    table.setRowSource(count, [&](std::size_t r, std::vector<ExportCell>& cells) {
      ++made;
      cells.emplace_back(Real(r) + Real(0.5));
      cells.emplace_back(Real(r) * 2);
    });
    // Each row's value takes at least 3 bytes: "0.5", ", 1".
    const bool done = (json ? writeJson : writeCsv)(table, [&](std::string_view piece) {
      ++pieces;
      delivered += piece.size();
      largest = std::max(largest, piece.size());
      paced = paced && made <= delivered / 3 + 1;
      return true;
    });
    EXPECT_TRUE(done);
    EXPECT_TRUE(paced) << (json ? "JSON" : "CSV");
    EXPECT_EQ(made, json ? 2 * count : count) << (json ? "JSON: each row once per column" : "CSV: each row once");
    EXPECT_GT(pieces, 20u);
    EXPECT_LE(largest, 80u * 1024) << (json ? "JSON" : "CSV");
    EXPECT_EQ(delivered, (json ? exportJson(table) : exportCsv(table)).size());
  }
}

// A sink that refuses a piece (a full disk) stops the writing there: no
// more rows are made nor handed over.
TEST(Export, ARefusedPieceStopsTheRows) {
  for (const bool json : {false, true}) {
    std::size_t made = 0, pieces = 0, madeAtRefusal = 0;
    const ExportTable table = [&] {
      ExportTable t = mixedTable(true, 100000);
      t.rowSource = [&made](std::size_t r, std::vector<ExportCell>& cells) {
        ++made;
        cells = mixedRow(r);
      };
      return t;
    }();
    const bool done = (json ? writeJson : writeCsv)(table, [&](std::string_view) {
      madeAtRefusal = made;
      return ++pieces < 2;
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(pieces, 2u);
    EXPECT_EQ(made, madeAtRefusal);
  }
}

// A table written straight into its file keeps the file safety of a
// written text: a write that fails halfway (the disk full) leaves the old
// file whole and no temporary beside it; what is not a regular file, or a
// name of no known format, is refused.
TEST(Export, ATableFailingHalfwayLeavesTheOldFile) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/kolp-export-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  const std::string path = (dir / "t.csv").string();
  const ExportTable small = mixedTable(true, 3), large = mixedTable(true, 20000);
  auto contents = [&] {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(writeExportFile(path, small, ExportFormat::Csv));
  EXPECT_EQ(contents(), exportCsv(small));
  const std::size_t largeSize = exportCsv(large).size();
  ASSERT_GT(largeSize, 300u * 1024);
  {
    const FileSizeLimit limit(200 * 1024);
    EXPECT_FALSE(writeExportFile(path, large, ExportFormat::Csv));
    EXPECT_FALSE(writeExportFile(path, large, ExportFormat::Json));
  }
  EXPECT_EQ(contents(), exportCsv(small));
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u);
  fs::create_directory(dir / "sub.csv");
  EXPECT_FALSE(writeExportFile((dir / "sub.csv").string(), small, ExportFormat::Csv));
  EXPECT_TRUE(fs::is_directory(dir / "sub.csv"));
  EXPECT_FALSE(writeExportFile("/dev/null", small, ExportFormat::Csv));
  EXPECT_FALSE(writeExportFile(path, small, ExportFormat::Unknown));
  EXPECT_EQ(contents(), exportCsv(small));
  ASSERT_TRUE(writeExportFile(path, large, ExportFormat::Json));
  EXPECT_EQ(contents(), exportJson(large));
  fs::remove_all(dir);
}

}  // namespace
