#pragma once
// KOLP's own complex number: a pair of Real passed by value. Multiplication
// keeps an exact zero exact, so 0 times a huge or infinite value stays 0.
#include "engine/build.h"

struct Complex {
  Real re = 0;
  Real im = 0;
};

inline bool isExactZero(Complex x) { return x.re == 0 && x.im == 0; }

// Exactly 0 + 0j when either factor is exactly 0 + 0j.
inline Complex complexMultiply(Complex x, Complex y) {
  if (isExactZero(x) || isExactZero(y)) return {0, 0};
  return {x.re * y.re - x.im * y.im, x.re * y.im + x.im * y.re};
}

// No test for a zero divisor: callers divide only by values that passed a
// threshold test.
inline Complex complexDivide(Complex x, Complex y) {
  Real e = y.re * y.re + y.im * y.im;
  Complex t = complexMultiply(x, {y.re, -y.im});
  return {t.re / e, t.im / e};
}

// |re| + |im|: the magnitude every comparison of the solver uses.
inline Real magnitude(Complex x) { return (x.re < 0 ? -x.re : x.re) + (x.im < 0 ? -x.im : x.im); }
