#pragma once
// What every fuzz target shares: the program's floating-point traps, so that
// an overflow, a division by zero or an invalid operation is a finding, as it
// would be a run-time error of the program.
#include <cfenv>

inline void enableProgramTraps() {
  feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
}
