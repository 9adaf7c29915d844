// The text-to-real conversion of the fields and the short text of the value
// it accepts: an accepted text gives a finite value whose text converts
// back, and a refused one names a position within the text (or one past).
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "ui/fieldvalue.h"
#include "ui/object.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  enableProgramTraps();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(maxLabelLength)) return 0;  // a field holds at most 60 characters
  const std::string text(reinterpret_cast<const char*>(data), size);
  Real value = 0;
  const int position = ParseReal(text, value);
  if (position < 0 || position > static_cast<int>(size) + 1) std::abort();
  if (position != 0) return 0;
  if (!std::isfinite(value)) std::abort();
  Real again = 0;
  if (ParseReal(FormatReal(value), again) != 0) std::abort();

  // The same text in an integer field with the limits of "Segments".
  UiObject field;
  field.valueType = IntegerValue;
  field.minInt = 1;
  field.maxInt = 400;
  field.text = text;
  if (ConvertFieldText(&field) == 0 && (field.intValue < 1 || field.intValue > 400)) std::abort();
  return 0;
}
