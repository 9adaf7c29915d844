#pragma once
// A directory of its own for each test that writes files (the three test
// programs run side by side); removed with the object.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

struct ReportsScratch {
  std::string path;  // ends with '/'
  ReportsScratch() {
    std::string pattern = testing::TempDir() + "kolp_reports_XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern + "/";
  }
  ~ReportsScratch() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  ReportsScratch(const ReportsScratch&) = delete;
  ReportsScratch& operator=(const ReportsScratch&) = delete;
};
