#pragma once
// The modal line editor of text fields.
#include <string>

#include "platform/input.h"
#include "ui/object.h"

struct EditorState {
  bool insertMode = false;
  std::string recallText;
};
extern EditorState editor;

inline constexpr int maxEditLength = 60;

// Edits the text in place until Enter; (x, y) is the top-left of the value
// area in the current viewport, the cursor a 1-based position, the visible
// width a number of characters, the text at most `limit` characters. Keys
// are read straight from the keyboard.
void EditLine(std::string& text, int x, int y, int cursor, int visibleWidth, int limit = maxEditLength);
// What one key does to the text and cursor (the editor's rules without the
// screen); firstKey is cleared. Returns true for Enter.
bool EditKey(std::string& text, int& cursor, bool& firstKey, Key key, int limit = maxEditLength);
// The edit cycle of a text field: edits until the text is an acceptable
// value, then redraws the field without its prompt.
void EditField(UiObject* field);
