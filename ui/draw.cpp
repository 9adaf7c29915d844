// How every toolkit object looks: bevelled boxes, the kinds, title bars,
// grips, the text window's pages and scroll bar, and the menu panel.
#include "ui/draw.h"
#include "ui/context.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/graphics.h"
#include "ui/colours.h"
#include "ui/pointer.h"
#include "ui/textwindow.h"
#include "ui/windows.h"

namespace {
constexpr std::uint8_t checkerboard[8] = {170, 85, 170, 85, 170, 85, 170, 85};
constexpr std::uint8_t checkerboardInverted[8] = {85, 170, 85, 170, 85, 170, 85, 170};

bool twoColours() { return grMaxColour() == 1; }

// In the 2-colour mode a panel is a checkerboard on which no text can be
// read: the text gets a solid bar of the other colour behind it.
void panelText(int x, int y, std::string_view text, int colour) {
  if (twoColours() && !text.empty()) {
    grSetFillStyle(grSolidFill, colour == 0 ? 1 : 0);
    grBar(x - 1, y - 1, x + 8 * static_cast<int>(text.size()), y + 8);
  }
  grSetColour(colour);
  grOutTextXY(x, y, text);
}

// The text colour of a sunken box (a pressed button, a chosen item): in the
// 2-colour mode the other colour, so that its solid bar still tells it
// from a raised one.
int sunkenText(int colour, bool sunken) { return twoColours() && sunken ? 1 - (colour & 1) : colour; }

int promptWidth(const UiObject* c) { return static_cast<int>(c->label.size()) * 8 + 4; }

std::int16_t s16(int v) { return static_cast<std::int16_t>(v); }

// The decimal or formatted text of a numeric field, as it is shown.
void regenerateText(UiObject* field) {
  if (field->valueType == IntegerValue) field->text = std::to_string(field->intValue);
  if (field->valueType == RealValue) field->text = FormatReal(field->realValue);
}

}  // namespace

void UiContext::drawFrame(UiObject* f) {
  SetScreenViewport();
  DrawBox(f->x, f->y, f->width, f->height, false, true);
  DrawTitle(f);
  // Corner grip, in the frame's own coordinates on a whole-screen viewport.
  SetScreenViewport();
  grSetColour(colours.lightEdge);
  int gx = f->x + f->width, gy = f->y + f->height;
  grMoveTo(gx - 9, gy);
  grLineRel(0, -4);
  grLineRel(5, 0);
  grLineRel(0, -5);
  grLineRel(4, 0);
  SetClientViewport(f);
  Viewport v = grGetViewport();
  f->drawViewport = {s16(v.x1), s16(v.y1), s16(v.x2), s16(v.y2), true};
  for (UiObject* c = f->next; c != nullptr; c = c->next) {
    drawLabels = true;
    DrawObject(c, false);
  }
  drawLabels = false;
}

void UiContext::drawPrompt(UiObject* c) {
  c->width = s16(promptWidth(c));
  if (drawLabels) panelText(c->x + 3, c->y + 3, c->label, c->foreground);
}

void UiContext::drawTextField(UiObject* c) {
  drawPrompt(c);
  regenerateText(c);
  int fw = c->fieldWidth * 8 + 4;
  int vx = c->x + c->width;
  DrawBox(vx, c->y + 10, fw, 2, false, true);
  // The value area: solid in the 2-colour mode, so that the value reads.
  if (twoColours()) {
    grSetFillStyle(grSolidFill, c->foreground == 0 ? 1 : 0);
  } else {
    SetPanelFill(colours.panelColour);
  }
  grBar(vx + 3, c->y, vx + fw - 3, c->y + 7);
  grSetColour(c->foreground);
  // A name longer than the field shows its end, as an editor shows a long
  // line: the file's own name and extension stay in view.
  const auto shown = static_cast<std::size_t>(std::max<int>(0, c->fieldWidth));
  std::string_view text(c->text);
  if (c->valueType == TextValue && text.size() > shown) text.remove_prefix(text.size() - shown);
  grOutTextXY(vx + 3, c->y, text.substr(0, shown));
  c->width = s16(c->width + fw);
}

void UiContext::drawSetting(UiObject* c) {
  drawPrompt(c);
  for (int i = 1; i <= c->itemCount; ++i) {
    const std::string& item = c->item(i);
    int iw = static_cast<int>(item.size()) * 8 + 5;
    DrawBox(c->x + c->width, c->y, iw - 1, c->height, i == c->value, true);
    panelText(c->x + c->width + 3, c->y + 3, item, sunkenText(c->foreground, i == c->value));
    c->width = s16(c->width + iw);
  }
}

