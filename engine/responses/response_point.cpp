/*
 * Evaluates a network function at points of the unit circle and estimates how far rounding can
 * have spoiled each value. The noise bounds of numerator and denominator are worked out once per
 * function and then compared at each point with the size of the evaluated sums. Where the ratio is
 * too large, a solve of the circuit replaces the coefficients' result, if one is available and
 * succeeds. Both paths end in the same scaling, hold and zero guard. The gain helpers then decide
 * which remaining errors are worth reporting on a curve.
 */
#include "engine/responses/response_point.h"

#include <cmath>
#include <limits>

#include "engine/analysis/interpolation.h"
#include "engine/responses/frequency.h"

namespace {

// Horner's rule, and sum |a_k| |x|^k beside it.
struct Sum {
  Complex value;
  Real magnitudes = 0;
};
Sum evaluate(std::span<const StoredReal> coef, int degree, Complex x) {
  Sum s;
  const Real size = std::hypot(x.re, x.im);
  for (int k = degree; k >= 0; --k) {
    const Complex product = complexMultiply(s.value, x);
    const Real c = coef[static_cast<std::size_t>(k)];
    s.value = {product.re + c, product.im};
    s.magnitudes = s.magnitudes * size + std::fabs(c);
  }
  return s;
}

// The unit of the stored coefficients' rounding.
constexpr Real storedUnit = std::numeric_limits<StoredReal>::epsilon() / 2;

Real relativeError(Real noise, Complex value) {
  const Real size = std::hypot(value.re, value.im);
  // Tested before the division, so a noiseless zero has no error, while a noisy zero gets an
  // infinite one and so asks for a direct solve.
  if (noise == 0) return 0;
  return size > 0 ? noise / size : std::numeric_limits<Real>::infinity();
}

}  // namespace

CoefficientNoise coefficientNoise(std::span<const StoredReal> coef, int degree, int powersPerZ, Real radius) {
  // Samples of size S on the circle give every scaled coefficient c_i R^i
  // an error of about u S; the coefficient of z^i carries it divided by R^i.
  Real magnitudes = 0, squares = 0, amplification = 0;
  const int step = powersPerZ < 1 ? 1 : powersPerZ;
  Real power = 1;
  for (int j = 0; j <= degree; ++j) {
    // The radius goes up once per power of z, not per coefficient: with step 2 and degree 5, the
    // pairs j = 0,1, 2,3 and 4,5 are scaled by 1, R and R^2, and the loop below sums 1 + 1/R +
    // 1/R^2.
    if (j > 0 && j % step == 0) power *= radius;
    const Real c = std::fabs(Real{coef[static_cast<std::size_t>(j)]});
    const Real scaled = c * power;
    magnitudes += c;
    squares += scaled * scaled;
  }
  Real inverse = 1;
  for (int i = 0; i <= degree / step; ++i) {
    amplification += inverse;
    inverse /= radius;
  }
  return {storedUnit * (magnitudes + std::sqrt(squares) * amplification)};
}

// The result points into circuit and store, which must outlive it; its noise bounds are fixed
// here, so build it anew after the store changes.
ResponseFunction currentFunction(const Circuit& circuit, const PolynomialStore& store, DirectPoint* direct) {
  ResponseFunction f;
  f.numerator = store.currentNumerator;
  f.numeratorDegree = store.currentNumeratorDegree;
  f.denominator = &store.denominator;
  f.phases = circuit.phaseCount;
  f.radius = store.analysisRadius;
  f.circuit = &circuit;
  f.store = &store;
  f.choice = store.currentChoice;
  f.direct = direct;
  return withNoise(f);
}

// The solves' noise in the records the chosen function adds up.
Real solveNoise(const Circuit& circuit, const PolynomialStore& store, const NumeratorChoice& choice) {
  const int P = circuit.phaseCount;
  if (P != store.phases || choice.outputNode < 0 || choice.outputNode > maxSlots) return 0;
  const SlotMap& map = choice.adjoint ? circuit.RowMap : circuit.ColumnMap;
  const int inputs = choice.partial ? 1 : P;
  Real noise = 0;
  // A partial choice runs this loop once, for its own output phase; otherwise every output phase
  // adds the noise of its P input records.
  for (int q = choice.partial ? choice.outputPhase : 1; q <= (choice.partial ? choice.outputPhase : P); ++q) {
    if (q < 1 || q > P) continue;
    const int idx = map[static_cast<std::size_t>(q)][static_cast<std::size_t>(choice.outputNode)];
    if (idx == 0 || idx > store.equations) continue;
    // Adjoint noise is scaled by 2^exponent of its equation, so exponent 3 counts it eight times.
    noise += inputs * (choice.adjoint ? store.adjointNoise * std::ldexp(Real{1}, store.equationExponent[static_cast<std::size_t>(idx)])
                                      : store.normalNoise);
  }
  return noise;
}

