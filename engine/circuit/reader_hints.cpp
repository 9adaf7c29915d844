/*
 * Turns the raw facts of a failed or doubtful netlist line into one sentence of advice that names
 * the line. The functions outside the unnamed namespaces take line numbers, raw text and counts
 * from their caller, read no netlist themselves and return plain strings. Those for failures test
 * the causes in a fixed order, special ones first, and end in a general message. withoutUnitSuffix
 * and ignoredTextNote return an empty string when they have nothing to suggest. Number
 * recognition, printable quoting and the prefix table are shared, and no state is kept between
 * calls.
 */
#include "engine/circuit/reader_hints.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }
// The cast matters because std::isalpha is undefined for negative values, which a plain char can
// hold for bytes from 0x80 up.
bool isLetter(char ch) { return std::isalpha(static_cast<unsigned char>(ch)) != 0; }

// Length of the leading mantissa: sign, digits, optional point and digits
// (at least one digit), or 0.
std::size_t mantissaLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  // The digit count decides, not the length: "-." gives 0 although two characters were passed,
  // while "5." gives 2 and "-.5" gives 3. An exponent is not included, so "1e3" gives 1.
  return digits > 0 ? i : 0;
}

// Printable form of a field: a tab or a byte-order mark named as such,
// other control or non-ASCII bytes in hexadecimal.
std::string shown(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    // Tested at each position, so a mark inside the text is named too. The index then moves on by
    // the mark's size less one, and the loop adds the last step.
    if (text.substr(i, byteOrderMark.size()) == byteOrderMark) {
      out += "<byte-order mark>";
      i += byteOrderMark.size() - 1;
    } else if (ch == '\t') {
      out += "<tab>";
    } else if (ch < 32 || ch == 127) {
      static const char digits[] = "0123456789ABCDEF";
      out += "<";
      // High half first, then low half: byte 0x07 becomes "<07>" and 0x7F becomes "<7F>".
      out += digits[ch >> 4];
      out += digits[ch & 15];
      out += ">";
    } else {
      // Bytes from 0x80 up also come here and are copied unchanged, so a multi-byte sign in a
      // field stays whole.
      out += static_cast<char>(ch);
    }
  }
  return out;
}

std::string lineText(int line) { return "line " + std::to_string(line) + ": "; }

// What each element line holds after its name, for "ends too early" hints.
std::string_view fieldsOf(char letter) {
  switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'R':
    case 'C': return "two nodes a, b and the value";
    case 'I': return "two nodes i+, i- and the current";
    case 'V': return "two nodes v+, v- and the voltage";
    case 'G': return "four nodes i+, i-, v+, v- and gm";
    case 'E': return "four nodes vo+, vo-, vi+, vi- and the gain";
    case 'A': return "three nodes vi-, vi+, vo and the gain";
    case 'M': return "three nodes d, g, s, then gm and gds";
    case 'O': return "three nodes";
    case 'S': return "two nodes and its phases";
    default: return "";
  }
}

// The powers are kept as text because withoutUnitSuffix pastes them straight after an "e";
// scaledText converts them with strtol.
struct Prefix {
  std::string_view text;
  const char* exponent;  // nullptr: none
  const char* other;     // the second reading of an ambiguous suffix
};
// Longest first. "F" alone is taken as farads and "M" alone is given both
// ways, since circuit simulators read them as femto and milli.
constexpr Prefix prefixes[] = {
    {"meg", "6", nullptr}, {"MEG", "6", nullptr}, {"Meg", "6", nullptr},
    {"\xC2\xB5", "-6", nullptr}, {"\xCE\xBC", "-6", nullptr},
    {"f", "-15", nullptr}, {"p", "-12", nullptr}, {"P", "-12", nullptr}, {"n", "-9", nullptr},
    {"N", "-9", nullptr}, {"u", "-6", nullptr}, {"U", "-6", nullptr}, {"m", "-3", nullptr},
    {"M", "-3", "6"}, {"k", "3", nullptr}, {"K", "3", nullptr}, {"g", "9", nullptr},
    {"G", "9", nullptr}, {"t", "12", nullptr}, {"T", "12", nullptr},
};

// A unit after the prefix: letters, or the bytes of signs such as ohm.
bool isUnitWord(std::string_view text) {
  // Empty text passes, which is what lets a bare prefix such as the "k" of "1k" count as a prefix
  // with no unit.
  for (char ch : text) {
    if (!isLetter(ch) && static_cast<unsigned char>(ch) < 0x80) return false;
  }
  return true;
}

}  // namespace