namespace {

// Canvases and text windows reach to the frame's right and bottom.
void stretchToFrame(UiObject* c) {
  const UiObject* f = c->owner;
  c->width = s16(f->width - 10 - c->x);
  c->height = s16(f->height - 27 - c->y);
}

}  // namespace

void UiContext::drawCanvas(UiObject* c) {
  stretchToFrame(c);
  grSetFillStyle(grSolidFill, c->background);
  grBar(c->x, c->y, c->x + c->width, c->y + c->height);
  grSetColour(c->foreground);
  grRectangle(c->x, c->y, c->x + c->width, c->y + c->height);
  UiObject* f = c->owner;
  int left = f->x + 5 + c->x, top = f->y + 22 + c->y;
  f->drawViewport = {s16(left + 1), s16(top + 1), s16(left + c->width - 1), s16(top + c->height - 1), true};
  InvokeProcedure(c->notify, c);
}

void UiContext::drawTextWindow(UiObject* c) {
  stretchToFrame(c);
  c->barX = s16(c->width - 13);
  DrawBox(c->x + c->barX + 3, c->y, 10, c->height, true, true);
  int a = c->x + c->barX + 5, b = c->y + 8;
  grSetColour(colours.darkEdge);
  grDrawPoly({{a, b}, {a + 6, b}, {a + 3, b - 6}, {a, b - 1}, {a, b}});
  SetPanelFill(colours.panelColour);
  grFloodFill(a + 2, b - 3, colours.darkEdge);
  grSetColour(colours.lightEdge);
  grLine(a, b - 1, a + 3, b - 6);
  int d = c->y + c->height - 8;
  grSetColour(colours.lightEdge);
  grDrawPoly({{a, d}, {a + 6, d}, {a + 3, d + 6}, {a, d + 1}, {a, d}});
  SetPanelFill(colours.panelColour);
  grFloodFill(a + 2, d + 3, colours.lightEdge);
  grSetColour(colours.darkEdge);
  grLine(a + 6, d, a + 3, d + 6);
  c->cursorY = c->height;
  c->drawPos = c->viewTop;
  pageLimit = 1;
  WriteText(c, "");
  SetClientViewport(c->owner);
}

namespace {

// A new page of a text window: cleared area, cursor at its top.
void newPage(UiObject* tw, int& pages) {
  tw->cursorX = 3;
  tw->cursorY = 0;
  grSetFillStyle(grSolidFill, tw->background);
  grBar(tw->x, tw->y, tw->x + tw->barX, tw->y + tw->height);
  grSetColour(tw->foreground);
  grRectangle(tw->x, tw->y, tw->x + tw->barX, tw->y + tw->height);
  tw->viewTop = tw->drawPos;
  ++pages;
}

// What the last scroll bar drawn covered, and the screen's version after
// it: while nothing else has drawn since, the same bar need not be drawn
// again (text is only ever added left of it).

}  // namespace

void UiContext::drawScrollBar(UiObject* tw, std::uint64_t versionBefore) {
  int h = tw->height - 20;
  int n = RingDistance(tw, tw->start, tw->end);
  long length = h, top = tw->y + 10;
  if (n > 0) {
    length = std::lround(static_cast<double>(h) * RingDistance(tw, tw->viewTop, tw->drawPos) / n);
    top = tw->y + 10 + std::lround(static_cast<double>(h) * RingDistance(tw, tw->start, tw->viewTop) / n);
  }
  int left = tw->x + tw->barX + 5, right = tw->x + tw->barX + 11;
  int thumbTop = static_cast<int>(top), thumbLength = static_cast<int>(length);
  // The two roundings may reach a row past the track, where no later bar
  // would paint it over.
  thumbLength = std::min(thumbLength, tw->y + tw->height - 10 - thumbTop);
  const UiObject* owner = tw->owner;
  DrawnBar bar{tw,          left,      tw->y + 10, right, tw->y + tw->height - 10, thumbTop, thumbLength,
               colours.pressedColour, owner->x, owner->y, owner->x + owner->width, owner->y + owner->height,
               grMaxColour(), lastBar.version};
  if (bar == lastBar && versionBefore == lastBar.version) {
    // Only text left of the bar was drawn since: the bar on the screen is
    // still this one, so the next write may skip it too.
    lastBar.version = grScreenVersion();
    return;
  }
  SetPanelFill(colours.pressedColour);
  grBar(left, tw->y + 10, right, thumbTop);
  grBar(left, thumbTop + thumbLength, right, tw->y + tw->height - 10);
  if (thumbLength > 0) DrawBox(left, thumbTop, 6, thumbLength, false, true);
  bar.version = grScreenVersion();
  lastBar = bar;
}

