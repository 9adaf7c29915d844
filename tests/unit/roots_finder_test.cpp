#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/fpguard.h"
#include "engine/roots/rootfinder.h"

namespace {

// The log as the root finder writes it: progress text and whole lines.
struct FakeLog {
  std::string text;
  int polls = 0;
  int keyAfter = -1;  // the key arrives at this poll (-1: never)
  ComputationIo io() {
    ComputationIo result;
    result.keyWaiting = [this] { return keyAfter >= 0 && ++polls > keyAfter; };
    result.write = [this](std::string_view t) { text += t; };
    result.line = [this](std::string_view t) {
      text += t;
      text += "\r\n";
    };
    return result;
  }
};

struct Root {
  long double re, im;
};

struct Case {
  const char* name;
  std::vector<StoredReal> coefficients;  // powers 0..degree
  int shift, phases;
  bool isDenominator, isGlobal;
  Real magnitudeTolerance;
  RootOutcome outcome;
  const char* log;  // exactly what is written
  std::vector<Root> roots;  // roots 1..count
};

const long double half = std::sqrt(0.5L);

TEST(FindRoots, EdgeCasesGiveTheRootsInTheirOrder) {
  const Case cases[] = {
      // The root near the start (1) is found first and stored last; -1 follows
      // from the degree-1 formula.
      {"z^2-1", {-1, 0, 1}, 0, 1, true, false, 1e-11L, RootOutcome::Found, "Computing...2 1 \r\n", {{-1, 0}, {1, 0}}},
      // Both magnitudes fall below 1E-6 near the double root: one "+", then
      // the derivative z - 0.5 gives 0.5 at once, as roots 2 and 1.
      {"(z-0.5)^2", {0.25, -1, 1}, 0, 1, false, false, 1e-6L, RootOutcome::Found, "Computing...+2 1 \r\n",
       {{0.5, 0}, {0.5, 0}}},
      // c0 = 0: root 3 is zero before any iteration.
      {"z^3-z", {0, -1, 0, 1}, 0, 1, true, false, 1e-11L, RootOutcome::Found, "Computing...3 2 1 \r\n",
       {{-1, 0}, {1, 0}, {0, 0}}},
      // A constant with shift 2 and P = 3: two roots at w = 0, no iteration.
      {"constant, shift 2", {4}, 2, 3, false, false, 1e-11L, RootOutcome::Found, "2 roots at z^(1/3)=0\r\n",
       {{0, 0}, {0, 0}}},
      {"constant", {4}, 0, 3, false, false, 1e-11L, RootOutcome::NothingToCompute, "* No roots to compute\r\n", {}},
      {"zero, shift 1", {0}, 1, 2, false, false, 1e-11L, RootOutcome::NothingToCompute, "* No roots to compute\r\n", {}},
      {"global constant", {3}, 0, 2, false, true, 1e-11L, RootOutcome::NothingToCompute, "* No roots to compute\r\n",
       {}},
      // z - 0.5 with P = 2: the w-roots are the square roots, at phi = 0 and pi.
      {"z-0.5, P=2", {-0.5, 1}, 0, 2, true, false, 1e-11L, RootOutcome::Found, "Computing...1 \r\n",
       {{half, 0}, {-half, 0}}},
      // The z-root -1 has theta = -pi: -j first, then +j.
      {"z+1, P=2", {1, 1}, 0, 2, true, false, 1e-11L, RootOutcome::Found, "Computing...1 \r\n", {{0, -1}, {0, 1}}},
      // A numerator is made monic first; the shift adds roots at zero in front.
      {"2z-1, shift 1, P=2", {-1, 2}, 1, 2, false, false, 1e-11L, RootOutcome::Found, "Computing...1 \r\n",
       {{0, 0}, {half, 0}, {-half, 0}}},
      // A complex pair: the conjugate of the first root is the next start.
      {"z^2-z+0.5", {0.5, -1, 1}, 0, 1, true, false, 1e-11L, RootOutcome::Found, "Computing...2 1 \r\n",
       {{0.5, -0.5}, {0.5, 0.5}}},
      // A global numerator is in w already: no conversion, whatever P.
      {"global w^2-0.25", {-0.25, 0, 1}, 0, 2, false, true, 1e-11L, RootOutcome::Found, "Computing...2 1 \r\n",
       {{-0.5, 0}, {0.5, 0}}},
      // A zero at the top is not a power: the roots of 2w - 1 alone.
      {"global 2w-1 with a zero above", {-1, 2, 0, 0}, 0, 2, false, true, 1e-11L, RootOutcome::Found,
       "Computing...1 \r\n", {{0.5, 0}}},
      // Two roots at zero, then a double root found by Newton on the
      // derivative of a cubic (roots 4 and 3 written together), then -2.
      {"z^2 (z-0.3)^2 (z+2)", {0, 0, 0.18, -1.11, 1.4, 1}, 0, 1, true, false, 1e-6L, RootOutcome::Found, nullptr,
       {{-2, 0}, {0.3, 0}, {0.3, 0}, {0, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RootProblem problem;
    problem.coefficients = c.coefficients;
    problem.degree = static_cast<int>(c.coefficients.size()) - 1;
    problem.shift = c.shift;
    problem.phases = c.phases;
    problem.isDenominator = c.isDenominator;
    problem.isGlobal = c.isGlobal;
    RootParameters parameters;
    parameters.magnitudeTolerance = c.magnitudeTolerance;
    RootSet set;
    FakeLog log;
    EXPECT_EQ(findRootsOf(problem, parameters, set, log.io()), c.outcome);
    if (c.log != nullptr) {
      EXPECT_EQ(log.text, c.log);
    }
    if (c.outcome != RootOutcome::Found) continue;
    ASSERT_EQ(set.count, static_cast<int>(c.roots.size()));
    for (int i = 1; i <= set.count; ++i) {
      const Root& want = c.roots[static_cast<std::size_t>(i - 1)];
      EXPECT_NEAR(static_cast<double>(set.root[static_cast<std::size_t>(i)].re), static_cast<double>(want.re), 1e-6)
          << "root " << i;
      EXPECT_NEAR(static_cast<double>(set.root[static_cast<std::size_t>(i)].im), static_cast<double>(want.im), 1e-6)
          << "root " << i;
    }
  }
}

TEST(FindRoots, ExactValuesWhereTheFormulasGiveThem) {
  // Deflating z^2 - 1 by the first root r leaves z + r: the second is -r.
  std::vector<StoredReal> c = {-1, 0, 1};
  RootProblem problem{c, 2, 0, 1, true, false};
  RootSet set;
  FakeLog log;
  ASSERT_EQ(findRootsOf(problem, RootParameters{}, set, log.io()), RootOutcome::Found);
  EXPECT_EQ(set.root[1].re, -static_cast<Real>(static_cast<StoredReal>(set.root[2].re)));
  EXPECT_NEAR(static_cast<double>(set.root[2].re), 1, 1e-15);

  // The double root comes from the degree-1 formula: 0.5 exactly, twice.
  c = {0.25, -1, 1};
  problem = {c, 2, 0, 1, false, false};
  RootParameters loose;
  loose.magnitudeTolerance = 1e-6L;
  ASSERT_EQ(findRootsOf(problem, loose, set, log.io()), RootOutcome::Found);
  EXPECT_EQ(set.root[1].re, 0.5L);
  EXPECT_EQ(set.root[2].re, 0.5L);
  EXPECT_EQ(set.root[1].im, 0);
}

TEST(FindRoots, AWaitingKeyStopsBeforeTheNextStep) {
  std::vector<StoredReal> c = {0.5, -1, 1};
  RootProblem problem{c, 2, 0, 1, true, false};
  RootSet set;
  FakeLog log;
  log.keyAfter = 2;
  EXPECT_EQ(findRootsOf(problem, RootParameters{}, set, log.io()), RootOutcome::Interrupted);
  EXPECT_EQ(log.text, "Computing...\r\n* Interrupted\r\n");
  EXPECT_EQ(log.polls, 3);  // asked once per round, and the key not taken
}

TEST(FindRoots, SlowConvergenceIsReportedEvery51stStepWithTheToleranceTenfold) {
  // A negative error tolerance never converges by itself... until it has
  // grown: 10 x (-1) stays negative, so a key ends it after two reports.
  std::vector<StoredReal> c = {-1, 0, 1};
  RootProblem problem{c, 2, 0, 1, true, false};
  RootParameters parameters;
  parameters.errorTolerance = 0;
  RootSet set;
  FakeLog log;
  log.keyAfter = 102;
  EXPECT_EQ(findRootsOf(problem, parameters, set, log.io()), RootOutcome::Interrupted);
  const std::string report = "\r\n* Convergence problems.\r\n";
  std::size_t first = log.text.find(report);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(log.text.find(report, first + 1), std::string::npos);

  // Newton cycles between 0 and 1 on z^3 - 2z + 2 from 0 (exactly, in
  // every build): each report grows the tolerance tenfold until the step of
  // length 1 passes.
  c = {2, -2, 0, 1};
  problem = {c, 3, 0, 1, true, false};
  parameters = RootParameters{};
  parameters.start = {0, 0};
  log = FakeLog{};
  ASSERT_EQ(findRootsOf(problem, parameters, set, log.io()), RootOutcome::Found);
  constexpr bool single = buildVariant == Variant::Kolps;
  auto sci = [](const char* extended, const char* shorter) { return std::string(single ? shorter : extended); };
  const std::string firstReport = "Computing...\r\n* Convergence problems.\r\n"
                                  "  Present error:       " + sci(" 1.000000E+0000", " 1.00000000E+00") + "\r\n"
                                  "  Polynomial magnitude:" + sci(" 2.000000E+0000", " 2.00000000E+00") + "\r\n"
                                  "  Derivative magnitude:" + sci(" 2.000000E+0000", " 2.00000000E+00") + "\r\n"
                                  "  Tol. for magnitudes: " + sci(" 1.000000E-0011", " 1.00000000E-11") + "\r\n"
                                  "  Real approximation:      1.000000000\r\n"
                                  "  Imag approximation:      0.000000000\r\n"
                                  "  Tol. for error increased to " + sci(" 1.000000E-0010", " 1.00000000E-10") + "\r\n";
  EXPECT_EQ(log.text.substr(0, firstReport.size()), firstReport);
  int reports = 0;
  for (std::size_t at = log.text.find(report); at != std::string::npos; at = log.text.find(report, at + 1)) ++reports;
  EXPECT_GE(reports, 11);
  EXPECT_LE(reports, 12);
  EXPECT_EQ(log.text.find("* Root of multiplicity"), std::string::npos);
}

// Searches that could never converge end by themselves, with no key and no
// floating-point fault: a tolerance that cannot grow stops after a hundred
// reports; a start so far out that the polynomial overflows there goes back
// to the unit circle and finds the roots.
TEST(FindRoots, EverySearchEnds) {
  struct Case {
    const char* what;
    std::vector<StoredReal> coefficients;
    Real errorTolerance;
    Complex start;
    RootOutcome outcome;
  };
  const Real huge = std::numeric_limits<Real>::max() / 4;
  const Case cases[] = {
      {"a tolerance of zero", {-1, 0, 1}, 0, {0.9L, 0.1L}, RootOutcome::NoConvergence},
      {"a negative tolerance", {-2, 0, 0, 1}, -1e-11L, {0.9L, 0.1L}, RootOutcome::NoConvergence},
      {"a start whose square overflows", {-1, 0, 1}, 1e-11L, {huge, huge}, RootOutcome::Found},
      {"a start of a degree-31 polynomial far out", std::vector<StoredReal>(32, 1), 1e-11L, {1e200L, -1e200L},
       RootOutcome::Found},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RootProblem problem{c.coefficients, static_cast<int>(c.coefficients.size()) - 1, 0, 1, true, false};
    RootParameters parameters;
    parameters.errorTolerance = c.errorTolerance;
    parameters.start = c.start;
    RootSet set;
    FakeLog log;
    RootOutcome outcome{};
    {
      const FpTrapsEnabled traps;
      outcome = findRootsOf(problem, parameters, set, log.io());
    }
    EXPECT_EQ(outcome, c.outcome);
    if (outcome == RootOutcome::NoConvergence) {
      const std::string last = "* No convergence: the search is stopped\r\n";
      ASSERT_GE(log.text.size(), last.size());
      EXPECT_EQ(log.text.substr(log.text.size() - last.size()), last);
      int reports = 0;
      for (std::size_t at = log.text.find("* Convergence problems."); at != std::string::npos;
           at = log.text.find("* Convergence problems.", at + 1))
        ++reports;
      EXPECT_EQ(reports, 100);
    } else {
      // Every root is a root: |p(x)| small.
      ASSERT_EQ(set.count, static_cast<int>(c.coefficients.size()) - 1);
      for (int i = 1; i <= set.count; ++i) {
        const Complex x = set.root[static_cast<std::size_t>(i)];
        Complex p{0, 0};
        for (int k = set.count; k >= 0; --k)
          p = {p.re * x.re - p.im * x.im + c.coefficients[static_cast<std::size_t>(k)], p.re * x.im + p.im * x.re};
        EXPECT_LT(static_cast<double>(std::hypot(p.re, p.im)), 1e-6) << i;
      }
    }
  }
}

TEST(FindRoots, AFlatPointOffARootMovesOnInsteadOfDividingByZero) {
  // z^3 - 1 starting at 0: p' = 0 exactly, |p| = 1. The step moves x by
  // tolM (1 + j) and the search goes on to the three cube roots of 1.
  std::vector<StoredReal> c = {-1, 0, 0, 1};
  RootProblem problem{c, 3, 0, 1, true, false};
  RootParameters parameters;
  parameters.start = {0, 0};
  parameters.magnitudeTolerance = 1e-3L;
  RootSet set;
  FakeLog log;
  ASSERT_EQ(findRootsOf(problem, parameters, set, log.io()), RootOutcome::Found);
  for (int i = 1; i <= 3; ++i) {
    const Complex r = set.root[static_cast<std::size_t>(i)];
    EXPECT_NEAR(static_cast<double>(std::hypot(r.re, r.im)), 1, 1e-9) << i;
  }
}

TEST(RootsToW, RootsAtZeroFirstThenPRootsOfEach) {
  RootSet set;
  set.count = 2;
  set.root[1] = {0, 0};
  set.root[2] = {0, 8};  // theta = pi/2
  rootsToW(set, 1, 3);
  ASSERT_EQ(set.count, 7);
  EXPECT_EQ(set.root[1].re, 0);
  for (int i = 2; i <= 4; ++i) {
    EXPECT_EQ(set.root[static_cast<std::size_t>(i)].re, 0);
    EXPECT_EQ(set.root[static_cast<std::size_t>(i)].im, 0);
  }
  const long double pi = 3.14159265358979323846264338327950288L;
  for (int q = 1; q <= 3; ++q) {
    const long double phi = (pi / 2 + 2 * (q - 1) * pi) / 3;
    EXPECT_NEAR(static_cast<double>(set.root[static_cast<std::size_t>(4 + q)].re), 2 * std::cos(static_cast<double>(phi)), 1e-15);
    EXPECT_NEAR(static_cast<double>(set.root[static_cast<std::size_t>(4 + q)].im), 2 * std::sin(static_cast<double>(phi)), 1e-15);
  }
}

TEST(RootLines, ImaginaryPartsAboveTheToleranceOnly) {
  RootSet set;
  set.count = 2;
  set.root[1] = {0.5, 1e-12L};
  set.root[2] = {-0.25, 0.75};
  const bool single = buildVariant == Variant::Kolps;
  const std::vector<std::string> want = {
      "Denominator roots in the z^(1/2) domain:",
      std::string("z(1):") + (single ? " 5.00000000E-01" : " 5.000000E-0001"),
      std::string("z(2):") + (single ? "-2.50000000E-01  7.50000000E-01j" : "-2.500000E-0001  7.500000E-0001j")};
  EXPECT_EQ(rootLines(set, "Denominator", 2, 1e-11L), want);
}

}  // namespace
