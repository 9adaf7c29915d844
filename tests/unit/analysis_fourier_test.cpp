#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/analysis/complex.h"
#include "engine/analysis/fourier.h"

namespace {

TEST(BitReverse, ReversesTheLowBits) {
  const int eight[] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(bitReverse(x, 8), eight[x]) << x;
  EXPECT_EQ(bitReverse(0, 1), 0);
  EXPECT_EQ(bitReverse(1, 2), 1);
  EXPECT_EQ(bitReverse(1, 32), 16);
  EXPECT_EQ(bitReverse(6, 32), 12);
}

// Samples of sum c_i z^i at z_k = R e^(j 2 pi k / N), as the analysis stores them.
Polynomial sampled(const std::vector<Real>& c, int count, Real radius) {
  Polynomial p;
  for (int k = 0; k < count; ++k) {
    Real theta = 2 * std::numbers::pi_v<Real> * k / count;
    Complex z{radius * std::cos(theta), radius * std::sin(theta)};
    Complex power{1, 0}, sum{0, 0};
    for (Real ci : c) {
      sum = {sum.re + ci * power.re, sum.im + ci * power.im};
      power = complexMultiply(power, z);
    }
    p.coef[k] = static_cast<StoredReal>(sum.re);
    p.scratch[k] = static_cast<StoredReal>(sum.im);
  }
  return p;
}

TEST(FourierTransform, GivesTheCoefficientsTimesPowersOfTheRadius) {
  struct Case {
    std::vector<Real> c;
    int count;
    Real radius;
  };
  const Case cases[] = {
      {{0.275L}, 1, 1.1L},  // one sample is left as it is
      {{0, 1}, 2, 1.1L},
      {{0.56L, -1.5L, 1}, 4, 1.1L},
      {{1, -2, 3, -4, 5, -6, 7}, 8, 0.9L},
      {{0.5L, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, -1}, 32, 1.05L},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "N = " << t.count);
    Polynomial p = sampled(t.c, t.count, t.radius);
    fourierTransform(p.coef, p.scratch, t.count);
    for (int i = 0; i < t.count; ++i) {
      Real expected = i < static_cast<int>(t.c.size()) ? t.c[i] * std::pow(t.radius, Real(i)) : 0;
      EXPECT_NEAR(p.coef[i], static_cast<double>(expected), 1e-13) << "coefficient " << i;
      EXPECT_NEAR(p.scratch[i], 0, 1e-13) << "imaginary part " << i;
    }
  }
}

TEST(CleanUpCoefficients, RadiusDispersionAndNormalisation) {
  Real scale = 0;
  // Degree 2 sampled with N = 4 on R = 1.1: the radius is undone, the leading 2 becomes the scale.
  Polynomial d = sampled({-1.2L, 3, 2}, 4, 1.1L);
  fourierTransform(d.coef, d.scratch, 4);
  cleanUpCoefficients(d, true, {4, 1.1L, 1e6, 1e-10L}, scale);
  EXPECT_EQ(d.degree, 2);
  EXPECT_NEAR(static_cast<double>(scale), 2, 1e-14);
  EXPECT_EQ(d.coef[2], 1);
  EXPECT_NEAR(d.coef[1], 1.5, 1e-14);
  EXPECT_NEAR(d.coef[0], -0.6, 1e-14);

  // With F = 1E6 next to a largest 1: 1E-7 vanishes, 2E-6 stays; the numerator keeps its ratio.
  Polynomial n;
  n.coef = {1e-7, 1, 2e-6, 0};
  n.shift = 1;
  cleanUpCoefficients(n, false, {4, 1, 1e6, 1e-10L}, scale);
  EXPECT_EQ(n.degree, 2);
  EXPECT_EQ(n.shift, 1);
  EXPECT_EQ(n.coef[0], 0);
  EXPECT_NEAR(n.coef[1], 0.5, 1e-15);
  EXPECT_NEAR(n.coef[2], 1e-6, 1e-20);

  // A coefficient equal to the limit stays.
  Polynomial edge;
  edge.coef = {0.5, 1, 0, 0};
  cleanUpCoefficients(edge, false, {2, 1, 2, 1e-10L}, scale);
  EXPECT_EQ(edge.degree, 1);
  EXPECT_NE(edge.coef[0], 0);

  // All samples zero, or a leading coefficient not above epsilon: the zero polynomial.
  Polynomial zero;
  zero.coef.fill(0);
  cleanUpCoefficients(zero, false, {8, 1.1L, 1e6, 1e-10L}, scale);
  EXPECT_EQ(zero.degree, 0);
  EXPECT_EQ(zero.coef[0], 0);
  Polynomial tiny;
  tiny.coef = {3, 5e-11, 0, 0};
  cleanUpCoefficients(tiny, false, {2, 1, 1e20, 1e-10L}, scale);
  EXPECT_EQ(tiny.degree, 0);
  EXPECT_EQ(tiny.coef[0], 0);
}

TEST(CleanUpCoefficients, DispersionBelowOneZeroesEverythingWithoutDividingByZero) {
  for (Real epsilon : {Real(1e-10L), Real(0), Real(-1)}) {
    std::feclearexcept(FE_ALL_EXCEPT);
    Real scale = 7;
    Polynomial d;
    d.coef = {0, -1, 1, 0};
    cleanUpCoefficients(d, true, {4, 1, 0.5L, epsilon}, scale);
    EXPECT_EQ(scale, 0);
    EXPECT_EQ(d.degree, 0);
    EXPECT_EQ(d.coef[0], 0);
    Polynomial n;
    n.coef = {2, 3, 0, 0};
    cleanUpCoefficients(n, false, {4, 1, 0.5L, epsilon}, scale);
    EXPECT_EQ(n.degree, 0);
    EXPECT_EQ(n.coef[0], 0);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO | FE_INVALID)) << "epsilon " << static_cast<double>(epsilon);
  }
}

}  // namespace
