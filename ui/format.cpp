/*
 * Writes a Real as compact text: plain decimals for magnitudes strictly between 0.000001 and
 * 1000000, exponent form for the rest, zero included, with trailing zeros removed in both.
 */
#include <cmath>

#include "engine/text/numtext.h"
#include "ui/object.h"

std::string FormatReal(Real x) {
  Real magnitude = std::fabs(x);
  if (magnitude > static_cast<Real>(0.000001L) && magnitude < static_cast<Real>(1000000)) {
    std::string text = fixedText(x, 15);
    std::size_t point = text.find('.');
    if (point != std::string::npos) {
      std::size_t last = text.find_last_not_of('0');
      // "2.500" becomes "2.5"; "3.000" becomes "3." and then loses its point.
      text.erase(last + 1);
      if (text.back() == '.') text.pop_back();
    }
    return text;
  }
  int decimals = buildVariant == Variant::Kolps ? 10 : 14;
  std::string text = scientificText(x, decimals, scientificExponentDigits);
  if (!text.empty() && text[0] == ' ') text.erase(0, 1);
  std::size_t e = text.find('E');
  if (e == std::string::npos) return text;  // not finite
  std::string mantissa = text.substr(0, e);
  char sign = text[e + 1];
  std::string digits = text.substr(e + 2);
  if (mantissa.find('.') != std::string::npos) {
    mantissa.erase(mantissa.find_last_not_of('0') + 1);
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  std::size_t firstNonZero = digits.find_first_not_of('0');
  // An exponent of zeros only is left out; otherwise its leading zeros go, so 1.5E+0007 becomes
  // 1.5E+7.
  if (firstNonZero == std::string::npos) return mantissa;
  return mantissa + "E" + sign + digits.substr(firstNonZero);
}
