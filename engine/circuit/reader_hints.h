#pragma once
// Hint lines for the user after a netlist fails to read: where it failed and
// how to write the line instead. The program's own message stays as it is;
// a hint is one more line beside it.
#include <string>
#include <string_view>

// What the reader knew when a number field failed.
struct FieldFailure {
  std::string_view field;       // the text of the field as read
  int fieldLine = 1;            // netlist line the field starts on
  int elementLine = 0;          // line of the element being read; 0 on the node-count line
  std::string_view rawName;     // that element's name as written (not upper-cased)
  bool nameCut = false;         // the name ran to the length limit with more letters behind it
  bool fieldFollowsName = false;  // the field starts right where the cut name ends
  bool integer = false;         // a node, phase or node-count field
};

std::string invalidNumberHint(const FieldFailure& failure);
// The line that hint names: the field's, or the element's when its name is
// what went wrong.
int invalidNumberLine(const FieldFailure& failure);

// A switch phase outside 1..phases; missing: the phase list ran past the
// end of the file (a space after the last phase).
std::string invalidPhaseHint(int line, int phase, int phases, bool missing);

// A node number outside 0..nodes.
std::string invalidNodeHint(int line, int node, int nodes);

// The line that starts no element: line number and its name as written.
std::string unknownElementHint(int line, std::string_view rawName, bool lineEmpty);

// The suggested text for a number with a unit suffix ("1p" -> "1e-12"),
// empty when the field is no number followed by a suffix. When the suffix
// can mean two things ("M": milli or mega) both are given, " or " between.
std::string withoutUnitSuffix(std::string_view field);

// The note for text the reader skips after the last field of a line
// (stored netlists rely on the skip, so the line is still read): when the
// first skipped word looks like a unit, a number or another value, one
// "* line N: ..." line naming the ignored text and how to write the value;
// empty for anything else, such as a comment. letter: the element's letter
// ('\0' for the node-count line); valueField: the text of the line's last
// value as read (empty when the line has no value); values: how many
// values the line holds.
std::string ignoredTextNote(int line, char letter, std::string_view valueField, int values,
                            std::string_view ignored);
