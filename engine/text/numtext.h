#pragma once
// Decimal conversions of Real behind FormatReal and realText. Digits beyond
// the type's precision are zeros (19 significant digits for the extended
// type, 12 for the single-precision build's real), so the texts show the
// number and not the noise of its binary form.
#include <string>

#include "engine/build.h"

inline constexpr int significantDigits = buildVariant == Variant::Kolps ? 12 : 19;

// Fixed-point text with the given number of decimals, no padding: "-12.50".
std::string fixedText(Real x, int decimals);
// Scientific text: a blank or '-', one digit, a point, the decimals, 'E',
// the exponent's sign and exponentDigits digits: " 1.2500E+0001".
std::string scientificText(Real x, int decimals, int exponentDigits);
