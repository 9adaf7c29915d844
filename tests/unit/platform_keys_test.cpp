/*
 * Checks how key names and scan codes become a character and scan code pair, and how start-up
 * decides whether there is a mouse. keyFromName starts from a name, pcKey from a scan code and
 * modifiers; one test feeds the result of the first into the second, so that the two must agree.
 * The mouse test changes the process environment, restores it and leaves the mouse present.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/input.h"
#include "tests/unit/input_calls.h"
#include "platform/keys.h"

namespace {

struct NamedKey {
  const char* name;
  int ch, scan;
};

// Key names match in either case, but a single character stands for itself: "a" and "A" differ in
// ch and share scan code 30. Keys without a character have ch 0 and are told apart by scan. Ctrl
// with a letter gives its place in the alphabet, 18 for R.
TEST(PlatformKeys, Names) {
  const NamedKey cases[] = {
      {"Enter", 13, 28},    {"enter", 13, 28},    {"Escape", 27, 1},   {"ESCAPE", 27, 1},
      {"Backspace", 8, 14}, {"Tab", 9, 15},       {"Space", 32, 57},   {"Left", 0, 75},
      {"Right", 0, 77},     {"Up", 0, 72},        {"Down", 0, 80},     {"Home", 0, 71},
      {"End", 0, 79},       {"PgUp", 0, 73},      {"pgdn", 0, 81},     {"Insert", 0, 82},
      {"Delete", 0, 83},    {"F1", 0, 59},        {"f5", 0, 63},       {"F10", 0, 68},
      {"Ctrl+A", 1, 30},    {"ctrl+r", 18, 19},   {"CTRL+Z", 26, 44},  {"a", 'a', 30},
      {"A", 'A', 30},       {"1", '1', 2},        {"!", '!', 2},       {"?", '?', 53},
      {" ", ' ', 57},       {".", '.', 52},       {"~", '~', 41},      {"\\", '\\', 43},
  };
  for (const NamedKey& c : cases) {
    SCOPED_TRACE(c.name);
    auto key = keyFromName(c.name);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ch, c.ch);
    EXPECT_EQ(key->scan, c.scan);
  }
  for (const char* unknown : {"", "Foo", "F11", "F0", "Ctrl+", "Ctrl+1", "Ctrl+AB", "\t", "\x7f", "Enter "})
    EXPECT_FALSE(keyFromName(unknown).has_value()) << unknown;
}

TEST(PlatformKeys, EveryPrintableCharacterComesFromItsKey) {
  for (int c = 32; c <= 126; ++c) {
    std::string name(1, static_cast<char>(c));
    auto key = keyFromName(name);
    ASSERT_TRUE(key.has_value()) << name;
    EXPECT_EQ(key->ch, c);
    // The key the name picks types the character, with Shift or without.
    auto plain = pcKey(key->scan, 0), shifted = pcKey(key->scan, keyWithShift);
    // Both must hold a key before the next line dereferences them.
    ASSERT_TRUE(plain && shifted);
    EXPECT_TRUE(plain->ch == c || shifted->ch == c) << name;
  }
}

TEST(PlatformKeys, Modifiers) {
  struct Case {
    int scan, modifiers, ch;
  };
  // Shift and Caps Lock cancel out on a letter, and Caps Lock leaves a digit alone. Ctrl outranks
  // Shift: scan 46 gives 3 with or without it.
  const Case cases[] = {
      {30, 0, 'a'},
      {30, keyWithShift, 'A'},
      {30, keyWithCapsLock, 'A'},
      {30, keyWithCapsLock | keyWithShift, 'a'},
      {2, keyWithCapsLock, '1'},
      {2, keyWithShift, '!'},
      {46, keyWithCtrl, 3},
      {46, keyWithCtrl | keyWithShift, 3},
      {45, keyWithAlt, 0},
      {15, keyWithShift, 0},
      {28, keyWithShift, 13},
      {72, keyWithShift, 0},
  };
  for (const Case& c : cases) {
    auto key = pcKey(c.scan, c.modifiers);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->ch, c.ch) << c.scan << " " << c.modifiers;
    EXPECT_EQ(key->scan, c.scan);
  }
  EXPECT_FALSE(pcKey(0, 0).has_value());
  EXPECT_FALSE(pcKey(29, 0).has_value());
}

TEST(PlatformInput, NoMouseFromOptionOrEnvironment) {
  const char* saved = std::getenv("KOLP_NO_MOUSE");
  // Copied because the setenv calls below may invalidate the text getenv points to; afterwards
  // saved is just tested for null.
  std::string savedValue = saved ? saved : "";
  struct Case {
    const char* env;  // nullptr: unset
    bool option, present;
  };
  const Case cases[] = {{nullptr, false, true}, {nullptr, true, false}, {"1", false, false},
                        {"0", false, true},     {"", false, true},      {"0", true, false}};
  for (const Case& c : cases) {
    if (c.env) setenv("KOLP_NO_MOUSE", c.env, 1);
    else unsetenv("KOLP_NO_MOUSE");
    mouseStartUp(c.option);
    EXPECT_EQ(mousePresent(), c.present) << (c.env ? c.env : "unset") << " " << c.option;
  }
  if (saved) setenv("KOLP_NO_MOUSE", savedValue.c_str(), 1);
  else unsetenv("KOLP_NO_MOUSE");
  // The last case leaves the mouse absent, and later tests in this process would inherit that.
  mouseSetPresent(true);
}

}  // namespace
