#include "app/roots/display.h"
#include "app/core/session.h"

#include <cmath>

namespace {

constexpr int plotLeft = 40;
constexpr int plotTop = 18;
// Limits and factors beyond this are refused: far inside the float range,
// so that no product of two of them overflows.
constexpr Real largest = 1e30;
constexpr Real smallestFactor = 1e-30;
// Offsets beyond this no longer place a pixel to within one in a float:
// such a view (a tiny height far from 0) would be drawn wrongly.
constexpr Real largestOffset = 1e7;

bool within(Real v, Real limit) { return std::fabs(v) <= limit; }

bool usableFactor(Real k) { return std::fabs(k) >= smallestFactor && std::fabs(k) <= largest; }

// v * k + c limited to lo..hi, then the nearest integer. A v so large that
// |v * k| exceeds |c| by more than a million pixels is beyond either limit
// and is never multiplied out.
int axisPixel(Real v, float k, float c, int lo, int hi) {
  const Real kk = k, cc = c;
  Real p = cc;
  if (kk != 0) {
    const Real reach = (std::fabs(cc) + 1e6) / std::fabs(kk);
    if (std::fabs(v) > reach)
      p = (v > 0) == (kk > 0) ? hi : lo;
    else
      p = v * kk + cc;
  }
  if (p <= lo) return lo;
  if (p >= hi) return hi;
  const long rounded = roundToPixel(p);
  return static_cast<int>(rounded < lo ? lo : rounded > hi ? hi : rounded);
}

}  // namespace

RootsScales rootsScales(const RootsView& view, int canvasWidth, int canvasHeight, Real aspect) {
  RootsScales s;
  s.plotRight = canvasWidth - 2;
  s.plotBottom = canvasHeight - 11;
  if (!within(view.realMinimum, largest) || !within(view.imagMinimum, largest) || !within(view.height, largest))
    return s;
  // A negative height would turn the plot upside down.
  if (!(view.height > 0)) return s;
  if (!(aspect >= smallestFactor && aspect <= largest)) return s;
  const Real top = view.imagMinimum + view.height;
  const Real span = view.imagMinimum - top;
  if (span == 0) return s;
  const Real ky = (s.plotBottom - plotTop) / span;
  if (!usableFactor(ky)) return s;
  const float fky = static_cast<float>(ky);
  const Real cy = s.plotBottom - view.imagMinimum * fky;
  const Real kx = -static_cast<Real>(fky) * aspect;
  if (!within(cy, largestOffset) || !usableFactor(kx)) return s;
  const float fkx = static_cast<float>(kx);
  const Real cx = plotLeft - view.realMinimum * fkx;
  if (!within(cx, largestOffset)) return s;
  s.ky = fky;
  s.cy = static_cast<float>(cy);
  s.kx = fkx;
  s.cx = static_cast<float>(cx);
  s.rightEdge = (s.plotRight - static_cast<Real>(s.cx)) / s.kx;
  s.usable = true;
  return s;
}

PixelPosition markerPosition(const RootsScales& scales, const Complex& root) {
  return {axisPixel(root.re, scales.kx, scales.cx, plotLeft, scales.plotRight),
          axisPixel(root.im, scales.ky, scales.cy, plotTop, scales.plotBottom)};
}

Complex pointAt(const RootsScales& scales, int x, int y) {
  if (scales.kx == 0 || scales.ky == 0) return {};
  return {(x - static_cast<Real>(scales.cx)) / scales.kx, (y - static_cast<Real>(scales.cy)) / scales.ky};
}

NearestRootChoice NearestRoot(const Complex& point, const RootSet& poles, bool polesKnown, const RootSet& zeros,
                              bool zerosKnown) {
  NearestRootChoice choice;
  Real best = 1e38;
  auto search = [&](const RootSet& set, bool isPole) {
    for (int i = 1; i <= set.count && i <= maxRoots; ++i) {
      const Complex& r = set.root[static_cast<std::size_t>(i)];
      // Each part alone decides a far root, so the sum never overflows.
      const Real dre = std::fabs(point.re - r.re), dim = std::fabs(point.im - r.im);
      if (dre >= best || dim >= best) continue;
      const Real distance = dre + dim;
      if (distance < best) {
        best = distance;
        choice = {i, isPole, r};
      }
    }
  };
  if (polesKnown) search(poles, true);
  if (zerosKnown) search(zeros, false);
  return choice;
}

RootsView viewAfterKey(const RootsView& view, ViewKey key) {
  if (!within(view.realMinimum, largest) || !within(view.imagMinimum, largest) || !within(view.height, largest))
    return view;
  RootsView v = view;
  const Real h = view.height;
  switch (key) {
    case ViewKey::Up: v.imagMinimum += h / 4; break;
    case ViewKey::Down: v.imagMinimum -= h / 4; break;
    case ViewKey::Right: v.realMinimum += h / 4; break;
    case ViewKey::Left: v.realMinimum -= h / 4; break;
    case ViewKey::ZoomOut:
      v.imagMinimum -= h / 2;
      v.realMinimum -= h / 2;
      v.height = 2 * h;
      break;
    case ViewKey::ZoomIn:
      v.imagMinimum += h / 4;
      v.realMinimum += h / 4;
      v.height = h / 2;
      break;
  }
  return v;
}

RootsView viewOfBand(const RootsScales& scales, int x0, int y0, int y1) {
  // Zero factors give a zero height, which no paint accepts.
  if (scales.kx == 0 || scales.ky == 0) return {0, 0, 0};
  return {(x0 - static_cast<Real>(scales.cx)) / scales.kx, (y1 - static_cast<Real>(scales.cy)) / scales.ky,
          (y0 - y1) / static_cast<Real>(scales.ky)};
}

int bandRight(const RootsScales& scales, int x0, int y0, int y1) {
  if (scales.ky == 0) return x0;
  Real width = (y0 - y1) * static_cast<Real>(scales.kx) / scales.ky;
  if (width > 30000) width = 30000;
  if (width < -30000) width = -30000;
  return x0 + static_cast<int>(roundToPixel(width));
}
