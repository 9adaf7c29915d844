/*
 * Turns reals into decimal text without showing more digits than the type holds. snprintf does the
 * rounding, so carries such as 9.996 to 10.0 come out right, and decimalDigits splits its
 * scientific output into bare digits and an exponent. fixedText and scientificText lay those
 * digits out. realText picks one of the two and pads it to a column, while FormatReal strips the
 * zeros that carry no information.
 */
#include "engine/text/numtext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The first `digits` significant digits of |x| (x finite and not zero) and
// its decimal exponent: |x| ~ 0.d1d2d3... * 10^(exponent + 1).
struct Digits {
  std::string digits;
  int exponent = 0;
};

// For 12.5 and 3 digits the buffer holds 1.25e+01, which gives digits "125" and exponent 1. The
// loop stops at the 'e', which the texts for infinity and NaN lack, so callers handle those values
// first.
Digits decimalDigits(Real x, int digits) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, static_cast<long double>(std::fabs(x)));
  Digits d;
  const char* p = buffer;
  for (; *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') d.digits.push_back(*p);
  }
  d.exponent = std::atoi(p + 1);
  return d;
}

}  // namespace

std::string fixedText(Real x, int decimals) {
  if (decimals < 0) decimals = 0;
  if (!std::isfinite(x)) return std::isnan(x) ? "NAN" : (x < 0 ? "-INF" : "INF");
  char buffer[160];
  // Rounded to the wanted decimals first, so that carries are right.
  std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, static_cast<long double>(x));
  std::string text = buffer;
  // Replace the digits beyond the type's precision by zeros.
  std::size_t first = text.find_first_of("123456789");
  // Leading zeros are not significant, so counting starts at the first nonzero digit. A text of
  // zeros alone has nothing to limit.
  if (first != std::string::npos) {
    int seen = 0;
    for (std::size_t i = first; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') continue;
      if (++seen > significantDigits) text[i] = '0';
    }
    // With 12 significant digits, 1234567.891 to 8 decimals has 15 digits. decimalDigits gives
    // 123456789100 and exponent 6, so 7 digits go before the point and the rest, filled up with
    // zeros, after it: 1234567.89100000.
    if (seen > significantDigits) {
      // Round at the last kept digit from the full-precision digits.
      Digits d = decimalDigits(x, significantDigits);
      int integerDigits = d.exponent + 1;
      std::string rebuilt = x < 0 ? "-" : "";
      std::string intPart, fracPart;
      for (int i = 0; i < integerDigits; ++i) intPart.push_back(i < significantDigits ? d.digits[i] : '0');
      if (intPart.empty()) intPart = "0";
      for (int i = 0; i < decimals; ++i) {
        // Below 0.1 the index starts negative and yields the zeros after the point: 0.00123 has
        // exponent -3, so indexes -2 and -1 give "00" before digit 0.
        int index = integerDigits + i;
        fracPart.push_back(index >= 0 && index < significantDigits ? d.digits[index] : '0');
      }
      rebuilt += intPart;
      if (decimals > 0) rebuilt += "." + fracPart;
      text = rebuilt;
    }
  }
  // A value that rounds to zero shows no sign.
  if (!text.empty() && text[0] == '-' && text.find_first_of("123456789") == std::string::npos) text.erase(0, 1);
  return text;
}

std::string scientificText(Real x, int decimals, int exponentDigits) {
  if (decimals < 0) decimals = 0;
  // The blank keeps positive and negative numbers equally wide. Negative zero gets the blank too.
  std::string sign = std::signbit(x) && x != 0 ? "-" : " ";
  if (!std::isfinite(x)) return sign + (std::isnan(x) ? "NAN" : "INF");
  std::string mantissa;
  int exponent = 0;
  if (x == 0) {
    mantissa = "0";
    if (decimals > 0) mantissa += "." + std::string(decimals, '0');
  } else {
    // No more digits are requested than the type holds; the loop below fills the remaining
    // decimals with zeros.
    int kept = decimals + 1 < significantDigits ? decimals + 1 : significantDigits;
    Digits d = decimalDigits(x, kept);
    while (static_cast<int>(d.digits.size()) < decimals + 1) d.digits.push_back('0');
    mantissa = d.digits.substr(0, 1);
    if (decimals > 0) mantissa += "." + d.digits.substr(1, decimals);
    exponent = d.exponent;
  }
  std::string exponentText = std::to_string(std::abs(exponent));
  while (static_cast<int>(exponentText.size()) < exponentDigits) exponentText.insert(0, "0");
  return sign + mantissa + "E" + (exponent < 0 ? "-" : "+") + exponentText;
}

std::string intText(std::int32_t n) { return std::to_string(n); }

std::string realText(Real x, int width, int decimals) {
  std::string text;
  if (decimals >= 0) {
    text = fixedText(x, decimals);
  } else {
    // Sign, digit, point, 'E', exponent sign and digits take the rest.
    int mantissaDecimals = width - 5 - scientificExponentDigits;
    // A width too small for one decimal gives a text longer than the width, since the padding
    // below only adds blanks and cuts nothing.
    if (mantissaDecimals < 1) mantissaDecimals = 1;
    text = scientificText(x, mantissaDecimals, scientificExponentDigits);
  }
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string FormatReal(Real x) {
  Real magnitude = std::fabs(x);
  // Both bounds are exclusive. Zero also fails this test and takes the scientific path, where the
  // stripping reduces it to "0".
  if (magnitude > static_cast<Real>(0.000001L) && magnitude < static_cast<Real>(1000000)) {
    std::string text = fixedText(x, 15);
    std::size_t point = text.find('.');
    if (point != std::string::npos) {
      // The point stops the stripping, so 250.000 becomes "250." and then "250", keeping the zero
      // of the integer part.
      std::size_t last = text.find_last_not_of('0');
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
  // Leading zeros of the exponent go as well: 1500000 reads "1.5E+6".
  std::size_t firstNonZero = digits.find_first_not_of('0');
  if (firstNonZero == std::string::npos) return mantissa;
  return mantissa + "E" + sign + digits.substr(firstNonZero);
}
