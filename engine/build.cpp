#include "engine/build.h"

#include <cmath>

long roundToPixel(Real x) {
  if constexpr (halvesAwayFromZero) return std::lround(x);
  // The default rounding mode takes halves to even.
  return std::lrint(x);
}
