// The window ring with banded saved images. Lifting a window swaps its
// picture into its saved image; putting it back swaps the background in.
#include "ui/windows.h"
#include "ui/context.h"

#include <algorithm>
#include <deque>

#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/memory.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/events.h"
#include "ui/pointer.h"

// obtainedBytes stays 0 when NewImage could not obtain the memory, so just what was counted is
// given back. The heap pointer is not owned and must outlive the image.
BandedImage::~BandedImage() {
  if (obtainedBytes > 0 && heap != nullptr) heap->memoryRelease(obtainedBytes);
}

namespace {

std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

ScreenRect rectOf(const UiObject* f) { return FrameRect(f); }

void setRect(UiObject* f, const ScreenRect& r) {
  f->x = s16(r.x);
  f->y = s16(r.y);
  f->width = s16(r.w);
  f->height = s16(r.h);
}

}  // namespace

// w and h are extents, not pixel counts: the bar includes both corners and covers w + 1 by h + 1
// pixels.
void UiContext::fillDesktop(const ScreenRect& r) {
  grSetFillStyle(colours.desktopPattern, colours.desktopColour);
  grBar(r.x, r.y, r.x + r.w, r.y + r.h);
}

// Puts back what lies under the frame, or the desktop where nothing was saved.
void UiContext::restoreUnder(UiObject* f, bool release) {
  if (f->savedImage) {
    PutImage(*f->savedImage, f->x, f->y);
    if (release) f->savedImage.reset();
  } else {
    fillDesktop(rectOf(f));
  }
}

// Grabs the window's area before restoreUnder paints over it, then keeps the grabbed pixels as the
// new saved image. With reuse the old image object stays and takes over the bands, so its memory
// count carries on while the temporary one returns its own. Without grab the saved image is
// released and the frame ends up with none.
void UiContext::swapWindow(UiObject* f, bool grab, bool reuse) {
  std::unique_ptr<BandedImage> grabbed;
  if (grab) grabbed = NewImage(rectOf(f), true);
  restoreUnder(f, !grab);
  if (reuse && f->savedImage && grabbed) {
    f->savedImage->bands = grabbed->bands;
  } else {
    f->savedImage = std::move(grabbed);
  }
}

void UiContext::lift(UiObject* w) { swapWindow(w, true, w->savedImage != nullptr); }

// The ring must already be in its new order, since OverlapsBelow reads it to decide whether the
// window still needs a background image.
void UiContext::putBack(UiObject* w) {
  bool o = OverlapsBelow(w, rectOf(w));
  swapWindow(w, o, o);
}

// The ring is closed, so the top window's above link is the bottom window. The ring must not be
// empty; with one window, top and bottom are the same and the links still come out right.
void UiContext::linkAboveTop(UiObject* f) {
  UiObject* top = toolkit.topWindow;
  UiObject* bottom = top->above;
  f->below = top;
  f->above = bottom;
  top->above = f;
  bottom->below = f;
  toolkit.topWindow = f;
}

namespace {

// Leaves topWindow alone, so a caller removing the top window must move topWindow first, as
// CloseWindow does.
void unlink(UiObject* f) {
  f->above->below = f->below;
  f->below->above = f->above;
  f->above = f->below = nullptr;
}

}  // namespace

// The memory checks of a restacking: every marked window must leave room
// for its own temporary image after the images still to be made.
bool UiContext::restackFits(UiObject* from, UiObject* to) {
  // Sums the images that lifting will create and keep; the second loop then asks for room for one
  // temporary image on top. With two marked windows of 10000 bytes and no images, need is 22000,
  // so more than 32000 must be free.
  std::int32_t need = MemoryReserve;
  for (UiObject* w = from;; w = w->below) {
    if (w->overlapMark && !w->savedImage) need += w->saveBytes;
    if (w == to) break;
  }
  for (UiObject* w = from;; w = w->below) {
    if (w->overlapMark && !(memoryLargestFree() - need > w->saveBytes)) return false;
    if (w == to) break;
  }
  return true;
}

