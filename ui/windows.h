#pragma once
// The window ring: opening, raising, lowering, closing, moving and
// stretching frames, with the screen under overlapping frames saved in
// banded images. Every operation checks the heap budget first and beeps,
// changing nothing, when the images it needs do not fit.
#include <cstdint>
#include <memory>

#include "ui/object.h"


inline constexpr int BandHeight = 60;
inline constexpr std::int32_t MemoryReserve = 2000;

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};
inline ScreenRect FrameRect(const UiObject* f) { return {f->x, f->y, f->width, f->height}; }

// Bytes a banded image of the rectangle (corners inclusive) takes.
std::int32_t ImageBytes(int x1, int y1, int x2, int y2);
void ReadImage(BandedImage& image, const ScreenRect& r);
void PutImage(const BandedImage& image, int x, int y);

bool RectsOverlap(const ScreenRect& a, const ScreenRect& b);
void ClampToScreen(int& x, int& y, int& w, int& h, int minW, int minH);

