/*
 * Does dense matrix arithmetic, linear solving, singular values and two kinds of Lyapunov
 * equation, on matrices stored row by row. Lu::factor() must succeed before solve(),
 * solveTransposed() or inverse() may use the factors, row order and scales it stores.
 * solveLyapunov() builds on those inverses and on congruence(), while solveDiscreteLyapunov()
 * needs products alone. Sizes are not checked here, so callers must pass matrices that fit
 * together. When a Lyapunov solver returns false, its output matrices may hold intermediate
 * values.
 */
#include "engine/noise/dense.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <utility>

namespace noise {

Matrix Matrix::identity(int n) {
  Matrix m(n, n);
  for (int i = 0; i < n; ++i) m(i, i) = 1;
  return m;
}

Matrix multiply(const Matrix& x, const Matrix& y) {
  Matrix r(x.rows, y.cols);
  for (int i = 0; i < x.rows; ++i) {
    Real* out = r.a.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(r.cols);
    // With k outside j, both matrices are walked along their rows. The sums build up in r, which
    // relies on a new Matrix starting at zero.
    for (int k = 0; k < x.cols; ++k) {
      const Real f = x(i, k);
      if (f == 0) continue;
      const Real* in = y.a.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(y.cols);
      for (int j = 0; j < y.cols; ++j) out[j] += f * in[j];
    }
  }
  return r;
}

Matrix transpose(const Matrix& x) {
  Matrix r(x.cols, x.rows);
  for (int i = 0; i < x.rows; ++i)
    for (int j = 0; j < x.cols; ++j) r(j, i) = x(i, j);
  return r;
}

// A yFactor of -1 gives x - y. Both matrices need the same size, since the loop runs over the
// entries of x.
Matrix add(const Matrix& x, const Matrix& y, Real yFactor) {
  Matrix r = x;
  for (std::size_t i = 0; i < r.a.size(); ++i) r.a[i] += yFactor * y.a[i];
  return r;
}

// Forms x * y * x^T, which keeps a symmetric y symmetric up to rounding.
Matrix congruence(const Matrix& x, const Matrix& y) { return multiply(multiply(x, y), transpose(x)); }

// Returns 0 for an empty matrix. A NaN entry is passed over, because std::max(m, NaN) keeps m.
Real largestMagnitude(const Matrix& x) {
  Real m = 0;
  for (Real v : x.a) m = std::max(m, std::fabs(v));
  return m;
}

// Row i of the result is row rows[i] of x, so the list may reorder or repeat rows: {2, 0} puts row
// 2 first.
Matrix pickRows(const Matrix& x, const std::vector<int>& rows) {
  Matrix r(static_cast<int>(rows.size()), x.cols);
  for (int i = 0; i < r.rows; ++i)
    for (int j = 0; j < x.cols; ++j) r(i, j) = x(rows[static_cast<std::size_t>(i)], j);
  return r;
}

Matrix pickColumns(const Matrix& x, const std::vector<int>& cols) {
  Matrix r(x.rows, static_cast<int>(cols.size()));
  for (int i = 0; i < x.rows; ++i)
    for (int j = 0; j < r.cols; ++j) r(i, j) = x(i, cols[static_cast<std::size_t>(j)]);
  return r;
}

// Gaussian elimination with partial pivoting, kept in one matrix: U on and above the diagonal, the
// multipliers of L below it, and L's diagonal of ones implied. m must be square. After false the
// stored factors are incomplete.
bool Lu::factor(const Matrix& m, Real tolerance) {
  n_ = m.rows;
  lu_ = m;
  perm_.resize(static_cast<std::size_t>(n_));
  rowScale_.assign(static_cast<std::size_t>(n_), 1);
  std::iota(perm_.begin(), perm_.end(), 0);
  // Rows of different units (charges beside currents) are brought to one size.
  for (int i = 0; i < n_; ++i) {
    Real big = 0;
    for (int j = 0; j < n_; ++j) big = std::max(big, std::fabs(lu_(i, j)));
    if (big == 0) return false;
    // Scales stay indexed by the original row: later swaps move perm_ but not rowScale_.
    rowScale_[static_cast<std::size_t>(i)] = 1 / big;
    for (int j = 0; j < n_; ++j) lu_(i, j) /= big;
  }
  for (int k = 0; k < n_; ++k) {
    int p = k;
    for (int i = k + 1; i < n_; ++i)
      if (std::fabs(lu_(i, k)) > std::fabs(lu_(p, k))) p = i;
    // Scaling made the largest entry of each row 1, so the tolerance does not depend on the units
    // of m. Writing the test as a negation makes a NaN pivot fail as well.
    if (!(std::fabs(lu_(p, k)) > tolerance)) return false;
    if (p != k) {
      // Whole rows are swapped, including the multipliers left of k, so that L keeps matching
      // perm_.
      for (int j = 0; j < n_; ++j) std::swap(lu_(p, j), lu_(k, j));
      std::swap(perm_[static_cast<std::size_t>(p)], perm_[static_cast<std::size_t>(k)]);
    }
    const Real pivot = lu_(k, k);
    for (int i = k + 1; i < n_; ++i) {
      const Real f = lu_(i, k) / pivot;
      lu_(i, k) = f;
      if (f == 0) continue;
      for (int j = k + 1; j < n_; ++j) lu_(i, j) -= f * lu_(k, j);
    }
  }
  return true;
}

// For m = [[0, 2], [4, 4]] the scales are 1/2 and 1/4 and the row order is {1, 0}. With b = (2,
// 8), x starts as (8/4, 2/2) = (2, 1); the pass with L changes nothing here, and the one with U
// gives x = (1, 1).
Matrix Lu::solve(const Matrix& b) const {
  Matrix x(n_, b.cols);
  const int m = b.cols;
  for (int i = 0; i < n_; ++i) {
    const int src = perm_[static_cast<std::size_t>(i)];
    for (int j = 0; j < m; ++j) x(i, j) = b(src, j) * rowScale_[static_cast<std::size_t>(src)];
  }
  // Whole rows at a time: the inner loops run along the memory.
  for (int i = 0; i < n_; ++i) {
    Real* xi = x.a.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m);
    for (int k = 0; k < i; ++k) {
      const Real f = lu_(i, k);
      if (f == 0) continue;
      const Real* xk = x.a.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(m);
      for (int j = 0; j < m; ++j) xi[j] -= f * xk[j];
    }
  }
  for (int i = n_ - 1; i >= 0; --i) {
    Real* xi = x.a.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(m);
    for (int k = i + 1; k < n_; ++k) {
      const Real f = lu_(i, k);
      if (f == 0) continue;
      const Real* xk = x.a.data() + static_cast<std::size_t>(k) * static_cast<std::size_t>(m);
      for (int j = 0; j < m; ++j) xi[j] -= f * xk[j];
    }
    const Real d = lu_(i, i);
    for (int j = 0; j < m; ++j) xi[j] /= d;
  }
  return x;
}