void SetScreenViewport() { grSetViewport(0, 0, grMaxX(), grMaxY(), false); }

void SetClientViewport(const UiObject* f) {
  grSetViewport(f->x + 5, f->y + 22, f->x + f->width - 5, f->y + f->height - 5, true);
}

void UiContext::RestoreTopViewport() {
  const UiObject* top = toolkit.topWindow;
  if (top == nullptr) return;
  const DrawViewport& v = top->drawViewport;
  grSetViewport(v.x1, v.y1, v.x2, v.y2, v.clip);
}

void SetPanelFill(int colour) {
  if (grMaxColour() == 1) {
    // The library draws a pattern's 0 bits in colour 0, so a checkerboard in
    // colour 0 is the other colour on the opposite squares; it stays a
    // checkerboard and keeps black text on panels readable.
    if (colour % 2 == 0) {
      grSetFillPattern(checkerboardInverted, 1);
    } else {
      grSetFillPattern(checkerboard, colour);
    }
  } else {
    grSetFillStyle(grSolidFill, colour);
  }
}

void UiContext::DrawBox(int x, int y, int w, int h, bool sunken, bool filled) {
  int fill = sunken ? colours.pressedColour : colours.panelColour;
  int topLeft = sunken ? colours.darkEdge : colours.lightEdge;
  int bottomRight = sunken ? colours.lightEdge : colours.darkEdge;
  if (filled && w >= 2 && h >= 2) {
    SetPanelFill(fill);
    grBar(x + 1, y + 1, x + w - 1, y + h - 1);
  }
  grSetColour(topLeft);
  grMoveTo(x, y + h);
  grLineTo(x, y);
  grLineTo(x + w, y);
  grSetColour(bottomRight);
  grLineTo(x + w, y + h);
  grLineTo(x, y + h);
}

void UiContext::DrawTitle(UiObject* f) {
  grSetViewport(f->x, f->y, f->x + f->width, f->y + f->height, true);
  DrawBox(5, 5, f->width - 10, 12, true, true);
  int fit = (f->width - 10) / 8;
  std::string_view title(f->label);
  if (fit < 0) fit = 0;
  title = title.substr(0, static_cast<std::size_t>(fit));
  grSetTextJustify(grLeftText, grTopText);
  panelText(f->width / 2 - 4 * static_cast<int>(title.size()), 8, title, f->foreground);
}

void UiContext::DrawObject(UiObject* object, bool pressed) {
  // Without a graphics screen (unit tests of the ring) nothing is drawn or laid out.
  if (!grActive()) return;
  // Controls are drawn in their frame's client area, whatever the frame's
  // drawViewport is (a canvas interior once the canvas has been drawn).
  if (object->kind != Frame && object->owner != nullptr) SetClientViewport(object->owner);
  switch (object->kind) {
    case Frame: drawFrame(object); break;
    case Button:
      object->width = s16(static_cast<int>(object->label.size()) * 8 + 4);
      DrawBox(object->x, object->y, object->width, object->height, pressed, true);
      panelText(object->x + 3, object->y + 3, object->label, sunkenText(object->foreground, pressed));
      break;
    case TextField: drawTextField(object); break;
    case Setting: drawSetting(object); break;
    case Canvas: drawCanvas(object); break;
    case TextWindow: drawTextWindow(object); break;
    default: break;
  }
}

void UiContext::EraseControl(UiObject* control) {
  SetClientViewport(control->owner);
  SetPanelFill(colours.panelColour);
  grBar(control->x, control->y, control->x + control->width, control->y + control->height);
}

void UiContext::DrawLabelled(UiObject* control) {
  SetClientViewport(control->owner);
  drawLabels = true;
  DrawObject(control, false);
  drawLabels = false;
}

void UiContext::RedrawControl(UiObject* control) {
  if (!grActive() || control->owner != toolkit.topWindow) return;
  HidePointer();
  RestoreTopViewport();
  DrawObject(control, false);
}

