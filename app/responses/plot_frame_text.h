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

// A range a plot can be drawn over: both limits finite and low < high.
bool plotRangeUsable(Real low, Real high);

// The first of the texts, from the fullest to the shortest, that takes at
// most `pixels` of the 8x8 font; the last one cut to whole characters when
// none does.
std::string fittedText(const std::vector<std::string>& choices, int pixels);
