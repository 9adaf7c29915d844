#pragma once
// Small dense real matrices for the noise analysis: products, LU solves, a
// one-sided Jacobi SVD and the sign-function solution of Lyapunov equations.
// Sizes are those of one phase of a circuit (at most a few hundred).
#include <cstddef>
#include <vector>

#include "engine/build.h"

namespace noise {

struct Matrix {
  int rows = 0, cols = 0;
  std::vector<Real> a;  // row-major

  Matrix() = default;
  Matrix(int r, int c) : rows(r), cols(c), a(static_cast<std::size_t>(r) * static_cast<std::size_t>(c), Real{0}) {}
  static Matrix identity(int n);
  Real& operator()(int r, int c) { return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)]; }
  Real operator()(int r, int c) const {
    return a[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols) + static_cast<std::size_t>(c)];
  }
};

Matrix multiply(const Matrix& x, const Matrix& y);
Matrix transpose(const Matrix& x);
Matrix add(const Matrix& x, const Matrix& y, Real yFactor = 1);
// x y x^T.
Matrix congruence(const Matrix& x, const Matrix& y);
Real largestMagnitude(const Matrix& x);
// Rows (or columns) picked by index.
Matrix pickRows(const Matrix& x, const std::vector<int>& rows);
Matrix pickColumns(const Matrix& x, const std::vector<int>& cols);

// LU with partial pivoting on a row-equilibrated copy.
class Lu {
 public:
  // False when a pivot is below tolerance times the largest entry of its
  // scaled column.
  bool factor(const Matrix& m, Real tolerance);
  Matrix solve(const Matrix& b) const;            // m^-1 b
  Matrix solveTransposed(const Matrix& b) const;  // m^-T b
  Matrix inverse() const;
  int size() const { return n_; }

 private:
  int n_ = 0;
  Matrix lu_;
  std::vector<int> perm_;
  std::vector<Real> rowScale_;
};

// x = U diag(s) V^T with U, V orthogonal (n x n); s in decreasing order.
struct Svd {
  Matrix u, v;
  std::vector<Real> s;
};
Svd singularValues(const Matrix& x);
// The number of singular values above relative times the largest.
int numericalRank(const Svd& d, Real relative);

// The solutions X of a X + X a^T + q[i] = 0 for every q[i] and Y of
// a^T Y + Y a + r = 0, for a Hurwitz a. False when a is not Hurwitz (an
// eigenvalue on or right of the imaginary axis), or the iteration fails.
bool solveLyapunov(const Matrix& a, std::vector<Matrix>& q, Matrix* r);

// The solution S of S = f S f^T + w (f of spectral radius below 1 on what w
// excites), by doubling; false when it does not converge within 2^40 terms.
bool solveDiscreteLyapunov(const Matrix& f, const Matrix& w, Matrix& s);

}  // namespace noise