namespace {

// Where a new page of the log begins so that a listing keeps its heading:
// the start of the latest line on this page that ends in ':' (a heading
// such as "Denominator:"), when it and the lines after it fit on one page
// and the page does not start there already; -1 otherwise.
int headingStart(const UiObject* tw) {
  const int pageLines = (tw->height - 12) / 8 + 1;
  int pos = tw->drawPos, lines = 0;
  while (pos != tw->viewTop && lines < pageLines - 1) {
    const int before = RingPrevious(tw, pos);
    if (tw->buffer[static_cast<std::size_t>(before)] == '\n') {
      ++lines;
      // The line that ends here: its last character before CR LF.
      int last = RingPrevious(tw, before);
      if (last != tw->viewTop && tw->buffer[static_cast<std::size_t>(last)] == '\r') last = RingPrevious(tw, last);
      if (tw->buffer[static_cast<std::size_t>(last)] == ':') {
        int start = last;
        while (start != tw->viewTop && tw->buffer[static_cast<std::size_t>(RingPrevious(tw, start))] != '\n')
          start = RingPrevious(tw, start);
        return start == tw->viewTop ? -1 : start;
      }
    }
    pos = before;
  }
  return -1;
}

}  // namespace

void UiContext::DrawTextWindowText(UiObject* tw) {
  if (!grActive()) return;
  const std::uint64_t versionBefore = grScreenVersion();
  const UiObject* owner = tw->owner;
  SetClientViewport(owner);
  grSetFillStyle(grSolidFill, tw->background);
  grSetColour(tw->foreground);
  int pages = 0;
  if (tw->drawPos == tw->end) {
    newPage(tw, pages);
  } else {
    grSetTextStyle(grSmallFont, 0, 4);
    grSetTextJustify(grLeftText, grTopText);
    // The layout of the text, drawn or not: a page that a later one of the
    // same write clears again is laid out only, so a long listing costs
    // one page of drawing. Counts the pages started in pages.
    auto layOut = [tw, &pages, this](bool dry, int drawnFromPage) {
      const bool draw = !dry;
      while (tw->drawPos != tw->end) {
        char c = tw->buffer[static_cast<std::size_t>(tw->drawPos)];
        if (tw->cursorX + 7 > tw->barX && c != '\r') {
          tw->cursorX = 3;
          tw->cursorY = s16(tw->cursorY + 8);
        }
        if (tw->cursorY + 12 > tw->height) {
          if (pages == pageLimit) break;
          // Appending, a listing's heading goes to the new page with it.
          const int heading = pageLimit == -1 ? headingStart(tw) : -1;
          if (heading >= 0) tw->drawPos = static_cast<std::int16_t>(heading);
          if (draw && pages + 1 >= drawnFromPage) {
            newPage(tw, pages);
          } else {
            tw->cursorX = 3;
            tw->cursorY = 0;
            tw->viewTop = tw->drawPos;
            ++pages;
          }
          if (heading >= 0) continue;
        }
        if (c == '\r') {
          tw->cursorX = 3;
        } else if (c == '\n') {
          tw->cursorY = s16(tw->cursorY + 8);
        } else {
          const int x = tw->x + tw->cursorX, y = tw->y + tw->cursorY;
          const std::string_view glyph(&c, 1);
          if (draw && pages >= drawnFromPage) {
            grSetColour(tw->foreground);
            grMoveTo(x, y);
            grOutText(glyph);
          } else {
            grMoveTo(x + grTextWidth(glyph), y);  // where drawing it leaves the pen
          }
          tw->cursorX = s16(grGetX() - tw->x);
        }
        tw->drawPos = s16(RingNext(tw, tw->drawPos));
      }
    };
    // A dry run finds the last page; the real one, from the same state,
    // draws from there.
    const std::int16_t cursorX = tw->cursorX, cursorY = tw->cursorY, viewTop = tw->viewTop, drawPos = tw->drawPos;
    const int penX = grGetX(), penY = grGetY();
    layOut(true, 0);
    const int lastPage = pages;
    tw->cursorX = cursorX;
    tw->cursorY = cursorY;
    tw->viewTop = viewTop;
    tw->drawPos = drawPos;
    pages = 0;
    grMoveTo(penX, penY);
    layOut(false, lastPage);
    grSetTextStyle(grDefaultFont, 0, 1);
  }
  drawScrollBar(tw, versionBefore);
  RestoreTopViewport();
}

void UiContext::DrawMenuPanel(const UiObject* menu, int x, int y, int w, int h) {
  DrawBox(x, y, w, h, false, true);
  DrawBox(x + 3, y + 11, w - 6, 2, false, true);
  panelText(x + 3, y + 3, menu->label, menu->foreground);
  for (int i = 1; i <= menu->itemCount; ++i) DrawMenuItem(menu, x, y, i, i == menu->value);
}

void UiContext::DrawMenuItem(const UiObject* menu, int x, int y, int item, bool highlighted) {
  if (item < 1 || item > menu->itemCount) return;
  panelText(x + 3, y + 7 + 8 * item, menu->item(item),
            highlighted ? colours.defaultBackground : colours.defaultForeground);
}
