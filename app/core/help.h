#pragma once
// The help window: the key '?' (or F1 where function keys reach the
// program) shows the gestures and keys of the window in front.
#include <string>

#include "ui/object.h"

inline constexpr char helpKey = '?';