// Suggests the plain spelling of a number with letters stuck to it, or returns an empty string
// when no suggestion fits. "2.2uF" gives "2.2e-6", "1Ohm" gives "1", and "1M" gives "1e-3 or 1e6".
std::string withoutUnitSuffix(std::string_view field) {
  const std::size_t length = mantissaLength(field);
  // Returns for text that does not start with a number and for a number with nothing after it.
  // Past this point the suffix has at least one character, so reading suffix[0] is valid.
  if (length == 0 || length == field.size()) return "";
  const std::string_view mantissa = field.substr(0, length);
  std::string_view suffix = field.substr(length);
  const char* exponent = nullptr;
  const char* other = nullptr;
  // An exponent that went wrong is no suffix.
  if (suffix[0] == 'e' || suffix[0] == 'E') return "";
  // "F" alone is farads; other units alone ("1Ohm") carry no prefix.
  if (suffix != "F") {
    // The first match wins, so the order of the table counts: if "m" came before "meg", "5meg"
    // would match "m" with "eg" as its unit and give 5e-3 instead of 5e6.
    for (const Prefix& p : prefixes) {
      if (suffix.substr(0, p.text.size()) == p.text && isUnitWord(suffix.substr(p.text.size()))) {
        exponent = p.exponent;
        other = p.other;
        break;
      }
    }
  }
  // A suffix with other characters in it gets no suggestion: in "1k5" the "k" is followed by "5",
  // which is no unit word, so the result is empty.
  if (exponent == nullptr && !isUnitWord(suffix)) return "";
  std::string written(mantissa);
  if (exponent != nullptr) {
    std::string first = written + "e" + exponent;
    if (other == nullptr) return first;
    return first + " or " + written + "e" + other;
  }
  return written;
}

// Picks the line to report for a bad number. The test is the one for a tab in the name in
// invalidNumberHint, so the two must change together; otherwise the reported line and the line
// named in the hint could differ.
int invalidNumberLine(const FieldFailure& f) {
  return f.elementLine > 0 && f.rawName.find('\t') != std::string_view::npos ? f.elementLine : f.fieldLine;
}

// Explains why a field could not be read as a number. The order of the tests is part of the
// result: faults of the file or the name come first, then fields taken from a later line, and only
// then the spelling of the field itself, since a stray field would otherwise get misleading
// spelling advice.
std::string invalidNumberHint(const FieldFailure& f) {
  const std::string quoted = "\"" + shown(f.field) + "\"";
  const std::string at = lineText(f.fieldLine);
  if (f.field.substr(0, byteOrderMark.size()) == byteOrderMark)
    return at + "the file begins with a byte-order mark (bytes EF BB BF); save the netlist as plain text without it";
  if (f.elementLine > 0 && f.rawName.find('\t') != std::string_view::npos)
    return lineText(f.elementLine) + "a tab in the name \"" + shown(f.rawName) +
           "\": only a space ends a name; put a space after it";
  // With "Rloads 1 0 5" the name is cut to "Rload" and the field is "s", so the message joins the
  // two again to show the word as it was written.
  if (f.nameCut && f.fieldFollowsName && f.fieldLine == f.elementLine)
    return at + "a name has at most 5 characters, so \"" + std::string(f.rawName) + std::string(f.field) +
           "\" is read as the name " + std::string(f.rawName) + " and the field " + quoted +
           "; shorten the name";
  // The field lies on a later line than its element, so the element line ran out first. An S line
  // has its own message because its phases are a list, which a space at the end prolongs.
  if (f.elementLine > 0 && f.fieldLine > f.elementLine) {
    const char letter = f.rawName.empty() ? '\0' : f.rawName[0];
    if (std::toupper(static_cast<unsigned char>(letter)) == 'S')
      return at + quoted + " is not a number: line " + std::to_string(f.elementLine) +
             " ends in a space after its last phase, so the reader looks for one more phase on the next line; "
             "remove the space";
    return at + quoted + " is not a number: line " + std::to_string(f.elementLine) + " (" + shown(f.rawName) +
           ") ends before all its fields; it holds " + std::string(fieldsOf(letter));
  }
  // No element line means that the node count was being read. This stands before the integer test
  // so that the count is not called a node or phase number.
  if (f.elementLine == 0)
    return at + quoted + " is not a number: the first line holds the number of nodes, a whole number";
  if (f.integer) {
    // The field holds only signs and digits and still failed, as 99999 would, so the message adds
    // the upper limit.
    if (f.field.find_first_not_of("+-0123456789") == std::string_view::npos)
      return at + quoted + " is not a node or phase number: write a whole number up to 32767";
    return at + quoted + " is not a node or phase number: write a whole number";
  }
  const std::string plain = withoutUnitSuffix(f.field);
  if (!plain.empty()) return at + quoted + " is not a number: unit suffixes are not read; write " + plain;
  const std::size_t comma = f.field.find(',');
  if (comma != std::string_view::npos) {
    std::string pointed(f.field);
    pointed[comma] = '.';
    std::string_view check(pointed);
    // The point is suggested only if it makes the whole field a plain number: "1,5" becomes "1.5",
    // but "1,2,3" becomes "1.2,3", where the mantissa ends early, and falls through to the general
    // message.
    if (mantissaLength(check) == check.size())
      return at + quoted + " is not a number: the decimal mark is a point; write " + pointed;
  }
  return at + quoted + " is not a number: write digits with an optional point and exponent, such as -1.5e-3";
}

