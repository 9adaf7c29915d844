#pragma once
// The window ring: opening, raising, lowering, closing, moving and
// stretching frames, with the screen under overlapping frames saved in
// banded images. Every operation checks the heap budget first and beeps,
// changing nothing, when the images it needs do not fit.
#include <cstdint>
#include <memory>

#include "ui/object.h"

void OpenWindow(UiObject* frame);
void CloseWindow(UiObject* frame);
void LowerTopWindow();
void PopUpMenu(UiObject* menu);
// Whether a pop-up menu is on the screen, waiting for a choice.
bool PopUpMenuShown();

inline constexpr int BandHeight = 60;
inline constexpr std::int32_t MemoryReserve = 2000;

struct ScreenRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const ScreenRect&) const = default;
};
inline ScreenRect FrameRect(const UiObject* f) { return {f->x, f->y, f->width, f->height}; }

// Bytes a banded image of the rectangle (corners inclusive) takes.
std::int32_t ImageBytes(int x1, int y1, int x2, int y2);
// Whether (largest free block - MemoryReserve) is at least the need.
bool MemoryCheck(std::int32_t need);
// A new image of the rectangle, its bytes taken from the heap budget; the
// screen is read into it when grab is set.
std::unique_ptr<BandedImage> NewImage(const ScreenRect& r, bool grab);
void ReadImage(BandedImage& image, const ScreenRect& r);
void PutImage(const BandedImage& image, int x, int y);

bool RectsOverlap(const ScreenRect& a, const ScreenRect& b);
// Whether the rectangle overlaps any open window below the frame.
bool OverlapsBelow(const UiObject* frame, const ScreenRect& r);
void ClampToScreen(int& x, int& y, int& w, int& h, int minW, int minH);
// Moves (or stretches by its corner) the top window to r, already clamped.
void RelocateTopWindow(const ScreenRect& r, bool stretching);

// 1000 Hz for 10 ms; the last window operation failed.
void Beep();
// Polls the pointer until no button is held.
void WaitButtonsUp();
// What the toolkit's waits do when a poll found nothing: pending scripted
// pointer steps first, else the platform's idle hook.
void ToolkitIdle();
// Scripted pointer states, applied one per idle wait so that the loop sees
// every change (a click is a press and then a release).
void QueuePointerStep(int x, int y, int buttons);
bool PointerStepsPending();
