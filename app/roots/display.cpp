/*
 * Converts between the complex plane of the roots and canvas pixels, and derives from that the
 * marks, figures, nearest root and view changes of the plot. rootsScales comes first: it turns a
 * view into linear factors and offsets, which the marker, pointer and rubber-band functions then
 * take as an argument. markerPosition goes from value to pixel, pointAt back again. The functions
 * keep no state between calls, so band and pointer positions must be read with the scales they
 * were drawn with. Root sets are indexed from 1, and loops over them also stop at maxRoots.
 */
#include "app/roots/display.h"

#include "app/core/app.h"
#include "app/core/session.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

// False for a NaN as well, so a NaN limit is refused like one that is too large.
bool within(Real v, Real limit) { return std::fabs(v) <= limit; }

// A factor that passes stays finite and non-zero once narrowed to a float, so dividing by kx or ky
// of a usable view is defined.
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
  // The limits are tested before rounding, so only a value between lo and hi reaches the integer
  // conversion.
  if (p <= lo) return lo;
  if (p >= hi) return hi;
  const long rounded = roundToPixel(p);
  return static_cast<int>(rounded < lo ? lo : rounded > hi ? hi : rounded);
}

}  // namespace

// Works in Real but derives each later value from the factor already narrowed to float, so that
// offsets match the factors kept. For minima of -2, height 4, aspect 1 and a canvas 429 high,
// plotBottom is 418, ky = 400 / -4 = -100, cy = 418 - 200 = 218, kx = 100 and cx = 240. The scale
// fields are filled in only after the last check, so a refused view keeps its zero factors.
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
  // A height too small beside imagMinimum is lost in the addition above and leaves a span of 0.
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

std::vector<RootMark> rootMarks(const RootsScales& scales, const RootSet& roots) {
  std::vector<RootMark> marks;
  if (!scales.usable) return marks;
  // Inside or outside is decided in plot units, not pixels: a root just past the edge may round to
  // the border pixel and must still count as pinned.
  const Complex low = pointAt(scales, plotLeft, scales.plotBottom), high = pointAt(scales, scales.plotRight, plotTop);
  for (int i = 1; i <= roots.count && i <= maxRoots; ++i) {
    const Complex& r = roots.root[static_cast<std::size_t>(i)];
    RootMark mark;
    mark.at = markerPosition(scales, r);
    mark.dx = r.re < low.re ? -1 : r.re > high.re ? 1 : 0;
    mark.dy = r.im < low.im ? 1 : r.im > high.im ? -1 : 0;
    mark.inside = mark.dx == 0 && mark.dy == 0;
    bool merged = false;
    // A root inside the view and a pinned one on the same pixel stay separate marks. A merged mark
    // keeps the dx and dy of its first root.
    for (RootMark& m : marks)
      if (m.at == mark.at && m.inside == mark.inside) {
        ++m.count;
        merged = true;
        break;
      }
    if (!merged) marks.push_back(mark);
  }
  return marks;
}

namespace {
// Uses the polar form: the magnitude is raised to n and the angle multiplied by n. For w = i and n
// = 2 the angle becomes 180 degrees, giving -1.
Complex powerOf(const Complex& w, int n) {
  const Real r = std::pow(std::hypot(w.re, w.im), n), a = std::atan2(w.im, w.re) * n;
  return {r * std::cos(a), r * std::sin(a)};
}
}  // namespace

RootSet rootsInZ(const RootSet& roots, int phases) {
  RootSet z;
  const int n = std::max(phases, 1);
  for (int i = 1; i <= roots.count && i <= maxRoots; ++i) {
    const Complex p = powerOf(roots.root[static_cast<std::size_t>(i)], n);
    bool known = false;
    for (int k = 1; k <= z.count && !known; ++k) {
      const Complex& q = z.root[static_cast<std::size_t>(k)];
      // The tolerance is relative above magnitude 1 and an absolute 1E-6 below it, so points near
      // 0 still merge.
      known = std::hypot(p.re - q.re, p.im - q.im) <= 1e-6L * std::max<Real>(1, std::hypot(p.re, p.im));
    }
    if (!known) z.root[static_cast<std::size_t>(++z.count)] = p;
  }
  return z;
}

// Inverts z = e^(s/fs): Re s is ln|z| * fs and Im s is the angle of z * fs. Magnitude and angle
// describe the root as given, while frequency and q come from z, so a w root is first raised to
// the power of phases.
RootFigures rootFigures(const Complex& root, int phases, Real samplingFrequency, bool hertz, bool zPlane) {
  constexpr Real pi = 3.14159265358979323846264338327950288L;
  RootFigures f;
  f.magnitude = std::hypot(root.re, root.im);
  f.angle = std::atan2(root.im, root.re) * 180 / pi;
  // The logarithm of 0 has no finite value, so such a root keeps hasFrequency false.
  if (f.magnitude == 0 || !std::isfinite(f.magnitude)) return f;
  const Complex z = zPlane ? root : powerOf(root, std::max(phases, 1));
  const Real sr = std::log(std::hypot(z.re, z.im)) * samplingFrequency;
  const Real si = std::atan2(z.im, z.re) * samplingFrequency;
  const Real omega = std::hypot(sr, si);
  f.hasFrequency = std::isfinite(omega);
  // A root at z = 1 to within the arithmetic: s = 0, whose digits are noise.
  if (!(omega > 1e-9L * std::fabs(samplingFrequency))) {
    f.q = std::numeric_limits<Real>::quiet_NaN();
    return f;
  }
  f.frequency = hertz ? omega / (2 * pi) : omega;
  // With Re s = -1 and |s| = 2, q is 2 / 2 = 1. Without decay (Re s of 0 or more) the quotient
  // would be undefined or negative, hence infinity.
  f.q = sr < 0 ? omega / (-2 * sr) : std::numeric_limits<Real>::infinity();
  return f;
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
      // The sum is at least as large as either part, so skipping here loses no nearer root.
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
    // The minimum moves by half the old height as the height doubles: -2 with height 4 becomes -4
    // with height 8, still centred on 0.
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
  // Rows grow downwards, so the lower row y1 gives the imaginary minimum. Both y0 - y1 and ky are
  // negative, which makes the height positive: rows 118 to 218 at ky = -100 give 1.
  return {(x0 - static_cast<Real>(scales.cx)) / scales.kx, (y1 - static_cast<Real>(scales.cy)) / scales.ky,
          (y0 - y1) / static_cast<Real>(scales.ky)};
}

int bandRight(const RootsScales& scales, int x0, int y0, int y1) {
  if (scales.ky == 0) return x0;
  Real width = (y0 - y1) * static_cast<Real>(scales.kx) / scales.ky;
  // Limited before the conversion to int, since a large ratio of kx to ky could give a width no
  // int holds.
  if (width > 30000) width = 30000;
  if (width < -30000) width = -30000;
  return x0 + static_cast<int>(roundToPixel(width));
}
