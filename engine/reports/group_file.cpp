/*
 * Writes the group choices as lines of text and reads them back by position, using the name on
 * each line to check that it belongs to the element.
 */
#include "engine/reports/group_file.h"

std::string groupFileText(std::span<const GroupChoice> elements) {
  std::string text;
  for (const GroupChoice& element : elements) {
    text += element.group;
    text += element.selected ? '+' : '-';
    text += element.name;
    text += "\r\n";
  }
  return text;
}

namespace {
char readGroupLetter(char c) { return (c >= 'a' && c <= 'z') || c == '*' ? c : '*'; }
}  // namespace

bool applyGroupFile(std::string_view text, std::span<GroupChoice> elements) {
  std::size_t position = 0;
  for (GroupChoice& element : elements) {
    std::string_view line;
    bool haveLine = position < text.size();
    if (haveLine) {
      std::size_t end = text.find('\n', position);
      if (end == std::string_view::npos) end = text.size();
      line = text.substr(position, end - position);
      // Without a final line end this lands one past the text, and the next element finds no line.
      position = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    }
    element.group = readGroupLetter(line.size() >= 1 ? line[0] : '*');
    element.selected = line.size() >= 2 && line[1] == '+';
    // The length test comes first because substr(2) throws on a shorter line. For "b+C1" the group
    // is b, the mark is set and "C1" is compared.
    if (line.size() < 2 || line.substr(2) != element.name) return false;
  }
  return true;
}