Matrix Lu::solveTransposed(const Matrix& b) const {
  // With S the row scales and P the row order, P S m = L U, so m^T y = b is
  // U^T L^T (P S^-1 y) = b.
  Matrix y(n_, b.cols);
  for (int j = 0; j < b.cols; ++j) {
    std::vector<Real> t(static_cast<std::size_t>(n_));
    for (int i = 0; i < n_; ++i) {  // U^T t = b
      Real s = b(i, j);
      for (int k = 0; k < i; ++k) s -= lu_(k, i) * t[static_cast<std::size_t>(k)];
      // U^T carries U's diagonal, so this pass divides; the L^T pass below does not, its diagonal
      // being ones.
      t[static_cast<std::size_t>(i)] = s / lu_(i, i);
    }
    for (int i = n_ - 1; i >= 0; --i) {  // L^T t' = t
      Real s = t[static_cast<std::size_t>(i)];
      for (int k = i + 1; k < n_; ++k) s -= lu_(k, i) * t[static_cast<std::size_t>(k)];
      t[static_cast<std::size_t>(i)] = s;
    }
    for (int i = 0; i < n_; ++i) {
      const int src = perm_[static_cast<std::size_t>(i)];
      // Undoes P and S^-1: entry i returns to its original row src, times that row's scale.
      y(src, j) = t[static_cast<std::size_t>(i)] * rowScale_[static_cast<std::size_t>(src)];
    }
  }
  return y;
}

Matrix Lu::inverse() const { return solve(Matrix::identity(n_)); }

