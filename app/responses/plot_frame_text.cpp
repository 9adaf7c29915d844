/*
 * Turns numbers into short texts for plot limits, readouts and ticks, and picks the tick positions
 * of an axis. Fixed texts are tried first for readouts and limits; where they are too wide or hide
 * the value, engineeringText takes over. It, significantText and tickText all build on
 * engineeringWith, which chooses the prefix or exponent. axisTicks collects rising tick values,
 * then labelTicks adds decimals to a label until the text reads back close enough to its tick.
 */
#include "app/responses/plot_frame_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/core/log.h"
#include "engine/text/numtext.h"

namespace {

constexpr int smallestPrefixPower = -12;
constexpr int largestPrefixPower = 9;
// Indexed by (power + 12) / 3: power -12 is entry 0, power 0 the empty entry 4, power 9 entry 7.
// The table and the two limits above must change together.
const char* const prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G"};

// Rounds down for negative exponents too, where plain division rounds toward zero: -1 gives -1 and
// -4 gives -2, so 0.5 is written with "m".
int floorDiv3(int e) { return e >= 0 ? e / 3 : -((-e + 2) / 3); }

// The magnitude of the mantissa text without its sign.
Real textMagnitude(const std::string& text) { return std::fabs(std::strtold(text.c_str(), nullptr)); }

// Engineering text with exactly `decimals` decimals; the prefix is moved up
// when rounding carries the mantissa to 1000.
std::string engineeringWith(Real v, int decimals) {
  // v must be finite and not 0, because the logarithm is converted to an int.
  const int e = static_cast<int>(std::floor(std::log10(std::fabs(v))));
  int e3 = floorDiv3(e) * 3;
  if (e3 >= smallestPrefixPower && e3 <= largestPrefixPower) {
    std::string m = fixedText(v / std::pow(Real(10), e3), decimals);
    // The check is on the rounded text, not on v: 999.9996 with 3 decimals reads "1000.000" and
    // becomes "1.000k". At G there is no higher prefix, so such a value falls through to the
    // exponent form.
    if (textMagnitude(m) >= 1000 && e3 + 3 <= largestPrefixPower) {
      e3 += 3;
      m = fixedText(v / std::pow(Real(10), e3), decimals);
    }
    if (textMagnitude(m) < 1000) return m + prefixes[(e3 - smallestPrefixPower) / 3];
  }
  int exponent = e;
  std::string m = fixedText(v / std::pow(Real(10), exponent), decimals);
  // The same carry for the exponent form: a mantissa that rounds to 10.000 becomes 1.000 with the
  // exponent one higher.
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
  // A value other than 0 whose text holds nothing but zeros would be read as 0.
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
  // A text that is already too long comes back uncut, so the result can exceed width.
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

// "1.500k" as "1.5k", "2.000" as "2".
std::string withoutTrailingZeros(const std::string& text) {
  const std::size_t point = text.find('.');
  if (point == std::string::npos) return text;
  // end stops at the prefix or exponent, which is put back after the cut: "1.500E-10" becomes
  // "1.5E-10". Zeros of a whole number such as "100" stay, since a text without a point returns
  // early.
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
  // Drops one decimal at a time: 1234 in 5 characters fails as "1.234k" and fits as "1.23k". If
  // even the text without decimals is too wide, it is returned all the same.
  for (int d = maxDecimals; d >= 0; --d) {
    text = engineeringWith(v, d);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return text;
}

std::string valueText(Real v, int width, int decimals) {
  const std::string fixed = realText(v, width, decimals);
  // 0.0021 shows two significant digits, so it goes on to engineering notation and reads "2.100m".
  if (static_cast<int>(fixed.size()) <= width + valueSlack && (v == 0 || significantShown(fixed) >= 3)) return fixed;
  return padded(engineeringText(v, width), width);
}

std::string compactValueText(Real v, int width, int decimals) {
  const std::string text = valueText(v, width, decimals);
  // For a text of blanks alone the search returns npos; the min turns that into an empty result
  // instead of a substr that throws.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

LimitTexts limitTexts(Real low, Real high, int width, int decimals) {
  const std::string fixedLow = realText(low, width, decimals), fixedHigh = realText(high, width, decimals);
  const bool fit = static_cast<int>(fixedLow.size()) <= width && static_cast<int>(fixedHigh.size()) <= width;
  // Both limits must pass, so that the pair stays in one notation.
  if (fit && readsAsValue(low, fixedLow) && readsAsValue(high, fixedHigh) && (fixedLow != fixedHigh || low == high))
    return {fixedLow, fixedHigh};
  std::string a = engineeringText(low, width), b = engineeringText(high, width);
  // Close limits: more decimals, while they fit, until the two differ.
  for (int d = 4; a == b && low != high && d <= 12; ++d) {
    // engineeringText may itself fall back to fewer decimals, so the two can still be equal here.
    // Limits 1 and 1.0001 in width 10 part at d = 4, as "1.0000" and "1.0001".
    const std::string moreA = engineeringText(low, width, d), moreB = engineeringText(high, width, d);
    if (moreA == moreB) continue;
    if (static_cast<int>(moreA.size()) <= width && static_cast<int>(moreB.size()) <= width) {
      a = moreA;
      b = moreB;
    }
    break;
  }
  const std::string shortA = withoutTrailingZeros(a), shortB = withoutTrailingZeros(b);
  // Zeros are dropped from both texts or from neither, and not where that would make two different
  // limits read alike.
  if (shortA != shortB || low == high) {
    a = shortA;
    b = shortB;
  }
  return {padded(a, width), padded(b, width)};
}

std::string significantText(Real v, int digits) {
  if (v == 0) return "0";
  if (!std::isfinite(v)) return fixedText(v, 0);
  digits = std::max(digits, 1);
  // Rounded to its digits first, so that 999.996 counts as 1000.0.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*Le", digits - 1, static_cast<long double>(v));
  const Real rounded = std::strtold(buffer, nullptr);
  // The small addend keeps a logarithm that lands a hair below a whole number from being floored
  // to the decade beneath.
  const int e = static_cast<int>(std::floor(std::log10(std::fabs(rounded)) + 1e-12L));
  // 123.456 with 4 digits is rounded to 123.5; e is 2 and e3 is 0, so three digits stand before
  // the point and one decimal is left.
  const int e3 = floorDiv3(e) * 3;
  // Digits before the point of the mantissa: 1 to 3.
  return engineeringWith(rounded, std::max(0, digits - (e - e3 + 1)));
}

std::string tickText(Real v, int decimals) {
  if (v == 0) return "0";
  return withoutTrailingZeros(engineeringWith(v, decimals));
}

namespace {

// A step of 1, 2 or 5 times a power of ten that gives at most ten steps.
Real niceStep(Real range) {
  // range must be positive. A range of 30 gives power 1; steps 1 and 2 would need 30 and 15 steps,
  // so 5 is taken, with 6.
  const Real power = std::pow(Real(10), std::floor(std::log10(range / 10)));
  for (Real m : {Real(1), Real(2), Real(5), Real(10)})
    if (range / (m * power) <= 10 + 1e-9L) return m * power;
  return 10 * power;
}

// The value a tick text stands for ("1.5k" is 1500).
Real tickValue(const std::string& text) {
  char* end = nullptr;
  // Reading stops at the prefix letter, which then scales the number; the form "1.5E-15" is read
  // whole.
  Real v = std::strtold(text.c_str(), &end);
  if (end != nullptr && *end != 0) {
    const std::string prefix(end, 1);
    for (int k = 0; k < 8; ++k)
      if (prefix == prefixes[k] && prefix[0] != 0) v *= std::pow(Real(10), smallestPrefixPower + 3 * k);
    if (*end == 'E') v = std::strtold(text.c_str(), nullptr) * std::pow(Real(10), std::atoi(end + 1));
  }
  return v;
}

// Labels for the labelled ticks with the fewest decimals that keep each
// within a hundredth of the finest step of its value.
void labelTicks(std::vector<AxisTick>& ticks, const std::vector<bool>& labelled) {
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    if (!labelled[i]) continue;
    const Real v = ticks[i].value;
    // The distance to the nearest neighbour, labelled or not. Ticks rise strictly, so a gap still
    // 0 after the left side means there is no left neighbour.
    Real gap = 0;
    if (i > 0) gap = std::fabs(v - ticks[i - 1].value);
    if (i + 1 < ticks.size()) {
      const Real g = std::fabs(ticks[i + 1].value - v);
      gap = gap == 0 ? g : std::min(gap, g);
    }
    std::string text = tickText(v, 0);
    // Decimals are chosen per tick: with ticks 0.5 apart, 1 and 2 stay whole while 1.5 needs one
    // decimal. A lone tick has gap 0 and keeps its text without decimals.
    for (int d = 1; d <= 6 && gap > 0 && std::fabs(tickValue(text) - v) > gap / 100; ++d) text = tickText(v, d);
    ticks[i].label = text;
  }
}

std::vector<AxisTick> linearTicks(Real low, Real high) {
  std::vector<AxisTick> ticks;
  const Real step = niceStep(high - low);
  if (!(step > 0) || !std::isfinite(step)) return ticks;
  // The ticks as whole multiples of step, with a tolerance so that a limit lying on a step is not
  // lost to rounding. From 0.13 to 0.87 the step is 0.1 and the multiples run from 2 to 8.
  const Real first = std::ceil(low / step - 1e-9L), last = std::floor(high / step + 1e-9L);
  // No ticks when the step is too small to change low at this precision.
  if (!(last - first < 100) || low + step == low) return ticks;
  // Counted in integers: near the reals' precision n + 1 may equal n.
  const int count = static_cast<int>(last - first);
  for (int k = 0; k <= count; ++k) {
    // Multiplying anew avoids the error that repeated adding of step would build up.
    Real v = (first + k) * step;
    if (std::fabs(v) < step * 1e-9L) v = 0;
    // Skips a value that rounds to the same number as the one before; labelTicks relies on rising
    // values.
    if (!ticks.empty() && !(v > ticks.back().value)) continue;
    ticks.push_back({v, false, ""});
  }
  labelTicks(ticks, std::vector<bool>(ticks.size(), true));
  return ticks;
}

}  // namespace

std::vector<AxisTick> axisTicks(Real low, Real high, bool logarithmic) {
  if (!(std::isfinite(low) && std::isfinite(high) && low < high)) return {};
  if (!logarithmic) return linearTicks(low, high);
  if (!(low > 0)) return {};
  // A difference of logarithms, since high / low could overflow for extreme limits.
  const Real decades = std::log10(high) - std::log10(low);
  if (decades < 1) return linearTicks(low, high);
  std::vector<AxisTick> ticks;
  std::vector<bool> labelled;
  const int firstDecade = static_cast<int>(std::floor(std::log10(low) + 1e-9L));
  const int lastDecade = static_cast<int>(std::floor(std::log10(high) + 1e-9L));
  // At most about eight decades are labelled: 20 decades give stride 3, so exponents divisible by
  // 3 get a label.
  const int stride = std::max(1, static_cast<int>(std::ceil(decades / 8)));
  for (int e = firstDecade; e <= lastDecade; ++e) {
    const Real power = std::pow(Real(10), e);
    for (int m = 1; m <= 9; ++m) {
      if (m > 1 && decades > 6) break;
      const Real v = m * power;
      // The first decade may start below low: for 20 to 20000 the value 10 is skipped and 20 is
      // the first tick.
      if (v < low * (1 - 1e-9L) || v > high * (1 + 1e-9L)) continue;
      ticks.push_back({v, m == 1, ""});
      // Up to one and a half decades, the 2 and 5 lines are labelled as well, as there may be just
      // one decade line.
      labelled.push_back(m == 1 ? e % stride == 0 : decades <= 1.5L && (m == 2 || m == 5));
    }
  }
  labelTicks(ticks, labelled);
  return ticks;
}

Real zoomValue(Real v, Real resolution) {
  if (v == 0 || !std::isfinite(v) || !(resolution > 0) || !std::isfinite(resolution)) return v;
  // A resolution of 0.03 gives unit 0.01, so 12.3456 becomes 12.35.
  const Real unit = std::pow(Real(10), std::floor(std::log10(resolution)));
  if (!(unit > 0) || std::fabs(v) / unit > 1e15L) return v;
  const Real rounded = std::round(v / unit) * unit;
  // A text that reads back as the rounded value: few digits.
  const std::string text = fixedText(rounded, std::max(0, -static_cast<int>(std::floor(std::log10(unit)))));
  // Reading the text back sheds the small error that multiplying by unit can leave, which would
  // otherwise show as extra digits.
  const Real back = std::strtold(text.c_str(), nullptr);
  return std::isfinite(back) ? back : rounded;
}

bool plotRangeUsable(Real low, Real high) { return std::isfinite(low) && std::isfinite(high) && low < high; }

std::string fittedText(const std::vector<std::string>& choices, int pixels) {
  if (choices.empty()) return "";
  // Whole 8-pixel characters: 47 pixels hold 5. A negative width counts as 0, because the cast to
  // size_t below would make it huge.
  const int characters = pixels > 0 ? pixels / 8 : 0;
  for (const std::string& text : choices)
    if (static_cast<int>(text.size()) <= characters) return text;
  return choices.back().substr(0, static_cast<std::size_t>(characters));
}
