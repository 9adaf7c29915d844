/*
 * Turns scan codes, characters and script key names into Key values by linear search of one
 * constant table. pcKey applies the modifier rules. keyFromName goes through it for Ctrl names and
 * named keys, but pairs a single character directly with the code from pcScanOfChar. Nothing here
 * changes state, so calls may come in any order.
 */
#include "platform/keys.h"

#include <array>
#include <cctype>

namespace {

// One entry per PC key: scan code, the character alone and with Shift (0 for
// keys that give none), and the script name of keys that are not characters.
struct PcKeyEntry {
  int scan;
  char plain;
  char shifted;
  std::string_view name;
};

// The size must equal the number of rows: a larger one would add zeroed entries, and
// entryOfScan(0) would then find a key.
constexpr std::array<PcKeyEntry, 72> pcKeys = {{
    {1, 27, 27, "Escape"},   {2, '1', '!', ""},        {3, '2', '@', ""},       {4, '3', '#', ""},
    {5, '4', '$', ""},       {6, '5', '%', ""},        {7, '6', '^', ""},       {8, '7', '&', ""},
    {9, '8', '*', ""},       {10, '9', '(', ""},       {11, '0', ')', ""},      {12, '-', '_', ""},
    {13, '=', '+', ""},      {14, 8, 8, "Backspace"},  {15, 9, 0, "Tab"},       {16, 'q', 'Q', ""},
    {17, 'w', 'W', ""},      {18, 'e', 'E', ""},       {19, 'r', 'R', ""},      {20, 't', 'T', ""},
    {21, 'y', 'Y', ""},      {22, 'u', 'U', ""},       {23, 'i', 'I', ""},      {24, 'o', 'O', ""},
    {25, 'p', 'P', ""},      {26, '[', '{', ""},       {27, ']', '}', ""},      {28, 13, 13, "Enter"},
    {30, 'a', 'A', ""},      {31, 's', 'S', ""},       {32, 'd', 'D', ""},      {33, 'f', 'F', ""},
    {34, 'g', 'G', ""},      {35, 'h', 'H', ""},       {36, 'j', 'J', ""},      {37, 'k', 'K', ""},
    {38, 'l', 'L', ""},      {39, ';', ':', ""},       {40, '\'', '"', ""},     {41, '`', '~', ""},
    {43, '\\', '|', ""},     {44, 'z', 'Z', ""},       {45, 'x', 'X', ""},      {46, 'c', 'C', ""},
    {47, 'v', 'V', ""},      {48, 'b', 'B', ""},       {49, 'n', 'N', ""},      {50, 'm', 'M', ""},
    {51, ',', '<', ""},      {52, '.', '>', ""},       {53, '/', '?', ""},      {57, ' ', ' ', "Space"},
    {59, 0, 0, "F1"},        {60, 0, 0, "F2"},         {61, 0, 0, "F3"},        {62, 0, 0, "F4"},
    {63, 0, 0, "F5"},        {64, 0, 0, "F6"},         {65, 0, 0, "F7"},        {66, 0, 0, "F8"},
    {67, 0, 0, "F9"},        {68, 0, 0, "F10"},        {71, 0, 0, "Home"},      {72, 0, 0, "Up"},
    {73, 0, 0, "PgUp"},      {75, 0, 0, "Left"},       {77, 0, 0, "Right"},     {79, 0, 0, "End"},
    {80, 0, 0, "Down"},      {81, 0, 0, "PgDn"},       {82, 0, 0, "Insert"},    {83, 0, 0, "Delete"},
}};

const PcKeyEntry* entryOfScan(int scan) {
  for (const PcKeyEntry& entry : pcKeys)
    if (entry.scan == scan) return &entry;
  return nullptr;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // The casts matter because std::tolower is undefined for negative values other than EOF.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool isLetter(char c) { return c >= 'a' && c <= 'z'; }

}  // namespace

std::optional<Key> pcKey(int scan, int modifiers) {
  const PcKeyEntry* entry = entryOfScan(scan);
  if (entry == nullptr) return std::nullopt;
  auto code = static_cast<std::uint8_t>(scan);
  // Alt is tested first, so it overrides Ctrl, Shift and Caps Lock.
  if (modifiers & keyWithAlt) return Key{0, code};
  // Ctrl+c gives 'c' - 'a' + 1 = 3. Ctrl with a key that is not a letter falls through and gives
  // its usual character.
  if ((modifiers & keyWithCtrl) && isLetter(entry->plain))
    return Key{static_cast<std::uint8_t>(entry->plain - 'a' + 1), code};
  bool shift = (modifiers & keyWithShift) != 0;
  // Caps Lock with Shift cancels out for letters, giving 'a', while Shift+1 stays '!'.
  if (isLetter(entry->plain) && (modifiers & keyWithCapsLock)) shift = !shift;
  return Key{static_cast<std::uint8_t>(shift ? entry->shifted : entry->plain), code};
}

int pcScanOfChar(char c) {
  // Without the range check, character 0 would match the empty Shift column of Tab and return 15.
  for (const PcKeyEntry& entry : pcKeys)
    if (c >= ' ' && c <= '~' && (entry.plain == c || entry.shifted == c)) return entry.scan;
  return 0;
}

std::optional<Key> keyFromName(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    int scan = pcScanOfChar(c);
    if (scan == 0) return std::nullopt;
    // The character is kept as given: "A" gives 65 with scan code 30, the same Key as pcKey(30,
    // keyWithShift).
    return Key{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(scan)};
  }
  if (name.size() == 6 && sameName(name.substr(0, 5), "Ctrl+")) {
    char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(name[5])));
    if (!isLetter(letter)) return std::nullopt;
    return pcKey(pcScanOfChar(letter), keyWithCtrl);
  }
  // Skipping unnamed entries keeps an empty name from matching the key '1', the first row with no
  // name.
  for (const PcKeyEntry& entry : pcKeys)
    if (!entry.name.empty() && sameName(name, entry.name)) return pcKey(entry.scan, 0);
  return std::nullopt;
}
