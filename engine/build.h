#pragma once
// Build-time choices of the three programs. KOLP_VARIANT is 0 for kolp,
// 1 for kolpx and 2 for kolps; nothing else differs between them.

#ifndef KOLP_VARIANT
#error "KOLP_VARIANT must be defined by the build"
#endif

#if KOLP_VARIANT == 2
// Stands in for the 48-bit real: at least its precision and range.
using Real = double;
#else
using Real = long double;
#endif
using StoredReal = double;

enum class Variant { Kolp = 0, Kolpx = 1, Kolps = 2 };
inline constexpr Variant buildVariant = static_cast<Variant>(KOLP_VARIANT);

// Digits of the exponent in scientific texts.
inline constexpr int scientificExponentDigits = buildVariant == Variant::Kolps ? 2 : 4;
// Halves round to even in the extended builds and away from zero in kolps.
inline constexpr bool halvesAwayFromZero = buildVariant == Variant::Kolps;
// The two real-mode programs run within a small heap.
inline constexpr bool realModeMemory = buildVariant != Variant::Kolp;

inline constexpr const char* programName =
    buildVariant == Variant::Kolp ? "kolp" : buildVariant == Variant::Kolpx ? "kolpx" : "kolps";
inline constexpr const char* buildLine =
    buildVariant == Variant::Kolp    ? "Extended precision; Protected mode"
    : buildVariant == Variant::Kolpx ? "Extended precision; Real mode"
                                     : "Single precision; Real mode";

// Pixel rounding of a real: nearest integer, halves as the build says.
long roundToPixel(Real x);
