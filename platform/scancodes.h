#pragma once
// The PC scan codes the toolkit and the program read: the code of a key,
// and the second code of an extended key (first code 0).
namespace scan {
inline constexpr int escape = 1;
inline constexpr int enter = 28;
inline constexpr int space = 57;
inline constexpr int home = 71;
inline constexpr int up = 72;
inline constexpr int pageUp = 73;
inline constexpr int left = 75;
inline constexpr int right = 77;
inline constexpr int end = 79;
inline constexpr int down = 80;
inline constexpr int pageDown = 81;
inline constexpr int insert = 82;
inline constexpr int del = 83;
}  // namespace scan
