// The directory browser over std::filesystem with a wildcard match of our own.
#include "app/reports/directory.h"
#include "app/core/app.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "app/core/windows.h"
#include "platform/graphics.h"
#include "ui/draw.h"
#include "ui/windows.h"

namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values that bytes
// above 127 have where char is signed.
char folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// On a mismatch after a '*', the match resumes just behind that '*', which takes one more
// character. With "*.net" and "a.b.net" the first '.' matches but 'n' meets 'b', so the scan
// restarts at index 2 and succeeds from the second '.'.
bool matchFrom(std::string_view p, std::string_view n) {
  // Iterative glob with one backtracking point for the last '*'.
  std::size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || folded(p[pi]) == folded(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // Once the name is used up, only trailing '*' may remain in the pattern: "a*" matches "a", "a?"
  // does not.
  return pi == p.size();
}

}  // namespace

// Fills rows from left to right and leaves directoryColumns and lastListed behind, from which
// DirectoryEvent works out the cell under a click. With 3 columns, index 4 is drawn at x = 1 * 78
// + 3 = 81, y = 8.
void App::drawListing(UiObject* canvas, bool clear) {
  grSetTextStyle(grSmallFont, 0, 4);
  if (clear) {
    Viewport v = grGetViewport();
    grSetFillStyle(grSolidFill, canvas->background);
    grBar(0, 0, v.x2 - v.x1, v.y2 - v.y1);
  }
  // Only whole cells count, so a canvas narrower than 78 gives 0 columns; the return below then
  // avoids a division by zero.
  directoryColumns = std::max(0, canvas->width / directoryCellWidth);
  std::vector<std::string> names = searchDirectory(maskField != nullptr ? maskField->text : "*.net");
  lastListed = -1;
  if (directoryColumns == 0) return;
  grSetColour(canvas->foreground);
  grSetTextJustify(grLeftText, grTopText);
  for (std::size_t k = 0; k < names.size(); ++k) {
    int index = static_cast<int>(k);
    grOutTextXY((index % directoryColumns) * directoryCellWidth + 3, (index / directoryColumns) * directoryCellHeight,
                names[k]);
    lastListed = index;
  }
}

// Shows the picked name in the "Filename" field when its window is in view.
void App::showFilename() {
  UiObject* frame = netlistNameField->owner;
  if (!frame->isOpen || !grActive()) return;
  bool covered = false;
  // Visits only the windows above frame, which must be in this list for the walk to end.
  for (UiObject* w = toolkit.topWindow; w != frame; w = w->below)
    if (RectsOverlap(FrameRect(w), FrameRect(frame))) covered = true;
  // A covered window shows only its saved picture when raised: bring it up
  // so that the new name is drawn.
  if (covered) OpenWindow(frame);
  if (!toolkit.lastOpOk && covered) return;
  SetClientViewport(frame);
  drawLabels = false;
  DrawObject(netlistNameField, false);
}

// The special case lets "*.*" match names without a dot, such as "README", which the glob would
// refuse for want of a '.'.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  return matchFrom(pattern, name);
}

std::string maskDirectory(std::string_view mask) {
  std::size_t cut = mask.find_last_of("/\\:");
  return cut == std::string_view::npos ? std::string() : std::string(mask.substr(0, cut + 1));
}

// A directory that cannot be opened gives an empty list, not an exception; an error midway keeps
// the names found so far.
std::vector<std::string> searchDirectory(std::string_view mask) {
  std::string directory = maskDirectory(mask);
  std::string_view pattern = mask.substr(directory.size());
  std::vector<std::string> names;
  std::error_code error;
  // Either slash separates directories in a mask; the search needs ours.
  std::string searched = directory;
  for (char& c : searched)
    if (c == '\\') c = '/';
  std::filesystem::path where = searched.empty() ? std::filesystem::path(".") : std::filesystem::path(searched);
  std::filesystem::directory_iterator it(where, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (wildcardMatch(pattern, name)) names.push_back(name);
  }
  // Directory iteration has no fixed order, and DirectoryEvent needs the order that was drawn.
  // Capitals sort before small letters, although matching ignores case.
  std::sort(names.begin(), names.end());
  return names;
}

void App::PaintDirectory(UiObject* canvas) { drawListing(canvas, false); }

void App::maskChanged(UiObject*) {
  if (directoryCanvas == nullptr || !grActive()) return;
  UiObject* frame = directoryCanvas->owner;
  // Drawing while another window is in front would paint over it.
  if (frame != toolkit.topWindow) return;
  // The viewport has to be on the canvas first, because drawListing clears the whole current
  // viewport.
  grSetViewport(frame->x + 5 + directoryCanvas->x + 1, frame->y + 22 + directoryCanvas->y + 1,
                frame->x + 5 + directoryCanvas->x + directoryCanvas->width - 1,
                frame->y + 22 + directoryCanvas->y + directoryCanvas->height - 1, true);
  drawListing(directoryCanvas, true);
}

// Reverses the layout of drawListing: with 3 columns, a click at (100, 20) is column 97 / 78 = 1,
// row 17 / 8 = 2, so index 1 + 2 * 3 = 7.
void App::DirectoryEvent(UiObject*) {
  if (toolkit.eventCode != 1001 || maskField == nullptr || netlistNameField == nullptr) return;
  int x = toolkit.eventX, y = toolkit.eventY;
  int column = (x - 3) / directoryCellWidth;
  // Without this, a click right of the last column would pick a name from the next row.
  if (column >= directoryColumns) return;
  int index = column + ((y - 3) / directoryCellHeight) * directoryColumns;
  if (index > lastListed || index < 0) return;
  std::string mask = maskField->text;
  // The drawn names are not kept, so the search runs again; the size check below covers a
  // directory that has shrunk since.
  std::vector<std::string> names = searchDirectory(mask);
  if (index >= static_cast<int>(names.size())) return;
  std::string picked = maskDirectory(mask) + names[static_cast<std::size_t>(index)];
  netlistNameField->text = picked;
  showFilename();
}
