#pragma once
// Masks floating-point traps for the life of the guard. Libraries we call
// (SDL, the X and sound servers' clients) compute with NaNs and infinities
// freely; the program may run with FE_DIVBYZERO, FE_OVERFLOW and FE_INVALID
// trapping. Flags raised inside are discarded, the program's own restored,
// then the traps in force before are enabled again.
#include <cfenv>

class FpTrapsMasked {
 public:
  FpTrapsMasked() {
    std::fegetexceptflag(&flags_, FE_ALL_EXCEPT);
#ifdef __GLIBC__
    traps_ = fegetexcept();
    if (traps_ != 0) fedisableexcept(FE_ALL_EXCEPT);
#endif
  }
  ~FpTrapsMasked() {
    // A trapping flag left set would fire at the next operation once its
    // trap is enabled again, so only the quiet ones come back.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::fesetexceptflag(&flags_, FE_ALL_EXCEPT & ~traps_);
#ifdef __GLIBC__
    if (traps_ != 0) feenableexcept(traps_);
#endif
  }
  FpTrapsMasked(const FpTrapsMasked&) = delete;
  FpTrapsMasked& operator=(const FpTrapsMasked&) = delete;

 private:
  std::fexcept_t flags_{};
  int traps_ = 0;
};

// The traps the program runs with.
inline constexpr int programFpTraps = FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID;

// Enables the program's traps for the life of the guard. A flag raised
// before, harmless while its trap was masked, would fire at the next
// operation, so the flags are cleared first; on the way out they are
// cleared again and the traps in force before come back.
class FpTrapsEnabled {
 public:
  FpTrapsEnabled() {
    std::feclearexcept(FE_ALL_EXCEPT);
#ifdef __GLIBC__
    traps_ = fegetexcept();
    feenableexcept(programFpTraps);
#endif
  }
  ~FpTrapsEnabled() {
#ifdef __GLIBC__
    fedisableexcept(FE_ALL_EXCEPT);
#endif
    std::feclearexcept(FE_ALL_EXCEPT);
#ifdef __GLIBC__
    if (traps_ != 0) feenableexcept(traps_);
#endif
  }
  FpTrapsEnabled(const FpTrapsEnabled&) = delete;
  FpTrapsEnabled& operator=(const FpTrapsEnabled&) = delete;

 private:
  int traps_ = 0;
};
