#pragma once
// Number texts of the plots that never lose their value: axis limits,
// readouts and titles fitted to the room they have.
#include <string>
#include <vector>

#include "engine/build.h"

// v in engineering notation (p n u m, none, k M G) or, beyond them, in the
// exponent form "1.5E-15", with the most of maxDecimals decimals that still
// fits in width characters (the shortest form when none fits). No padding.
std::string engineeringText(Real v, int width, int maxDecimals = 3);

// realText(v, width, decimals) unless that would show fewer than three
// significant digits of a value that is not 0 (0.0021, or 0.0000) or take
// more than width + 3 characters; then engineeringText, right-aligned in
// width.
std::string valueText(Real v, int width, int decimals);

// valueText without its leading blanks, for readouts that run on.
std::string compactValueText(Real v, int width, int decimals);

// The labels of an axis's two limits, each right-aligned in width: the fixed
// texts realText(low, width, decimals) and realText(high, width, decimals)
// where they fit, read as their values and tell two different limits apart;
// otherwise both in engineering notation (trailing zeros of the decimals
// dropped while the two stay apart).
struct LimitTexts {
  std::string low, high;
};
LimitTexts limitTexts(Real low, Real high, int width, int decimals);

// The marks of a plot axis: the values its grid lines lie at, which of
// them are decades of a logarithmic axis, and the label of each value that
// gets one (empty: a line without a label). Labels are in engineering
// notation (1k, 2.5m) with the digits that tell neighbouring ticks apart.
// A linear axis steps by 1, 2 or 5 times a power of ten, so that 4 to 10
// lines divide any usable range; a logarithmic axis has lines at 1..9 times
// each decade (every decade alone over more than six decades; the linear
// steps within less than one), each decade labelled. Values at the limits
// themselves are included (they lie on the frame's edges).
struct AxisTick {
  Real value = 0;
  bool decade = false;
  std::string label;
};
std::vector<AxisTick> axisTicks(Real low, Real high, bool logarithmic);
// v with `digits` significant digits in engineering notation: 1.500 (4),
// -7.000m, 123.5, 200.0u; 0 as "0".
std::string significantText(Real v, int digits);

// The text of a tick value with `decimals` decimals (trailing zeros dropped).
std::string tickText(Real v, int decimals);

// A limit set by a zoom, a pan or the band, rounded to the power of ten
// just below resolution (what one pixel of the axis is worth, or less), so
// that its field shows a few digits instead of eighteen. Values the
// rounding cannot help (0, not finite, a resolution that is not positive)
// come back as they are.
Real zoomValue(Real v, Real resolution);

// A range a plot can be drawn over: both limits finite and low < high.
bool plotRangeUsable(Real low, Real high);

// The first of the texts, from the fullest to the shortest, that takes at
// most `pixels` of the 8x8 font; the last one cut to whole characters when
// none does.
std::string fittedText(const std::vector<std::string>& choices, int pixels);
