// The line editor: insert and overwrite, the recalled text, and numeric
// fields that reopen on the first character they cannot use.
#include "ui/editor.h"
#include "ui/context.h"

#include <algorithm>

#include "platform/graphics.h"
#include "platform/scancodes.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/fieldvalue.h"

namespace {
int length(const std::string& text) { return static_cast<int>(text.size()); }

void cutTo(std::string& text, int limit) {
  if (length(text) > limit) text.resize(static_cast<std::size_t>(limit));
}

}  // namespace

// Positions are 1-based, and first is the text position shown in the leftmost 8-pixel cell. The
// loop goes one cell past the text when the cursor stands there, then the rest of the visible
// width is blanked.
void UiContext::display(const std::string& text, int x, int y, int cursor, int first, int visible) {
  int penX = x;
  int len = length(text);
  for (int i = first; i - first < visible && (i <= len || i == cursor); ++i) {
    SetPanelFill(colours.panelColour);
    grBar(penX, y, penX + 7, y + 7);
    char c = i <= len ? text[static_cast<std::size_t>(i - 1)] : ' ';
    if (i == cursor) {
      SetPanelFill(editor.insertMode ? colours.insertCursor : colours.overwriteCursor);
      grBar(penX, y, penX + 7, y + 7);
      if (c == ' ') c = '_';
    }
    grSetColour(colours.editText);
    grOutTextXY(penX, y, std::string_view(&c, 1));
    penX += 8;
  }
  if (penX <= x + 8 * visible - 1) {
    SetPanelFill(colours.panelColour);
    grBar(penX, y, x + 8 * visible - 1, y + 7);
  }
}

// Applies one key to text and cursor in place and returns true only for the key that ends the
// edit. Every key uses up firstKey, so moving the cursor first keeps the old text, while typing a
// character first replaces it.
bool UiContext::EditKey(std::string& text, int& cursor, bool& firstKey, Key key, int limit) {
  bool first = firstKey;
  firstKey = false;
  int len = length(text);
  if (key.ch == 0) {
    switch (key.scan) {
      case scan::home: cursor = 1; break;
      case scan::left: cursor = std::max(1, cursor - 1); break;
      case scan::right:
        if (cursor <= len && cursor < limit) ++cursor;
        break;
      case scan::end: cursor = len + 1; break;
      case scan::insert: editor.insertMode = !editor.insertMode; break;
      case scan::del:
        if (cursor <= len) text.erase(static_cast<std::size_t>(cursor - 1), 1);
        break;
      default: break;
    }
    return false;
  }
  int ch = key.ch;
  if (ch == 13) return true;
  if (ch == 8) {
    if (cursor > 1 && cursor - 1 <= len) {
      text.erase(static_cast<std::size_t>(cursor - 2), 1);
      --cursor;
    } else if (cursor > 1) {
      --cursor;
    }
    return false;
  }
  if (ch == 18) {
    text = editor.recallText;
    cutTo(text, limit);
    return false;
  }
  if (ch < 28) return false;
  char c = static_cast<char>(key.ch);
  if (first) {
    text = std::string(1, c);
    cursor = 2;
    return false;
  }
  // A cursor beyond the text (after a shorter recalled text) types at its end.
  auto at = static_cast<std::size_t>(std::min(cursor - 1, len));
  if (editor.insertMode) {
    // Keeps only what still fits after the new character: with limit 5, X typed at cursor 2 of
    // "abcde" gives "aXbcd". End in a full text puts the cursor at limit + 1, where the count
    // would be negative and, once cast, huge; hence the max.
    std::string rest = text.substr(at, static_cast<std::size_t>(std::max(0, limit - cursor)));
    text = text.substr(0, at) + c + rest;
  } else if (at < text.size()) {
    text[at] = c;
  } else {
    text.push_back(c);
  }
  // A character appended to a full text is dropped again here.
  cutTo(text, limit);
  if (cursor < limit) ++cursor;
  return false;
}

void UiContext::EditLine(std::string& text, int x, int y, int cursor, int visibleWidth, int limit) {
  int visible = std::max(1, visibleWidth);
  limit = std::max(1, limit);
  // EditField passes the length plus one, which for a full field is one past limit, so such a
  // field opens on its last character.
  cursor = std::clamp(cursor, 1, limit);
  // With visible 16, a cursor at 20 moves first to 5, showing positions 5 to 20.
  int first = 1;
  // The cursor is in view from the start (a long text opens at its end).
  if (cursor >= first + visible) first = cursor - visible + 1;
  bool firstKey = true;
  bool done = false;
  while (!done) {
    display(text, x, y, cursor, first, visible);
    done = EditKey(text, cursor, firstKey, keyRead(), limit);
    if (cursor < first) first = cursor;
    if (cursor >= first + visible) first = cursor - visible + 1;
  }
  // Stored before EditField judges the value, so a reopened edit can recall the refused text.
  editor.recallText = text;
}

void UiContext::EditField(UiObject* field) {
  int cursor = length(field->text) + 1;
  int x = field->x + 8 * length(field->label) + 7;
  while (true) {
    EditLine(field->text, x, field->y, cursor, field->fieldWidth, field->maxLength);
    // Zero means accepted; otherwise the position of the fault becomes the next cursor. EditLine
    // then starts afresh, so a character typed first replaces the whole refused text.
    cursor = ConvertFieldText(field);
    if (field->valueType == TextValue || cursor == 0) break;
    // The edit reopens at the fault; the reason goes where the program
    // shows its messages.
    if (toolkit.refusalNotice) toolkit.refusalNotice(field, FieldRefusal(field, cursor));
  }
  drawLabels = false;
  DrawObject(field, false);
}