ResponseFunction withNoise(ResponseFunction f) {
  const int n = f.phases < 1 ? 1 : f.phases;
  f.numeratorNoise = coefficientNoise(f.numerator, f.numeratorDegree, n, f.radius).bound;
  if (f.circuit != nullptr && f.store != nullptr) {
    // The larger of the two bounds is taken, not their sum.
    f.numeratorNoise = std::fmax(f.numeratorNoise, solveNoise(*f.circuit, *f.store, f.choice));
    if (f.store->interpolationError > interpolationTolerance) f.knownError = f.store->interpolationError;
  }
  f.denominatorNoise = f.denominator == nullptr ? 0 : coefficientNoise(f.denominator->coef, f.denominator->degree, 1, f.radius).bound;
  return f;
}

Real flaggedError(Real error, Real gainDb, Real peakDb) {
  if (error <= responseTolerance) return 0;
  // With a peak of 0 dB, an error at -130 dB is dropped and one at -110 dB is kept.
  if (gainDb < peakDb - zeroDepth) return 0;
  return error;
}

Real peakGain(std::span<const StoredReal> gains, int last) {
  // With no gains the result stays minus infinity, and flaggedError then treats no finite gain as
  // a zero.
  Real peak = -std::numeric_limits<Real>::infinity();
  for (int i = 0; i <= last && i < static_cast<int>(gains.size()); ++i)
    peak = std::fmax(peak, Real{gains[static_cast<std::size_t>(i)]});
  return peak;
}

Complex responseOf(Complex N, Complex D, int n, bool sampleAndHold, Real holdAngle) {
  Complex T = guardedDivide(N, D);
  T = {T.re / n, T.im / n};
  if (sampleAndHold) T = complexMultiply(T, HoldFactor(holdAngle));
  // A purely imaginary T also gets a tiny real part: T = j becomes 1e-11 + j, and an exact zero
  // becomes 1e-22 + 1e-11j.
  if (T.re == 0) {
    if (T.im == 0) T.im = 1e-11L;
    T.re = 1e-11L * T.im;
  }
  return T;
}

// Steps: the point; N and D from the coefficients with the size of their
// rounding; where that is too large for the value, a solve of the circuit
// at the point (its ratios are the function itself); the response value.
ResponsePointValue responseAt(const ResponseFunction& f, Real theta, bool sampleAndHold, Real holdAngle) {
  ResponsePointValue v;
  const int n = f.phases < 1 ? 1 : f.phases;
  // Dividing the angle by n keeps w^n = z: for n = 2 and theta = pi, w is j and z is -1.
  v.w = {std::cos(theta / n), std::sin(theta / n)};
  v.z = {std::cos(theta), std::sin(theta)};
  const Sum N = evaluate(f.numerator, f.numeratorDegree, v.w);
  const Polynomial& d = *f.denominator;
  const Sum D = evaluate(d.coef, d.degree, v.z);
  v.N = N.value;
  v.D = D.value;
  // A negative bound means withNoise was not applied; the bound is then recomputed at each call,
  // without the solves' noise.
  const Real noiseN =
      f.numeratorNoise >= 0 ? f.numeratorNoise : coefficientNoise(f.numerator, f.numeratorDegree, n, f.radius).bound;
  const Real noiseD = f.denominatorNoise >= 0 ? f.denominatorNoise : coefficientNoise(d.coef, d.degree, 1, f.radius).bound;
  // A zero numerator is exact: only the denominator's error counts then.
  const bool zeroNumerator = f.numeratorDegree <= 0 && f.numerator.size() > 0 && f.numerator[0] == 0;
  v.error = std::fmax((zeroNumerator ? 0 : relativeError(noiseN, v.N)) + relativeError(noiseD, v.D), f.knownError);
  // The negated comparison also sends a NaN error to the solve, which runs last, once all its
  // pointers are known to be set.
  if (!(v.error <= directSolveTolerance) && f.direct != nullptr && f.circuit != nullptr && f.store != nullptr &&
      solveDirectAt(*f.direct, *f.circuit, *f.store, v.w, theta, f.functionOnly ? &f.choice : nullptr)) {
    const Complex ratio = directFunctionRatio(*f.direct, f.choice);
    v.D = f.direct->denominator;
    // N is rebuilt from the ratio so that N / D still equals the function; T uses the ratio itself
    // and avoids a second division.
    v.N = complexMultiply(ratio, v.D);
    v.direct = true;
    v.error = 0;
    v.T = responseOf(ratio, {1, 0}, n, sampleAndHold, holdAngle);
    return v;
  }
  v.T = responseOf(v.N, v.D, n, sampleAndHold, holdAngle);
  return v;
}
