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

}  // namespace

RootOutcome findRootsOf(const RootProblem& problem, const RootParameters& parameters, RootSet& target,
                        const ComputationIo& io) {
  // 1. Load the coefficients.
  WorkPolynomial c;
  int d = problem.degree;
  if (d < 0) d = 0;
  if (d > currentNumeratorSize - 1) d = currentNumeratorSize - 1;
  if (static_cast<std::size_t>(d) >= problem.coefficients.size()) d = static_cast<int>(problem.coefficients.size()) - 1;
  // An exact zero at the top (a numerator kept with "Minimum non zero value"
  // at 0) is no power of the polynomial: dividing by it would fault.
  while (d > 0 && problem.coefficients[static_cast<std::size_t>(d)] == 0) --d;
  c.degree = d;
  for (int i = 0; i <= d; ++i) c.re[static_cast<std::size_t>(i)] = problem.coefficients[static_cast<std::size_t>(i)];
  target.count = d < 0 ? 0 : d;

  // 2. Nothing to iterate: only the factor w^shift may give roots.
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

  // 3. Make it monic, in increasing order (the leading one last).
  if (!problem.isDenominator) {
    for (int i = 0; i <= d; ++i) {
      c.re[static_cast<std::size_t>(i)] =
          static_cast<StoredReal>(Real{c.re[static_cast<std::size_t>(i)]} / Real{c.re[static_cast<std::size_t>(d)]});
    }
  }

  // 4.
  Real tolE = parameters.errorTolerance;
  const Real tolM = parameters.magnitudeTolerance;
  Complex x = parameters.start;
  int mult = 0;
  int iter = 0;
  WorkPolynomial saved;

  // Overflows and invalid operations are judged below instead of trapping:
  // a step that leaves the arithmetic's range counts as failed.
  FpTrapsMasked judged;
  int growths = 0;

  // 5.
  io.writeText("Computing...");

  // 6. Roots at zero.
  while (c.degree > 1 && c.re[0] == 0) {
    storeRoot(target, c.degree, Complex{0, 0}, io);
    c.dropLowest();
  }

  // 7.
  while (true) {
    if (io.keyIsWaiting()) {
      io.writeLine("\r\n* Interrupted");
      return RootOutcome::Interrupted;
    }
    d = c.degree;
    if (d == 1) {
      const Complex c0 = c.at(0), c1 = c.at(1);
      const Real q = -(c1.re * c1.re + c1.im * c1.im);
      x = {(c0.re * c1.re + c0.im * c1.im) / q, (c0.im * c1.re - c0.re * c1.im) / q};
      for (int k = d + mult; k >= d; --k) storeRoot(target, k, x, io);
      break;
    }
    // 7.3 Horner: p = P(x), p' = P'(x).
    Complex p = c.at(d), pd = c.at(d);
    for (int i = d - 1; i >= 0; --i) {
      p = add(complexMultiply(p, x), c.at(i));
      if (i > 0) pd = add(complexMultiply(pd, x), p);
    }
    // 7.5 Both small: a multiple root is near; go on with the derivative.
    const Real Mp = std::fabs(pd.re) + std::fabs(pd.im);
    const Real M = std::fabs(p.re) + std::fabs(p.im);
    const bool evaluated = finite(p) && finite(pd);
    if (evaluated && Mp < tolM && M < tolM) {
      if (mult == 0) saved = c;
      for (int i = 1; i <= d; ++i) {
        const Complex ci = c.at(i);
        c.set(i - 1, Complex{i * ci.re / d, i * ci.im / d});
      }
      c.degree = d - 1;
      ++mult;
      io.writeText("+");
      continue;
    }
    // 7.4 and 7.6 The Newton step.
    Complex delta;
    bool stepTaken = evaluated;
    const Real g = pd.re * pd.re + pd.im * pd.im;
    if (!evaluated) {
      // Too far out for the arithmetic: back to the unit circle, or nearer
      // the origin when even that is too far.
      const Real reach = std::fmax(std::fabs(x.re), std::fabs(x.im));
      const Real scale = reach > 1 ? 1 / reach : Real{0.5};
      x = std::isfinite(reach) ? Complex{x.re * scale, x.im * scale} : Complex{0.6L, 0.8L};
    } else if (pd.re == 0 || pd.im == 0) {
      if (g == 0) {
        stepTaken = false;
      } else {
        delta = {(p.re * pd.re + p.im * pd.im) / g, (p.im * pd.re - p.re * pd.im) / g};
      }
    } else {
      const Real h = pd.re / pd.im + pd.im / pd.re;
      delta = {(p.re / pd.im + p.im / pd.re) / h, (p.im / pd.im - p.re / pd.re) / h};
    }
    Real e = 0;
    if (stepTaken && !finite(delta)) stepTaken = false;
    if (!evaluated) {
      e = std::fabs(x.re) + std::fabs(x.im);
    } else if (stepTaken) {
      x = {x.re - delta.re, x.im - delta.im};
      e = std::fabs(delta.re) + std::fabs(delta.im);
    } else {
      // A flat point off any root: move a little and count a failed step.
      x = {x.re + tolM, x.im + tolM};
      e = 2 * std::fabs(tolM);
    }
    if (!(stepTaken && e < tolE)) {
      // 7.7
      if (++iter > stepsBeforeReport) {
        tolE *= toleranceGrowth;
        reportConvergence(mult, e, M, Mp, tolM, x, tolE, io);
        iter = 0;
        if (++growths >= mostToleranceGrowths) {
          io.writeLine("* No convergence: the search is stopped");
          return RootOutcome::NoConvergence;
        }
      }
      continue;
    }
    // 8. A root of multiplicity mult + 1 at degree d.
    for (int k = d + mult; k >= d; --k) storeRoot(target, k, x, io);
    if (mult > 0) {
      c = saved;
      d = c.degree;
    }
    for (int times = 0; times <= mult; ++times) {
      for (int k = c.degree - 1; k >= 1; --k) c.set(k, add(c.at(k), complexMultiply(x, c.at(k + 1))));
      c.dropLowest();
    }
    if (std::fabs(x.im) <= 0.01L)
      x.im = 0.1L;
    else
      x.im = -x.im;
    if (mult > 0) x.re -= 0.01L;
    mult = 0;
    iter = 0;
  }
  // 9.
  io.writeLine("");
  // 10.
  if (!problem.isGlobal) rootsToW(target, problem.shift, problem.phases);
  return RootOutcome::Found;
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

