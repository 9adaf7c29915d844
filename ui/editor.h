#pragma once
// The modal line editor of text fields.
#include <string>

#include "platform/input.h"
#include "ui/object.h"

struct EditorState {
  bool insertMode = false;
  std::string recallText;
};

inline constexpr int maxEditLength = 60;

