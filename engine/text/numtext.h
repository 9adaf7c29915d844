#pragma once
// The number texts of the program: fields, listings, log lines and reports.
// Decimal conversions of Real behind FormatReal and realText. Digits beyond
// the type's precision are zeros (19 significant digits for the extended
// type, 12 for the single-precision build's real), so the texts show the
// number and not the noise of its binary form.
#include <cstdint>
#include <string>

#include "engine/build.h"

inline constexpr int significantDigits = buildVariant == Variant::Kolps ? 12 : 19;

// Fixed-point text with the given number of decimals, no padding: "-12.50".
std::string fixedText(Real x, int decimals);
// Scientific text: a blank or '-', one digit, a point, the decimals, 'E',
// the exponent's sign and exponentDigits digits: " 1.2500E+0001".
std::string scientificText(Real x, int decimals, int exponentDigits);

std::string intText(std::int32_t n);
// decimals >= 0: fixed point, right-aligned in at least width characters.
// decimals = -1: scientific text filling the width.
std::string realText(Real x, int width, int decimals);
// The short text of a real shown in fields, listings and reports.
std::string FormatReal(Real x);