// Marks the windows above f that overlap it, lifts the marked ones from the top down, moves f to
// the top, and puts them back from the bottom up. For a ring A, B, f with all marked, the lifts go
// A, B, f and the returns B, A, f. On lack of memory it beeps before any picture or link changes.
void UiContext::raise(UiObject* f) {
  toolkit.lastOpOk = true;
  SetScreenViewport();
  // The drawn pointer must be off the screen, or its pixels would be caught in the saved images.
  HidePointer();
  f->overlapMark = false;
  ScreenRect fr = rectOf(f);
  for (UiObject* w = toolkit.topWindow; w != f; w = w->below) {
    w->overlapMark = RectsOverlap(rectOf(w), fr);
    if (w->overlapMark) f->overlapMark = true;
  }
  if (!restackFits(toolkit.topWindow, f)) {
    Beep();
    return;
  }
  for (UiObject* w = toolkit.topWindow;; w = w->below) {
    if (w->overlapMark) lift(w);
    if (w == f) break;
  }
  // Read now, because unlink clears the links of f.
  UiObject* aboveF = f->above;
  unlink(f);
  linkAboveTop(f);
  for (UiObject* w = aboveF;; w = w->above) {
    if (w->overlapMark) putBack(w);
    if (w == f) break;
  }
}

// The last band holds the remainder plus one row, as the corners are inclusive. A height of 130
// gives two bands of 60 rows and one of 11, 131 rows in all; a height of 120 still has a last band
// of one row.
std::int32_t ImageBytes(int x1, int y1, int x2, int y2) {
  int r = y2 - y1;
  auto b = static_cast<std::int32_t>(grImageSize(x1, y1, x2, y1 + BandHeight - 1));
  auto l = static_cast<std::int32_t>(grImageSize(x1, y1, x2, y1 + r % BandHeight));
  return (r / BandHeight) * (b + 4) + l + 10;
}

// Leaves MemoryReserve untouched: a need of 5000 passes with 7000 free and fails with 6999.
bool UiContext::MemoryCheck(std::int32_t need) { return memoryLargestFree() - MemoryReserve >= need; }

std::unique_ptr<BandedImage> UiContext::NewImage(const ScreenRect& r, bool grab) {
  auto image = std::make_unique<BandedImage>();
  image->fullBands = r.h / BandHeight;
  image->fullBandBytes = grImageSize(r.x, r.y, r.x + r.w, r.y + BandHeight - 1);
  image->lastBandBytes = grImageSize(r.x, r.y, r.x + r.w, r.y + r.h % BandHeight);
  image->bands.resize(static_cast<std::size_t>(image->fullBands) + 1);
  std::int32_t bytes = ImageBytes(r.x, r.y, r.x + r.w, r.y + r.h);
  // The caller has checked the budget; an image is made even when the
  // figure is off, and then counts for nothing.
  if (memoryObtain(bytes)) {
    image->obtainedBytes = bytes;
    image->heap = this;
  }
  if (grab) ReadImage(*image, r);
  return image;
}

