/*
 * Keeps a text window's characters in a ring and scrolls through them. WriteText brings the owning
 * frame to the top, stores the characters and has the window drawn; if the frame cannot be raised,
 * the text is dropped. ScrollTextWindow moves viewTop, sets drawPos back to it and redraws through
 * an empty WriteText. pageLimit is shared between the two and is back at -1 after each write.
 */
#include "ui/textwindow.h"
#include "ui/context.h"

#include <cmath>

#include "ui/draw.h"
#include "ui/windows.h"

// capacity is the last slot's index, not the slot count: with capacity 4 the slots are 0 to 4, and
// 0 follows 4.
int RingNext(const UiObject* tw, int slot) { return slot >= tw->capacity ? 0 : slot + 1; }

int RingPrevious(const UiObject* tw, int slot) { return slot <= 0 ? tw->capacity : slot - 1; }

int RingDistance(const UiObject* tw, int from, int to) {
  int slots = tw->capacity + 1;
  // The second remainder keeps the result from going negative: with 5 slots, from 4 to 1 gives -3,
  // then 2.
  return ((to - from) % slots + slots) % slots;
}

void RingStore(UiObject* tw, char c) {
  tw->buffer[static_cast<std::size_t>(tw->end)] = c;
  tw->end = static_cast<std::int16_t>(RingNext(tw, tw->end));
  // One slot stays unused, so that start equal to end can mean empty.
  if (tw->end == tw->start) {
    // Full: the oldest character goes, and the marks on it move with it.
    if (tw->viewTop == tw->start) tw->viewTop = static_cast<std::int16_t>(RingNext(tw, tw->viewTop));
    if (tw->drawPos == tw->start) tw->drawPos = static_cast<std::int16_t>(RingNext(tw, tw->drawPos));
    tw->start = static_cast<std::int16_t>(RingNext(tw, tw->start));
  }
}

std::string RingText(const UiObject* tw) {
  std::string text;
  for (int i = tw->start; i != tw->end; i = RingNext(tw, i)) text.push_back(tw->buffer[static_cast<std::size_t>(i)]);
  return text;
}

void RingClear(UiObject* tw) {
  tw->start = tw->viewTop = tw->drawPos = tw->end = 0;
}

void UiContext::WriteText(UiObject* tw, std::string_view text) {
  if (tw->owner != toolkit.topWindow) OpenWindow(tw->owner);
  if (tw->owner != toolkit.topWindow) {
    pageLimit = -1;
    return;
  }
  if (pageLimit == -1 && tw->drawPos != tw->end) tw->drawPos = tw->end;
  for (char c : text) RingStore(tw, c);
  DrawTextWindowText(tw);
  pageLimit = -1;
}

namespace {
// Steps viewTop back over k line feeds, to just after the k-th one met.
void backUpLines(UiObject* tw, int k) {
  if (tw->viewTop == tw->start) return;
  int count = 0;
  while (count < k && tw->viewTop != tw->start) {
    tw->viewTop = static_cast<std::int16_t>(RingPrevious(tw, tw->viewTop));
    if (tw->buffer[static_cast<std::size_t>(tw->viewTop)] == '\n') ++count;
  }
  if (tw->viewTop != tw->start) tw->viewTop = static_cast<std::int16_t>(RingNext(tw, tw->viewTop));
}
}  // namespace

void UiContext::ScrollTextWindow(UiObject* tw, int px, int py) {
  if (px <= tw->width - 11) return;
  if (py > tw->height - 10) {
    // Down arrow: forward to just past the next line feed.
    while (tw->viewTop != tw->drawPos) {
      char c = tw->buffer[static_cast<std::size_t>(tw->viewTop)];
      tw->viewTop = static_cast<std::int16_t>(RingNext(tw, tw->viewTop));
      if (c == '\n') break;
    }
  } else if (py > 9) {
    int n = RingDistance(tw, tw->start, tw->end);
    int track = tw->height - 20;
    // With height 120 and 200 characters stored, py 60 gives 50 * 200 / 100, or 100 slots past
    // start. backUpLines then moves back to the start of that line.
    long slots = track > 0 ? std::lround(static_cast<double>(static_cast<std::int32_t>(py - 10) * n) / track) : 0;
    int top = tw->start;
    for (long i = 0; i < slots && top != tw->end; ++i) top = RingNext(tw, top);
    tw->viewTop = static_cast<std::int16_t>(top);
    backUpLines(tw, 1);
  } else {
    backUpLines(tw, 2);
  }
  tw->drawPos = tw->viewTop;
  tw->cursorY = tw->height;
  // Any value but -1 stops WriteText from moving drawPos to the end, which would undo the scroll.
  pageLimit = 1;
  WriteText(tw, "");
}