// One-sided Jacobi method: pairs of columns of g are rotated towards being orthogonal, and v
// gathers the same rotations, so g = x * v holds throughout up to rounding. The column lengths
// then serve as the singular values, and the columns divided by them as left vectors. s gets n
// entries, u is m by m and v is n by n.
Svd singularValues(const Matrix& x) {
  const int m = x.rows, n = x.cols;
  Matrix g = x;
  Matrix v = Matrix::identity(n);
  const Real eps = std::numeric_limits<Real>::epsilon();
  for (int sweep = 0; sweep < 80; ++sweep) {
    bool rotated = false;
    for (int p = 0; p < n - 1; ++p) {
      for (int q = p + 1; q < n; ++q) {
        Real alpha = 0, beta = 0, gamma = 0;
        for (int i = 0; i < m; ++i) {
          alpha += g(i, p) * g(i, p);
          beta += g(i, q) * g(i, q);
          gamma += g(i, p) * g(i, q);
        }
        // Pairs orthogonal to within rounding are left alone. A sweep that rotates nothing ends
        // the loop, and 80 sweeps bound it.
        if (gamma == 0 || std::fabs(gamma) <= eps * std::sqrt(alpha * beta)) continue;
        rotated = true;
        const Real zeta = (beta - alpha) / (2 * gamma);
        // t is the tangent of the smaller angle that makes the two columns orthogonal. Columns (1,
        // 0) and (1, 1) have alpha = 1, beta = 2 and gamma = 1, so zeta = 0.5 and t is about
        // 0.618; their lengths become about 0.618 and 1.618. A zeta of 0 counts as positive,
        // giving t = 1 instead of no rotation.
        const Real t = (zeta >= 0 ? 1 : -1) / (std::fabs(zeta) + std::sqrt(1 + zeta * zeta));
        const Real c = 1 / std::sqrt(1 + t * t), s = c * t;
        for (int i = 0; i < m; ++i) {
          const Real gp = g(i, p), gq = g(i, q);
          g(i, p) = c * gp - s * gq;
          g(i, q) = s * gp + c * gq;
        }
        for (int i = 0; i < n; ++i) {
          const Real vp = v(i, p), vq = v(i, q);
          v(i, p) = c * vp - s * vq;
          v(i, q) = s * vp + c * vq;
        }
      }
    }
    if (!rotated) break;
  }
  std::vector<Real> norms(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    Real s = 0;
    for (int i = 0; i < m; ++i) s += g(i, j) * g(i, j);
    norms[static_cast<std::size_t>(j)] = std::sqrt(s);
  }
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  // Ties keep their order (std::sort with the index as the second key).
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const Real na = norms[static_cast<std::size_t>(a)], nb = norms[static_cast<std::size_t>(b)];
    return na != nb ? na > nb : a < b;
  });
  Svd d;
  d.v = pickColumns(v, order);
  d.s.resize(static_cast<std::size_t>(n));
  d.u = Matrix(m, m);
  // The left vectors of the non-zero values, then an orthonormal completion.
  const Real largest = n > 0 ? norms[static_cast<std::size_t>(order[0])] : 0;
  int filled = 0;
  for (int j = 0; j < n && j < m; ++j) {
    const Real sj = norms[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
    d.s[static_cast<std::size_t>(j)] = sj;
    // Values at rounding level give no reliable direction, so no column of u is taken from them.
    // They sort last, so the columns filled here still line up with s.
    if (!(sj > largest * eps * static_cast<Real>(4 * std::max(m, n))) || sj == 0) continue;
    for (int i = 0; i < m; ++i) d.u(i, filled) = g(i, order[static_cast<std::size_t>(j)]) / sj;
    ++filled;
  }
  // With more columns than rows, the values past m have no left vector but still belong in s.
  for (int j = m; j < n; ++j) d.s[static_cast<std::size_t>(j)] = norms[static_cast<std::size_t>(order[static_cast<std::size_t>(j)])];
  for (int e = 0; e < m && filled < m; ++e) {
    std::vector<Real> c(static_cast<std::size_t>(m), 0);
    c[static_cast<std::size_t>(e)] = 1;
    // The second pass removes what rounding left behind in the first.
    for (int pass = 0; pass < 2; ++pass) {
      for (int k = 0; k < filled; ++k) {
        Real dot = 0;
        for (int i = 0; i < m; ++i) dot += d.u(i, k) * c[static_cast<std::size_t>(i)];
        for (int i = 0; i < m; ++i) c[static_cast<std::size_t>(i)] -= dot * d.u(i, k);
      }
    }
    Real norm = 0;
    for (Real ci : c) norm += ci * ci;
    norm = std::sqrt(norm);
    if (norm < 0.5) continue;
    for (int i = 0; i < m; ++i) d.u(i, filled) = c[static_cast<std::size_t>(i)] / norm;
    ++filled;
  }
  return d;
}

// Relies on s running from largest to smallest. For s = (4, 1e-3, 1e-12) and relative = 1e-9 the
// bar is 4e-9, so the rank is 2.
int numericalRank(const Svd& d, Real relative) {
  if (d.s.empty() || d.s[0] == 0) return 0;
  int r = 0;
  for (Real s : d.s)
    if (s > relative * d.s[0]) ++r;
  return r;
}

