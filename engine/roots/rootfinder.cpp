#include "engine/roots/rootfinder.h"

#include <cmath>
#include <numbers>

#include "engine/fpguard.h"
#include "engine/text/numtext.h"

namespace {

constexpr int stepsBeforeReport = 50;
constexpr Real toleranceGrowth = 10;
// Ten growths take a tolerance from 1E-11 to 1E-1; a hundred without a
// converged step mean that no step ever will (a tolerance of 0, steps that
// overflow): the search ends instead of going on for ever.
constexpr int mostToleranceGrowths = 100;

bool finite(Complex c) { return std::isfinite(c.re) && std::isfinite(c.im); }

// The working polynomial: every coefficient rounded to StoredReal when it
// is stored, the iteration itself in Real.
struct WorkPolynomial {
  std::array<StoredReal, currentNumeratorSize> re{};
  std::array<StoredReal, currentNumeratorSize> im{};
  int degree = 0;

  Complex at(int i) const { return {re[static_cast<std::size_t>(i)], im[static_cast<std::size_t>(i)]}; }
  void set(int i, Complex c) {
    re[static_cast<std::size_t>(i)] = static_cast<StoredReal>(c.re);
    im[static_cast<std::size_t>(i)] = static_cast<StoredReal>(c.im);
  }
  // New coefficient i = old coefficient i + 1, for i = 0 to the new degree.
  void dropLowest() {
    --degree;
    for (int i = 0; i <= degree; ++i) set(i, at(i + 1));
  }
};

Complex add(Complex a, Complex b) { return {a.re + b.re, a.im + b.im}; }

void storeRoot(RootSet& target, int index, Complex x, const ComputationIo& io) {
  target.root[static_cast<std::size_t>(index)] = x;
  io.writeText(intText(index) + " ");
}

void reportConvergence(int mult, Real e, Real M, Real Mp, Real tolM, Complex x, Real tolE, const ComputationIo& io) {
  io.writeLine("\r\n* Convergence problems.");
  if (mult > 0) io.writeLine("* Root of multiplicity " + intText(mult + 1));
  io.writeLine("  Present error:       " + realText(e, 15, -1));
  io.writeLine("  Polynomial magnitude:" + realText(M, 15, -1));
  io.writeLine("  Derivative magnitude:" + realText(Mp, 15, -1));
  io.writeLine("  Tol. for magnitudes: " + realText(tolM, 15, -1));
  io.writeLine("  Real approximation:  " + realText(x.re, 15, 9));
  io.writeLine("  Imag approximation:  " + realText(x.im, 15, 9));
  io.writeLine("  Tol. for error increased to " + realText(tolE, 15, -1));
}

// The problem's coefficients up to its true degree: an exact zero at the
// top (a numerator kept with "Minimum non zero value" at 0) is no power of
// the polynomial, and dividing by it would fault.
WorkPolynomial loadCoefficients(const RootProblem& problem) {
  WorkPolynomial c;
  int d = problem.degree;
  if (d < 0) d = 0;
  if (d > currentNumeratorSize - 1) d = currentNumeratorSize - 1;
  if (static_cast<std::size_t>(d) >= problem.coefficients.size()) d = static_cast<int>(problem.coefficients.size()) - 1;
  while (d > 0 && problem.coefficients[static_cast<std::size_t>(d)] == 0) --d;
  c.degree = d;
  for (int i = 0; i <= d; ++i) c.re[static_cast<std::size_t>(i)] = problem.coefficients[static_cast<std::size_t>(i)];
  return c;
}

// Divides by the leading coefficient (the denominator is monic already).
void makeMonic(WorkPolynomial& c) {
  const int d = c.degree;
  for (int i = 0; i <= d; ++i) {
    c.re[static_cast<std::size_t>(i)] =
        static_cast<StoredReal>(Real{c.re[static_cast<std::size_t>(i)]} / Real{c.re[static_cast<std::size_t>(d)]});
  }
}

// The scale of the roots: the power of two nearest the geometric mean of
// their moduli, |c0|^(1/d) of the monic polynomial. The magnitude and error
// tolerances and the start point are taken at this scale, so that roots of
// any size are found as those of size 1 are; a power of two scales exactly.
int rootScaleExponent(const WorkPolynomial& c) {
  const Real c0 = std::fabs(Real{c.re[0]});
  if (c.degree < 1 || c0 == 0 || !std::isfinite(c0)) return 0;
  return static_cast<int>(std::lround(std::log2(c0) / c.degree));
}

// P(x) and P'(x) by Horner's rule.
struct HornerValues {
  Complex p, pd;
};
HornerValues horner(const WorkPolynomial& c, Complex x) {
  const int d = c.degree;
  Complex p = c.at(d), pd = c.at(d);
  for (int i = d - 1; i >= 0; --i) {
    p = add(complexMultiply(p, x), c.at(i));
    if (i > 0) pd = add(complexMultiply(pd, x), p);
  }
  return {p, pd};
}

// The root of c1 x + c0.
Complex linearRoot(const WorkPolynomial& c) {
  const Complex c0 = c.at(0), c1 = c.at(1);
  const Real q = -(c1.re * c1.re + c1.im * c1.im);
  return {(c0.re * c1.re + c0.im * c1.im) / q, (c0.im * c1.re - c0.re * c1.im) / q};
}

// Near a multiple root: the polynomial becomes its derivative divided by
// the degree, whose root there is simpler.
void toDerivative(WorkPolynomial& c) {
  const int d = c.degree;
  for (int i = 1; i <= d; ++i) {
    const Complex ci = c.at(i);
    c.set(i - 1, Complex{i * ci.re / d, i * ci.im / d});
  }
  c.degree = d - 1;
}

// The Newton step x -> x - p / p' and its length |re| + |im| as the error.
// A flat point off any root (p' = 0) or a step beyond the reals moves x a
// little instead, and a point too far out for the arithmetic (p or p' not
// finite) goes back towards the origin; neither step is taken.
struct NewtonStep {
  Complex x;
  Real error = 0;
  bool taken = true;
};
NewtonStep newtonStep(const HornerValues& v, Complex x, Real tolM) {
  const Complex p = v.p, pd = v.pd;
  if (!finite(p) || !finite(pd)) {
    // Back to the unit circle, or nearer the origin when even that is too far.
    const Real reach = std::fmax(std::fabs(x.re), std::fabs(x.im));
    const Real scale = reach > 1 ? 1 / reach : Real{0.5};
    const Complex back = std::isfinite(reach) ? Complex{x.re * scale, x.im * scale} : Complex{0.6L, 0.8L};
    return {back, std::fabs(back.re) + std::fabs(back.im), false};
  }
  Complex delta;
  bool taken = true;
  const Real g = pd.re * pd.re + pd.im * pd.im;
  if (pd.re == 0 || pd.im == 0) {
    if (g == 0) {
      taken = false;
    } else {
      delta = {(p.re * pd.re + p.im * pd.im) / g, (p.im * pd.re - p.re * pd.im) / g};
    }
  } else {
    const Real h = pd.re / pd.im + pd.im / pd.re;
    delta = {(p.re / pd.im + p.im / pd.re) / h, (p.im / pd.im - p.re / pd.re) / h};
  }
  if (taken && !finite(delta)) taken = false;
  if (!taken) return {{x.re + tolM, x.im + tolM}, 2 * std::fabs(tolM), false};
  return {{x.re - delta.re, x.im - delta.im}, std::fabs(delta.re) + std::fabs(delta.im), true};
}

// Divides c by (z - x) the given number of times.
void deflate(WorkPolynomial& c, Complex x, int times) {
  for (int t = 0; t < times; ++t) {
    for (int k = c.degree - 1; k >= 1; --k) c.set(k, add(c.at(k), complexMultiply(x, c.at(k + 1))));
    c.dropLowest();
  }
}

}  // namespace

