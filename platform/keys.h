#pragma once
// PC keys: the one table from PC scan codes to the characters a key gives,
// shared by the window backend (real key presses) and the script runner
// (key names), so that both produce the same Key for the same press.
#include <optional>
#include <string_view>

#include "platform/input.h"

// Modifiers held with a key press.
inline constexpr int keyWithShift = 0x01;
inline constexpr int keyWithCtrl = 0x02;
inline constexpr int keyWithCapsLock = 0x04;
inline constexpr int keyWithAlt = 0x08;

// The Key a press of the key with this PC scan code gives under the
// modifiers: Shift picks the upper character, Caps Lock inverts the case of
// letters, Ctrl+letter gives control characters 1..26, Alt+key and the keys
// without a character (arrows, Home, F1, ...) give character 0. Nothing for
// a scan code the table lacks.
std::optional<Key> pcKey(int scan, int modifiers);

// The scan code of the key that types a printable character without or with
// Shift (on the US layout); 0 when no key types it.
int pcScanOfChar(char c);

// A key by name, for scripts: a single printable character (the key that
// types it, e.g. "A" is Shift+a), or one of the names "Enter", "Escape",
// "Backspace", "Tab", "Space", "Left", "Right", "Up", "Down", "Home", "End",
// "PgUp", "PgDn", "Insert", "Delete", "F1".."F10", "Ctrl+A".."Ctrl+Z"
// (names of more than one character in any case). Nothing for an unknown
// name.
std::optional<Key> keyFromName(std::string_view name);