// Replaces each q by the X that solves a X + X a^T + q = 0, and r, unless null, by the solution of
// a^T X + X a + r = 0. Newton's iteration for the matrix sign drives ak towards -I when a is
// Hurwitz, while X keeps solving the equation with the current ak and q. For a = -2 and q = 4 the
// first step has c = 2 and gives ak = -1 and q = 2; the final halving leaves X = 1.
bool solveLyapunov(const Matrix& a, std::vector<Matrix>& q, Matrix* r) {
  const int n = a.rows;
  if (n == 0) return true;
  Matrix ak = a;
  const Real eps = std::numeric_limits<Real>::epsilon();
  for (int it = 0; it < 100; ++it) {
    Lu lu;
    if (!lu.factor(ak, eps * 16)) return false;
    const Matrix z = lu.inverse();
    // Scaling by the geometric mean of ||ak|| and 1 / ||ak^-1|| speeds the start.
    Real na = 0, nz = 0;
    for (Real v : ak.a) na += v * v;
    for (Real v : z.a) nz += v * v;
    const Real c = std::sqrt(std::sqrt(na / nz));
    Matrix next(n, n);
    for (std::size_t i = 0; i < next.a.size(); ++i) next.a[i] = (ak.a[i] / c + c * z.a[i]) / 2;
    for (Matrix& qi : q) {
      // q must be updated with the same z and c as ak, or the two would no longer belong to one
      // equation.
      const Matrix t = congruence(z, qi);
      for (std::size_t i = 0; i < qi.a.size(); ++i) qi.a[i] = (qi.a[i] / c + c * t.a[i]) / 2;
    }
    if (r) {
      const Matrix t = congruence(transpose(z), *r);
      for (std::size_t i = 0; i < r->a.size(); ++i) r->a[i] = (r->a[i] / c + c * t.a[i]) / 2;
    }
    Real change = 0, size = 0;
    for (std::size_t i = 0; i < next.a.size(); ++i) {
      change = std::max(change, std::fabs(next.a[i] - ak.a[i]));
      size = std::max(size, std::fabs(next.a[i]));
    }
    ak = std::move(next);
    if (change <= size * std::sqrt(eps) * 1e-2) {
      // One more step finishes the quadratic convergence.
      Lu last;
      if (!last.factor(ak, eps * 16)) return false;
      const Matrix zl = last.inverse();
      for (Matrix& qi : q) {
        const Matrix t = congruence(zl, qi);
        for (std::size_t i = 0; i < qi.a.size(); ++i) qi.a[i] = (qi.a[i] + t.a[i]) / 2;
      }
      if (r) {
        const Matrix t = congruence(transpose(zl), *r);
        for (std::size_t i = 0; i < r->a.size(); ++i) r->a[i] = (r->a[i] + t.a[i]) / 2;
      }
      for (std::size_t i = 0; i < ak.a.size(); ++i) ak.a[i] = (ak.a[i] + zl.a[i]) / 2;
      // The sign of a Hurwitz matrix is -I.
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          if (std::fabs(ak(i, j) + (i == j ? 1 : 0)) > 1e-6) return false;
      // With ak = -I the equation reads -2 X + q = 0, hence the halving.
      for (Matrix& qi : q)
        for (Real& v : qi.a) v /= 2;
      if (r)
        for (Real& v : r->a) v /= 2;
      return true;
    }
  }
  return false;
}

// Sums w + f w f^T + f^2 w (f^2)^T + ..., the solution of s = f s f^T + w, doubling the number of
// terms each round. For f = 0.5 and w = 3, s runs 3, 3.75, 3.984375 towards 4.
bool solveDiscreteLyapunov(const Matrix& f, const Matrix& w, Matrix& s) {
  s = w;
  Matrix fk = f;
  const Real eps = std::numeric_limits<Real>::epsilon();
  // 2^40 periods of memory (a pole within about 1e-12 of the unit circle)
  // count as none settling: rounding alone would end a true integrator's sum.
  for (int it = 0; it < 40; ++it) {
    // fk is f to the power 2^it, so it turns the 2^it terms already in s into the next 2^it.
    const Matrix inc = congruence(fk, s);
    Real incSize = 0, size = 0;
    for (std::size_t i = 0; i < s.a.size(); ++i) {
      s.a[i] += inc.a[i];
      incSize = std::max(incSize, std::fabs(inc.a[i]));
      size = std::max(size, std::fabs(s.a[i]));
    }
    if (!std::isfinite(size)) return false;
    // Stops once the newest terms are below the rounding of the largest entry in s.
    if (incSize <= size * eps) return true;
    fk = multiply(fk, fk);
    // A power that has vanished leaves no terms to add, as for f = [[0, 1], [0, 0]] after one
    // squaring.
    if (largestMagnitude(fk) == 0) return true;
  }
  return false;
}

}  // namespace noise