std::string unknownElementHint(int line, std::string_view rawName, bool lineEmpty) {
  const std::string at = lineText(line);
  const std::string letters = "an element line begins with R, C, I, V, G, E, A, M, S or O, a comment with *";
  // An empty line is handled before the name is looked at, and an empty name before rawName[0] is
  // read below, because indexing an empty string_view is undefined.
  if (lineEmpty) return at + "an empty line is read as an element; remove it (" + letters + ")";
  if (rawName.substr(0, byteOrderMark.size()) == byteOrderMark)
    return at + "the line begins with a byte-order mark (bytes EF BB BF); save the netlist as plain text without it";
  if (rawName.empty()) return at + "the line begins with a space; " + letters;
  if (rawName[0] == '\t') return at + "the line begins with a tab; " + letters;
  return at + "\"" + shown(rawName) + "\": " + letters;
}

std::string invalidPhaseHint(int line, int phase, int phases, bool missing) {
  const std::string at = lineText(line);
  // When the phase is missing there is no number to judge, so phase is not looked at.
  if (missing) return at + "the line ends in a space after its last phase, so the reader looks for one more; remove the space";
  if (phase < 1) return at + "phases are numbered from 1";
  // Reached for a phase of 1 or more, which the caller has found too high; this is not checked
  // again. Phase 4 with 2 phases read advises setting the number to 4.
  return at + "phase " + std::to_string(phase) + " is beyond the " + std::to_string(phases) +
         " phases read; read the netlist with \"Number of phases\" set to " + std::to_string(phase) +
         " or more (kolp --phases " + std::to_string(phase) + ")";
}

std::string invalidNodeHint(int line, int node, int nodes) {
  const std::string at = lineText(line);
  if (node < 0) return at + "nodes are numbered from 0, the ground";
  return at + "node " + std::to_string(node) + " is beyond the " + std::to_string(nodes) +
         " nodes that line 1 declares; raise the number on line 1";
}

