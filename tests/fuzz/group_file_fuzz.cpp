// The group-file reader: the lines of any text applied to the elements of a
// small circuit. Every element ends with a letter 'a'..'z' or '*', and a
// file that matched leaves every name as it was.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "engine/reports/group_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<GroupChoice> elements = {
      {"GM_M1", '*', true}, {"RD_M1", '*', false}, {"CGSM1", 'a', false}, {"R1", 'b', true}, {"I1", '*', false}};
  const std::vector<GroupChoice> before = elements;
  const bool matched = applyGroupFile(text, elements);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const char g = elements[i].group;
    if (!((g >= 'a' && g <= 'z') || g == '*')) std::abort();
    if (elements[i].name != before[i].name) std::abort();
  }
  // Written back, each line is at most the one read plus its CR LF (the
  // last line read may have had neither).
  if (matched && groupFileText(elements).size() > text.size() + 2 * elements.size()) std::abort();
  return 0;
}
