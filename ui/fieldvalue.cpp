/*
 * Turns the text typed into a numeric field into its stored value, or into a position and a reason
 * for refusing it. ConvertFieldText relies on ParseReal for the form and size of the number, then
 * applies the field's integer bounds. Its nonzero result serves both as the cursor for the next
 * edit and as the position handed to FieldRefusal, which parses the text again to tell a bad
 * character from a number out of bounds.
 */
#include "ui/fieldvalue.h"

#include <cmath>

#include "engine/fpguard.h"
#include <cstdlib>
#include <string>

int ParseReal(std::string_view text, Real& value) {
  std::size_t i = 0, n = text.size();
  auto digit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  while (i < n && text[i] == ' ') ++i;
  std::size_t numberStart = i;
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false;
  while (digit(i)) {
    ++i;
    digits = true;
  }
  if (i < n && text[i] == '.') {
    ++i;
    while (digit(i)) {
      ++i;
      digits = true;
    }
  }
  // "+" gives 2 and an empty text 1, while "5." and ".5" both pass.
  if (!digits) return static_cast<int>(i) + 1;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return static_cast<int>(i) + 1;
    while (digit(i)) ++i;
  }
  // Trailing blanks cannot be used either: "5 " gives 2.
  if (i < n) return static_cast<int>(i) + 1;
  std::string number(text.substr(numberStart));
  // Out of range is a verdict here, not a floating-point fault.
  FpTrapsMasked quiet;
  // The scan above has already checked the form, so strtold needs no end pointer.
  long double parsed = std::strtold(number.c_str(), nullptr);
  // Out of the type's range is not a number it can hold.
  if (!std::isfinite(static_cast<Real>(parsed))) return 1;
  value = static_cast<Real>(parsed);
  return 0;
}

int ConvertFieldText(UiObject* field) {
  if (field->valueType == TextValue) return 0;
  Real value = 0;
  int position = ParseReal(field->text, value);
  if (position != 0) return position;
  field->realValue = value;
  if (field->valueType == IntegerValue) {
    // The bounds apply to the unrounded value: with maxInt 4, 4.3 is refused although it would
    // round to 4. Checking first also keeps the rounded result within 32 bits.
    if (value > field->maxInt || value < field->minInt) return 1;
    field->intValue = static_cast<std::int32_t>(std::lround(static_cast<double>(value)));
  }
  return 0;
}

namespace {
std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Whether the text is written as a number (whatever its size).
bool writtenAsNumber(std::string_view text) {
  // The same text with a small exponent parses unless its form is wrong.
  std::string probe(text);
  // "1E99999" is cut to "1", which parses, so only its size was refused.
  const std::size_t e = probe.find_first_of("eE");
  if (e != std::string::npos) probe.erase(e);
  Real ignored = 0;
  return !probe.empty() && probe.size() < 400 && ParseReal(probe, ignored) == 0;
}
}  // namespace

std::string FieldRefusal(const UiObject* field, int position) {
  const std::string label = "\"" + trimmed(field->label) + "\"";
  const std::string text = trimmed(field->text);
  Real value = 0;
  if (ParseReal(field->text, value) == 0) {
    if (field->valueType == IntegerValue) {
      // 32767 is the default maxInt and is worded as having no upper limit.
      const std::string range = field->maxInt == 32767
                                    ? "of at least " + std::to_string(field->minInt)
                                    : "from " + std::to_string(field->minInt) + " to " + std::to_string(field->maxInt);
      const std::string note = field->rangeNote.empty() ? "" : " (" + field->rangeNote + ")";
      return text + " is out of range for " + label + ": it takes an integer " + range + note;
    }
    return "\"" + text + "\" is refused by " + label;
  }
  if (position == 1 && writtenAsNumber(field->text))
    return text + " is out of range for " + label + ": it is beyond the largest number the program holds";
  // The text is quoted untrimmed because position counts its leading blanks.
  return "\"" + field->text + "\" is no number for " + label + ": character " + std::to_string(position) +
         " cannot be used (write digits with an optional point and exponent, such as 5E5; there are no unit "
         "suffixes)";
}