// Reads in screen coordinates and then restores the caller's viewport. The band count comes from
// the image, so r must have the height the image was made for.
void ReadImage(BandedImage& image, const ScreenRect& r) {
  Viewport saved = grGetViewport();
  SetScreenViewport();
  for (int band = 0; band <= image.fullBands; ++band) {
    int top = r.y + band * BandHeight;
    int bottom = band < image.fullBands ? top + BandHeight - 1 : r.y + r.h;
    grGetImage(r.x, top, r.x + r.w, bottom, image.bands[static_cast<std::size_t>(band)]);
  }
  grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

void PutImage(const BandedImage& image, int x, int y) {
  Viewport saved = grGetViewport();
  SetScreenViewport();
  for (int band = 0; band <= image.fullBands && band < static_cast<int>(image.bands.size()); ++band)
    grPutImage(x, y + band * BandHeight, image.bands[static_cast<std::size_t>(band)], grCopyPut);
  grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
}

// Edges are inclusive, so touching counts as overlap: with x 0 and w 10, a neighbour at x 10
// overlaps and one at x 11 does not.
bool RectsOverlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// Checks r, which may be a place the frame has yet to move to, against the windows beneath it. The
// walk must stop at the bottom window, because its below link leads round to the top again.
bool UiContext::OverlapsBelow(const UiObject* frame, const ScreenRect& r) {
  if (toolkit.topWindow == nullptr || frame->below == nullptr) return false;
  const UiObject* bottom = toolkit.topWindow->above;
  if (frame == bottom) return false;
  for (const UiObject* w = frame->below;; w = w->below) {
    if (RectsOverlap(rectOf(w), r)) return true;
    if (w == bottom) return false;
  }
}

void ClampToScreen(int& x, int& y, int& w, int& h, int minW, int minH) {
  int maxX = grMaxX(), maxY = grMaxY();
  // The screen bounds the extent, and a minimum larger than the screen wins.
  w = std::max(std::min(w, maxX), minW);
  h = std::max(std::min(h, maxY), minH);
  if (x < 0) {
    x = 0;
  } else if (x + w > maxX) {
    // With maxX 639, a window at x 600 and 100 wide moves to 539, so that its right edge lands on
    // 639.
    x = maxX - w;
  }
  if (y < 0) {
    y = 0;
  } else if (y + h > maxY) {
    y = maxY - h;
  }
}

// Also marks the operation as failed; OpenWindow and CloseWindow read lastOpOk to learn whether a
// raise went through.
void UiContext::Beep() {
  toneBeep(1000, 10);
  toolkit.lastOpOk = false;
}

void UiContext::QueuePointerStep(int x, int y, int buttons) { pointerSteps.push_back({x, y, buttons}); }
bool UiContext::PointerStepsPending() { return !pointerSteps.empty(); }

void UiContext::ToolkitIdle() {
  if (!pointerSteps.empty()) {
    // One step is fed per call, so a caller that polls between calls, such as WaitButtonsUp, can
    // see a queued press and its release separately.
    PointerStep step = pointerSteps.front();
    pointerSteps.pop_front();
    mouseFeed(step.x, step.y, step.buttons);
    return;
  }
  // What the idle hook does (a script's command) happens outside any event.
  int depth = dispatchDepth;
  dispatchDepth = 0;
  idleInput();
  dispatchDepth = depth;
}

void UiContext::WaitButtonsUp() {
  while (true) {
    PollPointer();
    if (pointer.buttons == 0) return;
    ToolkitIdle();
  }
}

// Raises a frame that is already open; otherwise fits it to the screen, links it on top and draws
// it. Callers learn of failure through lastOpOk, which stays true for a null frame.
void UiContext::OpenWindow(UiObject* frame) {
  toolkit.lastOpOk = true;
  if (frame == nullptr) return;
  if (frame->isOpen) {
    if (frame != toolkit.topWindow) {
      raise(frame);
      if (toolkit.lastOpOk) RestoreTopViewport();
    }
    return;
  }
  int x = frame->x, y = frame->y, w = frame->width, h = frame->height;
  // The rectangle is settled first, since saveBytes and the overlap test depend on it.
  ClampToScreen(x, y, w, h, frame->minWidth, frame->minHeight);
  setRect(frame, {x, y, w, h});
  frame->saveBytes = ImageBytes(x, y, x + w, y + h);
  bool o = false;
  if (toolkit.topWindow != nullptr) {
    UiObject* w0 = toolkit.topWindow;
    do {
      if (RectsOverlap(rectOf(w0), rectOf(frame))) o = true;
      w0 = w0->below;
    } while (w0 != toolkit.topWindow);
  }
  // Memory matters only when something lies underneath; a frame over bare desktop needs no image,
  // because restoreUnder can repaint the pattern.
  if (o && !MemoryCheck(frame->saveBytes)) {
    Beep();
    return;
  }
  if (toolkit.topWindow == nullptr) {
    frame->above = frame->below = frame;
    toolkit.topWindow = frame;
  } else {
    linkAboveTop(frame);
  }
  HidePointer();
  SetScreenViewport();
  frame->savedImage.reset();
  // The background has to be read before DrawObject covers it.
  if (o) frame->savedImage = NewImage(rectOf(frame), true);
  frame->isOpen = true;
  DrawObject(frame, false);
  RestoreTopViewport();
  // Aims at the middle of the target's width: a frame at x 100 with a target at x 10, 40 wide,
  // puts the pointer at 100 + 5 + 10 + 20 = 135.
  if (const UiObject* t = frame->pointerTarget; t != nullptr)
    MovePointer(frame->x + 5 + t->x + t->width / 2, frame->y + 22 + t->y + 6);
}

void UiContext::CloseWindow(UiObject* frame) {
  if (frame == nullptr || !frame->isOpen) return;
  // The frame must be on top before it goes, because its saved image replaces the whole rectangle
  // and would wipe out windows above it. If the raise fails, the frame stays open.
  OpenWindow(frame);
  if (!toolkit.lastOpOk) return;
  SetScreenViewport();
  HidePointer();
  restoreUnder(frame, true);
  frame->isOpen = false;
  if (frame->below == frame) {
    frame->above = frame->below = nullptr;
    toolkit.topWindow = nullptr;
    toolkit.quitRequested = true;
  } else {
    // Must come before unlink, which clears frame->below.
    toolkit.topWindow = frame->below;
    unlink(frame);
    RestoreTopViewport();
  }
  // Called last, when the frame is already out of the ring and marked closed.
  InvokeProcedure(frame->notify, frame);
}

// Sends the top window to the bottom by the same lift and put back as raise, but marks the windows
// below that overlap it. A single window has nowhere to go and is left alone.
void UiContext::LowerTopWindow() {
  toolkit.lastOpOk = true;
  UiObject* top = toolkit.topWindow;
  if (top == nullptr || top->below == top) return;
  SetScreenViewport();
  HidePointer();
  top->overlapMark = false;
  ScreenRect tr = rectOf(top);
  for (UiObject* w = top->below; w != top; w = w->below) {
    w->overlapMark = RectsOverlap(rectOf(w), tr);
    if (w->overlapMark) top->overlapMark = true;
  }
  UiObject* bottom = top->above;
  if (!restackFits(top, bottom)) {
    Beep();
    return;
  }
  for (UiObject* w = top;; w = w->below) {
    if (w->overlapMark) lift(w);
    if (w == bottom) break;
  }
  // Turning the ring by one place makes the old top the bottom without relinking. For A, B, C the
  // new top is B, and the windows go back in the order A, C, B.
  toolkit.topWindow = top->below;
  for (UiObject* w = top;; w = w->above) {
    if (w->overlapMark) putBack(w);
    if (w == toolkit.topWindow) break;
  }
  RestoreTopViewport();
}

// Moves or stretches the top window to r. A move copies the picture and must keep the size, since
// the saved bands and saveBytes are not worked out again; a stretch redraws the window instead.
void UiContext::RelocateTopWindow(const ScreenRect& r, bool stretching) {
  UiObject* f = toolkit.topWindow;
  if (f == nullptr) return;
  toolkit.lastOpOk = true;
  bool o = OverlapsBelow(f, r);
  std::int32_t need = ImageBytes(r.x, r.y, r.x + r.w, r.y + r.h);
  bool ok = MemoryCheck(need);
  // A move needs a picture of the window, and a second image if it comes to overlap without having
  // one. That case asks for twice the need plus the reserve: 10000 bytes require 24000 free.
  bool go = stretching ? (ok || !o || need <= f->saveBytes)
                       : (ok && (f->savedImage != nullptr || !o || need + MemoryReserve <= memoryLargestFree() / 2));
  if (!go) {
    Beep();
    return;
  }
  SetScreenViewport();
  HidePointer();
  ScreenRect old = rectOf(f);
  std::unique_ptr<BandedImage> background, picture;
  if (!stretching) {
    if (o && !f->savedImage) background = NewImage(old, false);
    // Taken while the window is still on the screen; restoreUnder wipes it next.
    picture = NewImage(old, true);
  }
  restoreUnder(f, !o || stretching);
  setRect(f, r);
  if (stretching) {
    f->saveBytes = need;
    if (o) f->savedImage = NewImage(r, true);
    DrawObject(f, false);
  } else {
    if (o) {
      if (!f->savedImage) f->savedImage = std::move(background);
      // Reads what lies under the new place before the picture is put there.
      ReadImage(*f->savedImage, r);
    }
    PutImage(*picture, r.x, r.y);
    int dx = r.x - old.x, dy = r.y - old.y;
    // The drawing viewport is in screen coordinates, so it shifts by the same distance as the
    // frame.
    DrawViewport& v = f->drawViewport;
    v = {s16(v.x1 + dx), s16(v.y1 + dy), s16(v.x2 + dx), s16(v.y2 + dy), v.clip};
  }
  RestoreTopViewport();
}
