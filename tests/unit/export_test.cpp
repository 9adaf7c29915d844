// The CSV and JSON texts of exported tables, and their safe writing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "engine/reports/export.h"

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

}  // namespace
