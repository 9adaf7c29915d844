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
  if (!digits) return static_cast<int>(i) + 1;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digit(i)) return static_cast<int>(i) + 1;
    while (digit(i)) ++i;
  }
  if (i < n) return static_cast<int>(i) + 1;
  std::string number(text.substr(numberStart));
  // Out of range is a verdict here, not a floating-point fault.
  FpTrapsMasked quiet;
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
    if (value > field->maxInt || value < field->minInt) return 1;
    field->intValue = static_cast<std::int16_t>(std::lround(static_cast<double>(value)));
  }
  return 0;
}
