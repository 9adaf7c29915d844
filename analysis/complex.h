#pragma once
// KOLP's own complex number: a pair of Real passed by value. Multiplication
// keeps an exact zero exact, so 0 times a huge or infinite value stays 0.
#include "core/build.h"

struct Complex {
  Real re = 0;
  Real im = 0;
};

// Exactly 0 + 0j when either factor is exactly 0 + 0j.
Complex complexMultiply(Complex x, Complex y);
// No test for a zero divisor: callers divide only by values that passed a
// threshold test.
Complex complexDivide(Complex x, Complex y);
