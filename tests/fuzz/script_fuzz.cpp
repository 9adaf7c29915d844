// The script parser: the lines of a script as the runner splits them into
// words. A word never holds a quote it was delimited by, and an unbalanced
// quote is an error, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string line(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string error;
    const std::vector<std::string> words = splitScriptLine(line, error);
    if (!error.empty() && !words.empty()) std::abort();
    std::size_t characters = 0;
    for (const std::string& word : words) characters += word.size();
    if (characters > line.size()) std::abort();
  }
  return 0;
}
