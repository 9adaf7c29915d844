#pragma once
// The "Directory" window: the files that match the "Mask" field, listed in
// cells of the canvas and picked with the left button into the "Filename"
// field of the "Netlist File" window.
#include <string>
#include <string_view>
#include <vector>

#include "ui/object.h"

// Whether the name matches the wildcard pattern: '*' any run of characters,
// '?' any one; letters match in either case; "*.*" matches every name.
bool wildcardMatch(std::string_view pattern, std::string_view name);
// The mask's drive and directory part, up to and including its last '/',
// '\' or ':' (empty when it has none).
std::string maskDirectory(std::string_view mask);
// Names (without directory) of every entry that matches the mask: files of
// any kind and directories, in name order.
std::vector<std::string> searchDirectory(std::string_view mask);

inline constexpr int directoryCellWidth = 78;
inline constexpr int directoryCellHeight = 8;