namespace {

// A whole number field or a real one: sign, mantissa, optional exponent.
bool looksLikeNumber(std::string_view text) {
  std::size_t i = mantissaLength(text);
  if (i == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    // An "e" needs at least one digit after it, so "1e" and "1e-" are refused while "1e-3" is
    // accepted.
    if (i == digitsStart) return false;
  }
  return i == text.size();
}

// The units a value might be written with, compared without case.
bool isUnitName(std::string_view text) {
  static constexpr std::string_view units[] = {"f",   "h",   "s",    "a",    "v",  "ohm", "ohms",
                                               "mho", "hz",  "\xCE\xA9", "\xE2\x84\xA6"};
  std::string lower;
  // The table is in lower case, so the word is lowered before it is compared; "Hz" and "HZ" both
  // match "hz".
  for (char ch : text) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
  for (std::string_view u : units)
    if (lower == u) return true;
  return false;
}

// The power of ten of a unit word ("pF" -12, "kohm" 3, "F" 0, "p" -12),
// with the second reading of "M"; false when the word is no unit.
bool unitExponent(std::string_view word, const char*& exponent, const char*& other) {
  exponent = "0";
  other = nullptr;
  // Whole units go before prefixes, so that "mho" is a unit with power 0 and its "m" is not taken
  // as a prefix.
  if (isUnitName(word)) return true;
  for (const Prefix& p : prefixes) {
    if (word.substr(0, p.text.size()) != p.text) continue;
    const std::string_view unit = word.substr(p.text.size());
    // Stricter than withoutUnitSuffix: what follows the prefix must be a listed unit. The word may
    // be ordinary text after a value, and "note" must not count as "n" with a unit "ote".
    if (unit.empty() || isUnitName(unit)) {
      exponent = p.exponent;
      other = p.other;
      return true;
    }
  }
  return false;
}

// The value written with the exponent folded in: "1.25" and -12 give
// "1.25e-12", "4.7e-3" and 3 give "4.7e0"; empty when the written exponent
// is too long to fold (strtol saturates it).
std::string scaledText(std::string_view value, const char* exponent) {
  std::string_view mantissa = value;
  long power = std::strtol(exponent, nullptr, 10);
  const std::size_t e = value.find_first_of("eE");
  if (e != std::string_view::npos) {
    mantissa = value.substr(0, e);
    // strtol sets errno on a range error but does not clear it on success, so an old ERANGE would
    // be mistaken for a new one.
    errno = 0;
    const long written = std::strtol(std::string(value.substr(e + 1)).c_str(), nullptr, 10);
    // Limiting the written exponent to half the range of long leaves room for the prefix power
    // added next, at most 15 in size, so the sum cannot overflow.
    if (errno == ERANGE || written > std::numeric_limits<long>::max() / 2 ||
        written < std::numeric_limits<long>::min() / 2)
      return "";
    power += written;
  }
  return std::string(mantissa) + "e" + std::to_string(power);
}

const char* valuesText(int values) {
  switch (values) {
    case 0: return "no value";
    case 1: return "one value";
    default: return "two values";
  }
}

}  // namespace

// Builds the note about text left over after the fields of a line, or an empty string if that text
// is blank or looks like a plain remark. Only its first word is judged, though all of it is
// quoted. The letter '\0' stands for the first line, which holds the node count.
std::string ignoredTextNote(int line, char letter, std::string_view valueField, int values,
                            std::string_view ignored) {
  std::size_t start = ignored.find_first_not_of(" \t");
  if (start == std::string_view::npos) return "";
  std::string_view rest = ignored.substr(start);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  const std::string_view word = rest.substr(0, rest.find_first_of(" \t"));
  const std::string at = "* line " + std::to_string(line) + ": \"" + shown(rest) + "\" ignored: ";
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const bool vowelSound = std::string_view("AEIMOR").find(upper) != std::string_view::npos;
  const std::string what = std::string(vowelSound ? "an " : "a ") + upper + " line";
  // A further number, plain or with a suffix, is reported even without a unit: for 20 left after a
  // resistor value of 10, the note says that an R line holds one value, read as 10.
  if (looksLikeNumber(word) || !withoutUnitSuffix(word).empty()) {
    if (letter == '\0') return at + "the first line holds only the number of nodes";
    if (values == 0) return at + what + " holds " + std::string(fieldsOf(letter)) + " and no value";
    return at + what + " holds " + valuesText(values) + ", and its value is read as " + std::string(valueField) +
           "; remove the text after it";
  }
  const char* exponent = nullptr;
  const char* other = nullptr;
  // A unit only matters next to a value, so the first line and lines without a value field get no
  // note here. On success unitExponent has set exponent, so it is not null below.
  if (letter == '\0' || valueField.empty() || !unitExponent(word, exponent, other)) return "";
  std::string note = at + "values take no units, so the value is read as " + std::string(valueField);
  const std::string scaled = scaledText(valueField, exponent);
  // Power 0, as in "10 ohm", needs no rewriting, and an exponent too long to fold cannot be
  // rewritten; both get the short advice.
  if (std::string_view(exponent) == "0" || scaled.empty()) return note + " as it is written; remove the unit";
  // For the value 100 followed by "pF" this advises 100e-12.
  note += "; for " + std::string(valueField) + " " + std::string(word) + " write " + scaled;
  // This second call cannot come back empty, because that depends only on the exponent written in
  // valueField, which the first call has already accepted.
  if (other != nullptr) note += " (or " + scaledText(valueField, other) + ")";
  return note;
}
