#include "app/responses/plot_frame_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/core/log.h"
#include "engine/text/numtext.h"

namespace {

constexpr int smallestPrefixPower = -12;
constexpr int largestPrefixPower = 9;
const char* const prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G"};

int floorDiv3(int e) { return e >= 0 ? e / 3 : -((-e + 2) / 3); }

// The magnitude of the mantissa text without its sign.
Real textMagnitude(const std::string& text) { return std::fabs(std::strtold(text.c_str(), nullptr)); }

// Engineering text with exactly `decimals` decimals; the prefix is moved up
// when rounding carries the mantissa to 1000.
std::string engineeringWith(Real v, int decimals) {
  const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  int e3 = floorDiv3(e) * 3;
  if (e3 >= smallestPrefixPower && e3 <= largestPrefixPower) {
    std::string m = fixedText(v / std::pow(Real(10), e3), decimals);
    if (textMagnitude(m) >= 1000 && e3 + 3 <= largestPrefixPower) {
      e3 += 3;
      m = fixedText(v / std::pow(Real(10), e3), decimals);
    }
    if (textMagnitude(m) < 1000) return m + prefixes[(e3 - smallestPrefixPower) / 3];
  }
  int exponent = e;
  std::string m = fixedText(v / std::pow(Real(10), exponent), decimals);
  if (textMagnitude(m) >= 10) {
    ++exponent;
    m = fixedText(v / std::pow(Real(10), exponent), decimals);
  }
  return m + "E" + std::to_string(exponent);
}

// A readout's value may take a few characters more than its width, as the
// fixed text always could; beyond that it goes to engineering notation.
constexpr int valueSlack = 3;

bool readsAsValue(Real v, const std::string& text) {
  return v == 0 || text.find_first_of("123456789") != std::string::npos;
}

// Digits from the first that is not 0: how much of the value a text tells.
int significantShown(const std::string& text) {
  const std::size_t first = text.find_first_of("123456789");
  if (first == std::string::npos) return 0;
  int n = 0;
  for (std::size_t i = first; i < text.size(); ++i) n += text[i] >= '0' && text[i] <= '9';
  return n;
}

std::string padded(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// "1.500k" as "1.5k", "2.000" as "2".
std::string withoutTrailingZeros(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  std::size_t end = point + 1;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  std::size_t last = end;
  while (last > point + 1 && text[last - 1] == '0') --last;
  if (last == point + 1) last = point;
  return text.substr(0, last) + text.substr(end);
}

}  // namespace

std::string engineeringText(Real v, int width, int maxDecimals) {
  if (v == 0) return "0";
  if (!std::isfinite(v)) return fixedText(v, 0);
  std::string text;
  for (int d = maxDecimals; d >= 0; --d) {
    text = engineeringWith(v, d);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return text;
}

std::string valueText(Real v, int width, int decimals) {
  const std::string fixed = realText(v, width, decimals);
  if (static_cast<int>(fixed.size()) <= width + valueSlack && (v == 0 || significantShown(fixed) >= 3)) return fixed;
  return padded(engineeringText(v, width), width);
}

std::string compactValueText(Real v, int width, int decimals) {
  const std::string text = valueText(v, width, decimals);
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

LimitTexts limitTexts(Real low, Real high, int width, int decimals) {
  const std::string fixedLow = realText(low, width, decimals), fixedHigh = realText(high, width, decimals);
  const bool fit = static_cast<int>(fixedLow.size()) <= width && static_cast<int>(fixedHigh.size()) <= width;
  if (fit && readsAsValue(low, fixedLow) && readsAsValue(high, fixedHigh) && (fixedLow != fixedHigh || low == high))
    return {fixedLow, fixedHigh};
  std::string a = engineeringText(low, width), b = engineeringText(high, width);
  // Close limits: more decimals, while they fit, until the two differ.
  for (int d = 4; a == b && low != high && d <= 12; ++d) {
    const std::string moreA = engineeringText(low, width, d), moreB = engineeringText(high, width, d);
    if (moreA == moreB) continue;
    if (static_cast<int>(moreA.size()) <= width && static_cast<int>(moreB.size()) <= width) {
      a = moreA;
      b = moreB;
    }
    break;
  }
  const std::string shortA = withoutTrailingZeros(a), shortB = withoutTrailingZeros(b);
  if (shortA != shortB || low == high) {
    a = shortA;
    b = shortB;
  }
  return {padded(a, width), padded(b, width)};
}

bool plotRangeUsable(Real low, Real high) { return std::isfinite(low) && std::isfinite(high) && low < high; }

std::string fittedText(const std::vector<std::string>& choices, int pixels) {
  if (choices.empty()) return "";
  const int characters = pixels > 0 ? pixels / 8 : 0;
  for (const std::string& text : choices)
    if (static_cast<int>(text.size()) <= characters) return text;
  return choices.back().substr(0, static_cast<std::size_t>(characters));
}