// Steps: the coefficients loaded; nothing to iterate for a constant (only
// the factor w^shift may give roots); the polynomial made monic; the roots
// at zero taken off; then, until one degree is left, Newton's iteration from
// the start point with the key asked every round: near a multiple root
// (|p| and |p'| both below tolM) it goes on with the derivative, a converged
// root is stored as often as its multiplicity and deflated out of the
// polynomial it was found in, and fifty failed steps in a row grow the
// error tolerance tenfold with a report (a hundred growths end the search);
// the last root of the linear polynomial; and the roots converted into w
// unless the problem is global.
RootOutcome findRootsOf(const RootProblem& problem, const RootParameters& parameters, RootSet& target,
                        const ComputationIo& io) {
  WorkPolynomial c = loadCoefficients(problem);
  int d = c.degree;
  target.count = d < 0 ? 0 : d;

  if (d < 1) {
    if (!problem.isGlobal && problem.shift > 0 && d == 0 && c.re[0] != 0) {
      io.writeLine(intText(problem.shift) + " roots at z^(1/" + intText(problem.phases) + ")=0");
      target.count = 0;
      rootsToW(target, problem.shift, problem.phases);
      return RootOutcome::Found;
    }
    io.writeLine("* No roots to compute");
    return RootOutcome::NothingToCompute;
  }

  if (!problem.isDenominator) makeMonic(c);

  Real tolE = parameters.errorTolerance;
  const Real tolM = parameters.magnitudeTolerance;
  Complex x = parameters.start;
  int scale = 0;  // the roots' scale 2^scale, once the roots at zero are off
  int mult = 0;  // times the polynomial was replaced by its derivative
  int iter = 0;  // failed steps since the last report
  WorkPolynomial saved;  // the polynomial before the first derivative
  int growths = 0;

  // Overflows and invalid operations are judged instead of trapping: a step
  // that leaves the arithmetic's range counts as failed.
  FpTrapsMasked judged;

  io.writeText("Computing...");

  while (c.degree > 1 && c.re[0] == 0) {
    storeRoot(target, c.degree, Complex{0, 0}, io);
    c.dropLowest();
  }
  scale = rootScaleExponent(c);
  tolE = std::ldexp(tolE, scale);
  x = {std::ldexp(x.re, scale), std::ldexp(x.im, scale)};

  while (true) {
    if (io.keyIsWaiting()) {
      io.writeLine("\r\n* Interrupted");
      return RootOutcome::Interrupted;
    }
    d = c.degree;
    if (d == 1) {
      x = linearRoot(c);
      for (int k = d + mult; k >= d; --k) storeRoot(target, k, x, io);
      break;
    }
    const HornerValues v = horner(c, x);
    // |p| and |p'| as at roots of size 1: p of degree d scales as 2^(d scale).
    const Real Mp = std::ldexp(std::fabs(v.pd.re) + std::fabs(v.pd.im), -(d - 1) * scale);
    const Real M = std::ldexp(std::fabs(v.p.re) + std::fabs(v.p.im), -d * scale);
    if (finite(v.p) && finite(v.pd) && Mp < tolM && M < tolM) {
      if (mult == 0) saved = c;
      toDerivative(c);
      ++mult;
      io.writeText("+");
      continue;
    }
    const NewtonStep step = newtonStep(v, x, std::ldexp(tolM, scale));
    x = step.x;
    if (!(step.taken && step.error < tolE)) {
      if (++iter > stepsBeforeReport) {
        tolE *= toleranceGrowth;
        reportConvergence(mult, std::ldexp(step.error, -scale), M, Mp, tolM, x, std::ldexp(tolE, -scale), io);
        iter = 0;
        if (++growths >= mostToleranceGrowths) {
          io.writeLine("* No convergence: the search is stopped");
          return RootOutcome::NoConvergence;
        }
      }
      continue;
    }
    // A root of multiplicity mult + 1 at degree d, taken out of the
    // polynomial before its derivatives.
    for (int k = d + mult; k >= d; --k) storeRoot(target, k, x, io);
    if (mult > 0) c = saved;
    deflate(c, x, mult + 1);
    // The next start: off the real axis, mirrored, and moved from a multiple root.
    if (std::fabs(x.im) <= std::ldexp(0.01L, scale))
      x.im = std::ldexp(0.1L, scale);
    else
      x.im = -x.im;
    if (mult > 0) x.re -= std::ldexp(0.01L, scale);
    mult = 0;
    iter = 0;
  }
  io.writeLine("");
  if (!problem.isGlobal) rootsToW(target, problem.shift, problem.phases);
  return RootOutcome::Found;
}

