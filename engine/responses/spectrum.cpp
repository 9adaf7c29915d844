#include "engine/responses/spectrum.h"

#include <algorithm>
#include <cmath>

#include "engine/text/numtext.h"
#include "engine/responses/frequency.h"
#include "engine/responses/response_point.h"

namespace {

// The nearest integer to f / F, halves as the build rounds them, held far
// beyond any range that could be listed so that the quotient and the
// conversion stay defined.
long nearestMultiple(Real f, StoredReal F) {
  constexpr Real far = 1e9L;
  const Real magnitude = std::fabs(static_cast<Real>(F));
  Real x = 0;
  if (magnitude < 1 && std::fabs(f) > magnitude * far) {
    x = (f > 0) == (F > 0) ? far : -far;
  } else {
    x = std::clamp<Real>(f / F, -far, far);
  }
  return roundToPixel(x);
}

// The numerator of image i at the point: the sum over the chosen output
// phases q of the output node's records, each turned by e^(-j 2 pi i (q - 1) / n).
Complex imageNumerator(const SpectrumSettings& settings, long i, const EvaluationPoint& at) {
  const Circuit& c = *settings.circuit;
  const PolynomialStore& store = *settings.store;
  const int n = c.phaseCount;
  const int node = settings.outputNode;
  StoredReal sumRe = 0, sumIm = 0;
  for (int q = store.firstOutputPhase; q <= store.lastOutputPhase; ++q) {
    const Real phi = -twoPi * static_cast<Real>(i) * (q - 1) / n;
    Real qRe = 0, qIm = 0;
    const int r =
        node >= 0 && node <= maxSlots ? c.ColumnMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(node)] : 0;
    if (r != 0 && r <= store.equations) {
      for (int p = store.firstInputPhase; p <= store.lastInputPhase; ++p) {
        const Complex v = EvaluateRecord(store.normal(r, p), at);
        qRe += v.re;
        qIm += v.im;
      }
    }
    const Complex rotated = complexMultiply({qRe, qIm}, {std::cos(phi), std::sin(phi)});
    sumRe = static_cast<StoredReal>(sumRe + rotated.re);
    sumIm = static_cast<StoredReal>(sumIm + rotated.im);
  }
  return {sumRe, sumIm};
}

// The same from a solve of the circuit at the point: N / D of each record.
Complex imageRatio(const SpectrumSettings& settings, long i, const DirectPoint& direct) {
  const Circuit& c = *settings.circuit;
  const PolynomialStore& store = *settings.store;
  const int n = c.phaseCount;
  const int node = settings.outputNode;
  Complex sum{0, 0};
  for (int q = store.firstOutputPhase; q <= store.lastOutputPhase; ++q) {
    const Real phi = -twoPi * static_cast<Real>(i) * (q - 1) / n;
    const int r =
        node >= 0 && node <= maxSlots ? c.ColumnMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(node)] : 0;
    if (r == 0 || r > store.equations) continue;
    Complex qSum{0, 0};
    for (int p = store.firstInputPhase; p <= store.lastInputPhase; ++p) {
      const Complex v = directRatio(direct, false, r, p);
      qSum = {qSum.re + v.re, qSum.im + v.im};
    }
    const Complex rotated = complexMultiply(qSum, {std::cos(phi), std::sin(phi)});
    sum = {sum.re + rotated.re, sum.im + rotated.im};
  }
  return sum;
}

}  // namespace

// Steps: the multiples i of F whose images i F - fin or i F + fin may fall
// in the frequency range (the lowest maxImageIndices of a wider range); for
// every image inside it, the response at the input frequency seen from the
// chosen output phases, corrected by the hold at the image's own frequency.
std::vector<SpectrumComponent> spectrumComponents(const SpectrumSettings& settings) {
  std::vector<SpectrumComponent> components;
  PolynomialStore& store = *settings.store;
  const int n = settings.circuit->phaseCount;
  const StoredReal fin = settings.inputFrequency;
  const StoredReal fs = static_cast<StoredReal>(settings.samplingFrequency);
  // A sampling frequency near the largest reals has no images to show.
  if (!(std::fabs(settings.samplingFrequency) < 1e300L)) return components;
  const StoredReal F = settings.hertz ? fs : static_cast<StoredReal>(settings.samplingFrequency * twoPi);
  const Real fmin = settings.minimumFrequency, fmax = settings.maximumFrequency;
  const long first = std::min(nearestMultiple(fmin + fin, F), nearestMultiple(fmin - fin, F));
  const long last = std::min(std::max(nearestMultiple(fmax + fin, F), nearestMultiple(fmax - fin, F)),
                             first + maxImageIndices - 1);
  DirectPoint direct;
  const ResponseFunction function = currentFunction(*settings.circuit, store, nullptr);
  for (long i = first; i <= last; ++i) {
    for (int s = -1; s <= 1; s += 2) {
      const StoredReal fc = static_cast<StoredReal>(i) * F + s * fin;
      if (!(fmin <= fc && fc <= fmax)) continue;
      Real theta = s * fin / fs;
      if (settings.hertz) theta *= twoPi;
      const EvaluationPoint at{{std::cos(theta), std::sin(theta)}, {std::cos(theta / n), std::sin(theta / n)}};
      const Complex N = imageNumerator(settings, i, at);
      const Complex D = EvaluateRecord(store.denominator, at);
      Real x = fc / fs / n;
      if (settings.hertz) x *= twoPi;
      // The image's numerator is the current one's records turned: its
      // rounding is theirs.
      Real error = 0;
      if (N.re != 0 || N.im != 0) error += function.numeratorNoise / std::hypot(N.re, N.im);
      error += function.denominatorNoise / std::hypot(D.re, D.im);
      error = std::fmax(error, function.knownError);
      Complex T;
      if (!(error <= directSolveTolerance) && solveDirectAt(direct, *settings.circuit, store, at.w, theta)) {
        T = responseOf(imageRatio(settings, i, direct), {1, 0}, n, settings.sampleAndHold, x);
        error = 0;
      } else {
        T = responseOf(N, D, n, settings.sampleAndHold, x);
      }
      const GainPhase gp = ToGainPhase(T.re, T.im);
      components.push_back({static_cast<int>(i), s, fc, gp.gain, gp.phase, error});
    }
  }
  return components;
}

std::string spectrumHeading(const std::string& label, StoredReal inputFrequency, bool hertz) {
  return "Output spectrum for " + label + "\r\nInput frequency:" + realText(inputFrequency, 15, 9) + " " +
         unitText(hertz);
}

std::string spectrumLine(const SpectrumComponent& component, bool hertz) {
  return "f(" + intText(component.i) + "," + realText(component.s, 2, 0) + "):" + realText(component.frequency, 9, 4) +
         " " + unitText(hertz) + realText(component.gain, 10, 4) + " dB" + realText(component.phase, 10, 4) + " deg";
}
