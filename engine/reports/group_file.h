#pragma once
// The group selection file (".sgr"): one line per element, in table order,
// of the group letter, '+' or '-' for selected or not, and the name.
#include <span>
#include <string>
#include <string_view>

struct GroupChoice {
  std::string name;
  char group = '*';
  bool selected = false;
};

// The file's text, CR LF after every line.
std::string groupFileText(std::span<const GroupChoice> elements);

// Applies the file's lines to the elements in order while they match. Each
// element takes the letter and mark of its line; the line matches when the
// rest of it equals the element's name exactly. The reading stops at the
// first line that does not match (that element keeps what it read, the
// later ones are untouched); lines beyond the elements are not read.
// A letter other than 'a'..'z' or '*' is read as '*'. A line shorter than
// two characters, or a missing line at the end of the file, does not match:
// the element takes what there is ('*' and not selected for what is
// missing). LF and CR LF line ends read the same. Returns whether every
// element matched.
bool applyGroupFile(std::string_view text, std::span<GroupChoice> elements);
