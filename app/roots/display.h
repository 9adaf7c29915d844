#pragma once
// The poles-and-zeros plot without the toolkit: the view and its scales,
// marker positions, the nearest root, and the view changes of the keys and
// of the rubber band. The paint and event procedures (roots/actions.cpp)
// read the controls and draw; everything they compute is here.
#include "engine/analysis/complex.h"
#include "engine/build.h"
#include "engine/roots/rootfinder.h"

#include <vector>

// The w-plane region shown: "Plot real minimum", "Plot imag minimum" and
// "Plot height" (the real extent follows from the canvas and the aspect).
struct RootsView {
  Real realMinimum = -2;
  Real imagMinimum = -2;
  Real height = 4;
  bool operator==(const RootsView&) const = default;
};

// A root (re, im) lies at column re * kx + cx and row im * ky + cy. The
// factors are 32-bit floats, as the plot has always kept them.
struct RootsScales {
  int plotRight = 0;   // canvas width - 2
  int plotBottom = 0;  // canvas height - 11
  float kx = 0, cx = 0, ky = 0, cy = 0;
  Real rightEdge = 0;  // the real value at column plotRight
  // False when the view cannot be drawn: a height that is not positive, limits so far out
  // or so close together that a factor would overflow a float or be 0, or
  // offsets cx, cy beyond 1E7 pixels, where a float places no pixel right.
  bool usable = false;
};

// Scales of a view on a canvas of the given extent; aspect is the screen's
// vertical aspect factor over its horizontal one. Never divides by zero nor
// overflows: an unusable view comes back with usable false and zero factors.
RootsScales rootsScales(const RootsView& view, int canvasWidth, int canvasHeight, Real aspect);

struct PixelPosition {
  int x = 0, y = 0;
  bool operator==(const PixelPosition&) const = default;
};

// Where a root's mark goes: column and row limited to 40..plotRight and
// 18..plotBottom (a value beyond a limit takes the limit, any other the
// nearest integer), so that roots outside the view sit on its border. Safe
// for any finite root, however far out.
PixelPosition markerPosition(const RootsScales& scales, const Complex& root);

// The root marks of a set: each distinct marker position once, with how
// many roots lie there (coincident roots, or roots pinned to the same
// border pixel) and whether it lies inside the view or is pinned to its
// border (a root beyond the view).
struct RootMark {
  PixelPosition at;
  bool inside = true;
  int count = 1;
  // Where a pinned root lies: -1, 0 or +1 across and down (rows grow down).
  int dx = 0, dy = 0;
};
std::vector<RootMark> rootMarks(const RootsScales& scales, const RootSet& roots);

// The roots as points of the z plane, z = w^phases: the w roots of one z
// root fall on one point, which is kept once (within a relative 1E-6).
RootSet rootsInZ(const RootSet& roots, int phases);

// What a root tells an engineer: |w| and its angle in degrees, and, for a
// root of the z plane z = e^(s/fs) (z = w^phases in the w plane), the
// natural frequency |s| of its s-plane equivalent (in Hz, or rad/s) and its
// quality factor |s| / (-2 Re s). hasFrequency is false at z = 0; q is
// infinite for a root on or outside the unit circle; at z = 1 (to a
// billionth of fs) the frequency is 0 and q is NaN (none).
struct RootFigures {
  Real magnitude = 0, angle = 0;
  bool hasFrequency = false;
  Real frequency = 0, q = 0;
};

// The w-plane point under a canvas position (scales must be usable).
Complex pointAt(const RootsScales& scales, int x, int y);

// The computed root nearest to (re, im) by |re - re_i| + |im - im_i|: the
// poles first (when polesKnown), then the zeros, each from 1 to count; only
// a strictly smaller distance replaces the choice, so ties keep the first.
// index 0 means no root was found (both sets empty or unknown).
struct NearestRootChoice {
  int index = 0;
  bool isPole = false;
  Complex value{};
};

// The view after a key of the canvas: the arrows pan by a quarter of the
// height, ZoomIn halves the height and ZoomOut doubles it about the same
// centre. A view with a limit beyond 1E30 is returned as it is (the caller
// then finds it unchanged or unusable).
enum class ViewKey { Up, Down, Left, Right, ZoomIn, ZoomOut };
RootsView viewAfterKey(const RootsView& view, ViewKey key);

// The view of a rubber-band square from (x0, y0) to (x1, y1), x0 < x1 and
// y0 < y1, under the scales it was drawn with.
RootsView viewOfBand(const RootsScales& scales, int x0, int y0, int y1);
// The right corner of the band for a pointer at row y1: the square's width
// in plot units matches its height.
int bandRight(const RootsScales& scales, int x0, int y0, int y1);
RootFigures rootFigures(const Complex& root, int phases, Real samplingFrequency, bool hertz, bool zPlane);
NearestRootChoice NearestRoot(const Complex& point, const RootSet& poles, bool polesKnown, const RootSet& zeros,
                              bool zerosKnown);
