#include "engine/analysis/fourier.h"

#include <cmath>
#include <numbers>
#include <utility>

int bitReverse(int x, int count) {
  int result = 0;
  int bit = count / 2;
  for (;;) {
    if (x % 2 != 0) result += bit;
    if (x < 2) return result;
    bit /= 2;
    x /= 2;
  }
}

InterpolationTables makeInterpolationTables(int count, Real radius) {
  InterpolationTables tables;
  tables.count = count;
  const Real twoPi = 2 * std::numbers::pi_v<Real>;
  const Real logRadius = std::log(radius);
  for (int t = 0; t < count && t < maxCoefficients; ++t) {
    const Real phi = (t * twoPi) / count;
    tables.twiddleCos[static_cast<std::size_t>(t)] = std::cos(phi);
    tables.twiddleSin[static_cast<std::size_t>(t)] = -std::sin(phi);
    tables.radiusPower[static_cast<std::size_t>(t)] = std::exp(t * logRadius);
    tables.reversed[static_cast<std::size_t>(t)] = static_cast<std::int16_t>(bitReverse(t, count));
  }
  return tables;
}

void fourierTransform(std::span<StoredReal> re, std::span<StoredReal> im, int count) {
  fourierTransform(re, im, makeInterpolationTables(count, 1));
}

void fourierTransform(std::span<StoredReal> re, std::span<StoredReal> im, const InterpolationTables& tables) {
  const int count = tables.count;
  int levels = 0;
  while ((1 << levels) < count) ++levels;
  // Butterflies, the widest span last.
  for (int a = levels - 1; a >= 0; --a) {
    const int h = 1 << a;
    for (int b = 0; b <= count - 1; b += 2 * h) {
      const auto t = static_cast<std::size_t>(tables.reversed[static_cast<std::size_t>(b / h)]);
      const Real c = tables.twiddleCos[t];
      const Real s = tables.twiddleSin[t];
      for (int i = 0; i <= h - 1; ++i) {
        const auto u = static_cast<std::size_t>(b + i + h);
        const auto v = static_cast<std::size_t>(b + i);
        const Real tr = c * re[u] - s * im[u];
        const Real ti = s * re[u] + c * im[u];
        re[v] = static_cast<StoredReal>(tr + re[v]);
        im[v] = static_cast<StoredReal>(ti + im[v]);
        re[u] = static_cast<StoredReal>(re[v] - tr - tr);
        im[u] = static_cast<StoredReal>(im[v] - ti - ti);
      }
    }
  }
  // Back to the natural order.
  for (int i = 0; i <= count - 1; ++i) {
    const int j = tables.reversed[static_cast<std::size_t>(i)];
    if (j > i) {
      std::swap(re[static_cast<std::size_t>(i)], re[static_cast<std::size_t>(j)]);
      std::swap(im[static_cast<std::size_t>(i)], im[static_cast<std::size_t>(j)]);
    }
  }
  // The 1/N of the transform. N is a power of two, so x * (1/N) is x / N
  // to the bit (both round the same exact value) without the divisions.
  const Real inverse = Real{1} / count;
  for (int i = 0; i <= count - 1; ++i) {
    re[static_cast<std::size_t>(i)] = static_cast<StoredReal>(Real{re[static_cast<std::size_t>(i)]} * inverse);
    im[static_cast<std::size_t>(i)] = static_cast<StoredReal>(Real{im[static_cast<std::size_t>(i)]} * inverse);
  }
}

void cleanUpCoefficients(Polynomial& p, bool isDenominator, const CleanUpLimits& limits, Real& denominatorScale,
                         Real unitSize) {
  cleanUpCoefficients(p, isDenominator, limits, denominatorScale, makeInterpolationTables(limits.count, limits.radius),
                      unitSize);
}

void cleanUpCoefficients(Polynomial& p, bool isDenominator, const CleanUpLimits& limits, Real& denominatorScale,
                         const InterpolationTables& tables, Real unitSize) {
  const int count = limits.count;
  auto coef = [&p](int i) -> StoredReal& { return p.coef[static_cast<std::size_t>(i)]; };
  // The degree in use, and c_i out of c_i R^i.
  p.degree = static_cast<std::int16_t>(count - 1);
  for (int i = 1; i <= count - 1; ++i)
    coef(i) = static_cast<StoredReal>(coef(i) / tables.radiusPower[static_cast<std::size_t>(i)]);
  // Coefficients below the largest divided by F vanish; equality stays.
  Real big = 0;
  for (int i = 0; i <= count - 1; ++i) {
    if (std::fabs(Real{coef(i)}) > big) big = std::fabs(Real{coef(i)});
  }
  const Real limit = big / limits.dispersion;
  for (int i = 0; i <= count - 1; ++i) {
    if (std::fabs(Real{coef(i)}) < limit) coef(i) = 0;
  }
  // Trim.
  while (coef(p.degree) == 0 && p.degree > 0) --p.degree;
  // Normalise by the denominator's leading coefficient. A numerator is
  // zero when its leading coefficient, as a fraction of the denominator's,
  // is not above epsilon: the test does not depend on the circuit's scale.
  if (isDenominator) denominatorScale = coef(p.degree);
  const Real leading = std::fabs(Real{coef(p.degree)});
  const bool negligible =
      !isDenominator && !(leading > limits.minimumNonZero * std::fabs(denominatorScale) * unitSize);
  if (leading == 0 || negligible) {
    p.degree = 0;
    coef(0) = 0;
    return;
  }
  for (int i = 0; i <= p.degree; ++i) coef(i) = static_cast<StoredReal>(coef(i) / denominatorScale);
}