RootProblem recordProblem(const Polynomial& record, int phases, bool isDenominator) {
  RootProblem problem;
  problem.coefficients = std::span<const StoredReal>(record.coef);
  problem.degree = record.degree;
  problem.shift = record.shift;
  problem.phases = phases;
  problem.isDenominator = isDenominator;
  return problem;
}

RootProblem currentNumeratorProblem(const PolynomialStore& store, int phases) {
  RootProblem problem;
  problem.coefficients = std::span<const StoredReal>(store.currentNumerator);
  problem.degree = store.currentNumeratorDegree;
  problem.phases = phases;
  problem.isGlobal = true;
  return problem;
}

void rootsToW(RootSet& target, int shift, int phases) {
  const int nz = target.count;
  RootSet result;
  int n = 0;
  for (int i = 1; i <= shift && n < maxRoots; ++i) result.root[static_cast<std::size_t>(++n)] = Complex{0, 0};
  const Real pi = std::numbers::pi_v<Real>;
  const Real inverse = Real{1} / phases;
  for (int i = 1; i <= nz; ++i) {
    const Real a = target.root[static_cast<std::size_t>(i)].re;
    const Real b = target.root[static_cast<std::size_t>(i)].im;
    Real theta;
    if (a == 0) {
      theta = b < 0 ? -pi / 2 : pi / 2;
    } else {
      theta = std::atan(b / a);
      if (a < 0) theta += b > 0 ? pi : -pi;
    }
    // A modulus too small to square is taken as 0 (no logarithm of 0).
    const Real modulus = std::sqrt(a * a + b * b);
    const Real rho = modulus == 0 ? Real{0} : std::exp(inverse * std::log(modulus));
    for (int q = 1; q <= phases && n < maxRoots; ++q) {
      const Real phi = (theta + 2 * (q - 1) * pi) / phases;
      result.root[static_cast<std::size_t>(++n)] = Complex{rho * std::cos(phi), rho * std::sin(phi)};
    }
  }
  result.count = n;
  target = result;
}

std::vector<std::string> rootLines(const RootSet& set, const std::string& label, int phases, Real errorTolerance) {
  std::vector<std::string> lines;
  lines.push_back(label + " roots in the z^(1/" + intText(phases) + ") domain:");
  for (int i = 1; i <= set.count; ++i) {
    const Complex r = set.root[static_cast<std::size_t>(i)];
    std::string line = "z(" + intText(i) + "):" + realText(r.re, 15, -1);
    if (std::fabs(r.im) > errorTolerance) line += " " + realText(r.im, 15, -1) + "j";
    lines.push_back(line);
  }
  return lines;
}

