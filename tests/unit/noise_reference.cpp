/*
 * Computes the variance and spectral density of the noise sampled at one node, by following the
 * covariance of all node voltages through a clock period. For each phase, attempt builds
 * capacitance, conductance and noise matrices from the circuit, and discretise turns them into a
 * transition matrix and an added covariance. These are chained over one period, periodic sums them
 * to the steady state, and a complex solve per frequency gives the density. Small dense long
 * double matrices carry everything. An attempt without a steady state returns with ok false, which
 * lets referenceNoise go on to the next choice of amplifier polarities.
 */
#include "noise_reference.h"

#include <cmath>
#include <complex>
#include <string>

namespace {

using L = long double;
constexpr L kB = 1.380649e-23L;

// Dense matrix of n rows and m columns, stored row by row: element (i, j) sits at i * m + j. A
// sized matrix starts at zero, which the accumulating code relies on.
struct Mat {
  int n = 0, m = 0;
  std::vector<L> a;
  Mat() = default;
  Mat(int r, int c) : n(r), m(c), a(static_cast<std::size_t>(r * c), 0) {}
  L& operator()(int i, int j) { return a[static_cast<std::size_t>(i * m + j)]; }
  L operator()(int i, int j) const { return a[static_cast<std::size_t>(i * m + j)]; }
};

Mat eye(int n) {
  Mat r(n, n);
  for (int i = 0; i < n; ++i) r(i, i) = 1;
  return r;
}
Mat mul(const Mat& x, const Mat& y) {
  Mat r(x.n, y.m);
  for (int i = 0; i < x.n; ++i)
    for (int k = 0; k < x.m; ++k) {
      // Skipping zero factors saves the whole inner loop, which pays off on sparse circuit
      // matrices.
      const L f = x(i, k);
      if (f != 0)
        for (int j = 0; j < y.m; ++j) r(i, j) += f * y(k, j);
    }
  return r;
}
Mat tr(const Mat& x) {
  Mat r(x.m, x.n);
  for (int i = 0; i < x.n; ++i)
    for (int j = 0; j < x.m; ++j) r(j, i) = x(i, j);
  return r;
}
// x^-1 y by Gauss-Jordan with partial pivoting.
Mat solve(Mat x, Mat y) {
  // Both arguments are copies and are reduced in place. x must be square and nonsingular, and y
  // may have any number of columns.
  const int n = x.n;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i)
      if (std::fabs(x(i, k)) > std::fabs(x(p, k))) p = i;
    for (int j = 0; j < n; ++j) std::swap(x(k, j), x(p, j));
    for (int j = 0; j < y.m; ++j) std::swap(y(k, j), y(p, j));
    // The pivot is copied because the next loop overwrites x(k, k) with 1; the later entries would
    // otherwise be divided by 1.
    const L piv = x(k, k);
    for (int j = 0; j < n; ++j) x(k, j) /= piv;
    for (int j = 0; j < y.m; ++j) y(k, j) /= piv;
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      const L f = x(i, k);
      if (f == 0) continue;
      for (int j = 0; j < n; ++j) x(i, j) -= f * x(k, j);
      for (int j = 0; j < y.m; ++j) y(i, j) -= f * y(k, j);
    }
  }
  return y;
}
// Largest row sum of absolute values, used to decide how short a step must be.
L normInf(const Mat& x) {
  L best = 0;
  for (int i = 0; i < x.n; ++i) {
    L s = 0;
    for (int j = 0; j < x.m; ++j) s += std::fabs(x(i, j));
    best = std::max(best, s);
  }
  return best;
}
// Sums the exponential series through the 40th power; each term is the previous one times x / k.
// It needs a small argument, hence the step halving in discretise.
Mat expTaylor(const Mat& x) {
  Mat sum = eye(x.n), term = eye(x.n);
  for (int k = 1; k <= 40; ++k) {
    term = mul(term, x);
    for (L& v : term.a) v /= k;
    for (std::size_t i = 0; i < sum.a.size(); ++i) sum.a[i] += term.a[i];
  }
  return sum;
}

struct Discrete {
  Mat phi, q;  // x(T) = phi x(0) + noise of covariance q
};

// Exact discretisation over t of x' = a x + white noise of covariance rate w.
Discrete discretise(const Mat& a, const Mat& w, L t) {
  const int n = a.n;
  int k = 0;
  // Halve the step until norm times step is at most 0.25, counting the halvings. A product of 1
  // goes to 0.5 and then 0.25, so k = 2 and two doublings restore the full length.
  L h = t;
  while (normInf(a) * h > 0.25L) h /= 2, ++k;
  Mat block(2 * n, 2 * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      block(i, j) = -a(i, j) * h;
      block(i, n + j) = w(i, j) * h;
      block(n + i, n + j) = a(j, i) * h;
    }
  const Mat e = expTaylor(block);
  Discrete d{Mat(n, n), Mat(n, n)};
  Mat f12(n, n), f22(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      f12(i, j) = e(i, n + j);
      f22(i, j) = e(n + i, n + j);
    }
  // The lower right block is the exponential of the transposed a, so its transpose is phi.
  // Multiplying phi by the upper right block gives the covariance gathered over h.
  d.phi = tr(f22);
  d.q = mul(d.phi, f12);
  for (int s = 0; s < k; ++s) {
    // Noise from the first half is carried through the second half and added to the second half's
    // own. This must use phi of the current step, so phi is squared only afterwards.
    const Mat add = mul(mul(d.phi, d.q), tr(d.phi));
    for (std::size_t i = 0; i < d.q.a.size(); ++i) d.q.a[i] += add.a[i];
    d.phi = mul(d.phi, d.phi);
  }
  return d;
}

// Solves s = phi s phi^T + w by doubling: after j passes s holds the first 2^j terms of the
// series, so 3 passes cover 8 periods. It returns false when the sum overflows or has not settled
// after 80 passes, as for a loop that accumulates noise without bound.
bool periodic(const Mat& phi, const Mat& w, Mat& s) {
  s = w;
  Mat f = phi;
  for (int it = 0; it < 80; ++it) {
    const Mat add = mul(mul(f, s), tr(f));
    L inc = 0, size = 0;
    for (std::size_t i = 0; i < s.a.size(); ++i) {
      s.a[i] += add.a[i];
      inc = std::max(inc, std::fabs(add.a[i]));
      size = std::max(size, std::fabs(s.a[i]));
    }
    if (!std::isfinite(size)) return false;
    if (inc <= size * 1e-19L) return true;
    f = mul(f, f);
  }
  return false;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Bit k of signs selects the polarity of nullor k. The result keeps ok false if the circuit has no
// steady state or the output node is held at ground.
ReferenceResult attempt(const Circuit& c, const ReferenceSettings& st, const std::vector<long double>& freqs,
                        unsigned signs) {
  const int P = c.phaseCount;
  // A (noiseless) voltage source to ground ties its node to ground; the
  // others become large conductances.
  std::vector<int> state(static_cast<std::size_t>(c.nodeCount) + 1, -1);
  int n = 0;
  for (int k = 1; k <= c.nodeCount; ++k) {
    bool tied = false;
    for (int i = 1; i <= c.elementCount; ++i) {
      const Element& e = c.elements[static_cast<std::size_t>(i)];
      if (e.kind == ElementKind::VoltageSource && ((e.node1 == k && e.node2 == 0) || (e.node2 == k && e.node1 == 0)))
        tied = true;
    }
    if (!tied) state[static_cast<std::size_t>(k)] = n++;
  }
  // Gives the matrix index of a node, or -1 for ground, tied nodes and negative numbers; the
  // stamps leave out those rows and columns.
  auto at = [&](int node) { return node >= 0 ? state[static_cast<std::size_t>(node)] : -1; };
  Mat cap(n, n);
  // Adds a current g * (v(cp) - v(cm)) that leaves node a and enters node b. With the control pair
  // equal to a and b this is an ordinary conductance or capacitance.
  auto stamp = [&](Mat& m, int a, int b, int cp, int cm, L g) {
    const int ia = at(a), ib = at(b), ic = at(cp), id = at(cm);
    if (ia >= 0 && ic >= 0) m(ia, ic) += g;
    if (ia >= 0 && id >= 0) m(ia, id) -= g;
    if (ib >= 0 && id >= 0) m(ib, id) += g;
    if (ib >= 0 && ic >= 0) m(ib, ic) -= g;
  };
  // A node with no other capacitance would leave a zero row in cap, which could then not be
  // inverted.
  for (int i = 0; i < n; ++i) cap(i, i) += st.parasitic;
  // A load on every amplifier output keeps its fast noise band (about
  // gm / load) from reaching the sample: invisible to an ideal amplifier.
  for (const NullorRecord& o : c.nullors)
    if (at(o.z) >= 0) cap(at(o.z), at(o.z)) += st.outputLoad;
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    if (e.kind == ElementKind::Amplifier && at(e.node1) >= 0) cap(at(e.node1), at(e.node1)) += st.outputLoad;
  }
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    if (e.kind == ElementKind::Capacitor) stamp(cap, e.node1, e.node2, e.node1, e.node2, e.value);
  }
  std::vector<Discrete> steps;
  for (int q = 1; q <= P; ++q) {
    Mat g(n, n);
    // Each noise current source has its two end nodes in ends and its one-sided density at the
    // same index in dens, so both must grow together.
    std::vector<std::pair<int, int>> ends;
    std::vector<L> dens;
    const L kT4 = 4 * kB * st.temperature;
    for (int i = 1; i <= c.elementCount; ++i) {
      const Element& e = c.elements[static_cast<std::size_t>(i)];
      switch (e.kind) {
        case ElementKind::Resistor:
          stamp(g, e.node1, e.node2, e.node1, e.node2, 1 / e.value);
          // Resistors whose name starts with Rd_ conduct but add no noise. Likewise only
          // transconductors named Gm_ get channel noise below.
          if (!startsWith(e.name, "Rd_")) ends.push_back({e.node1, e.node2}), dens.push_back(kT4 / e.value);
          break;
        case ElementKind::Transconductor:
          stamp(g, e.node1, e.node2, e.controlPlus, e.controlMinus, e.value);
          if (startsWith(e.name, "Gm_")) ends.push_back({e.node1, e.node2}), dens.push_back(kT4 * st.gamma * std::fabs(e.value));
          break;
        case ElementKind::VoltageSource:
          if (e.node1 != 0 && e.node2 != 0) stamp(g, e.node1, e.node2, e.node1, e.node2, st.stiff);
          break;
        case ElementKind::Amplifier:
          stamp(g, e.node1, e.node2, e.node1, e.node2, st.stiff);
          // With the line above, the current balances when the output difference equals e.value
          // times the input difference: a gain of 2 and 0.1 V at the input settle near 0.2 V.
          stamp(g, e.node1, e.node2, e.inputPlus, e.inputMinus, -st.stiff * e.value);
          break;
        default:
          break;
      }
    }
    for (std::size_t k = 0; k < c.nullors.size(); ++k) {
      const NullorRecord& o = c.nullors[k];
      const L gm = ((signs >> k) & 1u) ? -st.stiff : st.stiff;
      if (at(o.z) >= 0 && at(o.x) >= 0) g(at(o.z), at(o.x)) += gm;
      if (at(o.z) >= 0 && at(o.y) >= 0) g(at(o.z), at(o.y)) -= gm;
    }
    for (const SwitchRecord& s : c.switches) {
      // Phase q is bit q - 1 of the mask: a switch closed in phases 1 and 3 has mask 5. An open
      // switch adds neither conductance nor noise.
      if (!(s.phases & (1u << (q - 1)))) continue;
      const L ron = s.onResistance > 0 ? s.onResistance : st.onResistance;
      stamp(g, s.a, s.b, s.a, s.b, 1 / ron);
      ends.push_back({s.a, s.b});
      dens.push_back(kT4 / ron);
    }
    Mat b(n, static_cast<int>(ends.size()));
    for (std::size_t k = 0; k < ends.size(); ++k) {
      if (at(ends[k].first) >= 0) b(at(ends[k].first), static_cast<int>(k)) += 1;
      if (at(ends[k].second) >= 0) b(at(ends[k].second), static_cast<int>(k)) -= 1;
    }
    // From cap v' = -g v + b i, the system matrix is -cap^-1 g and the noise enters through cap^-1
    // b.
    Mat a = solve(cap, g);
    for (L& v : a.a) v = -v;
    const Mat cb = solve(cap, b);
    Mat w(n, n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        for (int k = 0; k < b.m; ++k) w(i, j) += cb(i, k) * cb(j, k) * dens[static_cast<std::size_t>(k)] / 2;
    steps.push_back(discretise(a, w, st.phaseLength));
  }
  Mat phi = eye(n), wsum(n, n);
  // The period starts just after the output phase so that it ends with it: 4 phases and output
  // phase 1 give the order 2, 3, 4, 1.
  for (int t = 1, q = st.outputPhase % P + 1; t <= P; ++t, q = q % P + 1) {
    const Discrete& d = steps[static_cast<std::size_t>(q - 1)];
    phi = mul(d.phi, phi);
    // Noise of earlier phases passes through the present one before that phase's own noise is
    // added.
    wsum = mul(mul(d.phi, wsum), tr(d.phi));
    for (std::size_t i = 0; i < wsum.a.size(); ++i) wsum.a[i] += d.q.a[i];
  }
  ReferenceResult r;
  Mat s;
  if (!periodic(phi, wsum, s)) return r;
  const int o = at(st.outputNode);
  if (o < 0) return r;
  r.variance = s(o, o);
  for (long double f : freqs) {
    const L om = 2 * 3.14159265358979323846264338327950288L * f / st.samplingFrequency;
    // One period of delay. The autocovariance at lag k is phi^k s, so the sum over lags from 0 on
    // is a geometric series, obtained from one linear solve.
    const std::complex<L> e(std::cos(om), -std::sin(om));
    // (I - phi e) x = s e_o, by complex elimination.
    std::vector<std::complex<L>> m(static_cast<std::size_t>(n * n)), x(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      for (int j = 0; j < n; ++j) m[static_cast<std::size_t>(i * n + j)] = std::complex<L>(i == j ? 1 : 0, 0) - phi(i, j) * e;
      x[static_cast<std::size_t>(i)] = s(i, o);
    }
    for (int k = 0; k < n; ++k) {
      int p = k;
      for (int i = k + 1; i < n; ++i)
        if (std::abs(m[static_cast<std::size_t>(i * n + k)]) > std::abs(m[static_cast<std::size_t>(p * n + k)])) p = i;
      for (int j = 0; j < n; ++j) std::swap(m[static_cast<std::size_t>(k * n + j)], m[static_cast<std::size_t>(p * n + j)]);
      std::swap(x[static_cast<std::size_t>(k)], x[static_cast<std::size_t>(p)]);
      for (int i = k + 1; i < n; ++i) {
        const std::complex<L> f2 = m[static_cast<std::size_t>(i * n + k)] / m[static_cast<std::size_t>(k * n + k)];
        for (int j = k; j < n; ++j) m[static_cast<std::size_t>(i * n + j)] -= f2 * m[static_cast<std::size_t>(k * n + j)];
        x[static_cast<std::size_t>(i)] -= f2 * x[static_cast<std::size_t>(k)];
      }
    }
    for (int i = n - 1; i >= 0; --i) {
      std::complex<L> v = x[static_cast<std::size_t>(i)];
      for (int j = i + 1; j < n; ++j) v -= m[static_cast<std::size_t>(i * n + j)] * x[static_cast<std::size_t>(j)];
      x[static_cast<std::size_t>(i)] = v / m[static_cast<std::size_t>(i * n + i)];
    }
    // Positive and negative lags contribute equally, and lag 0 is counted twice, so it is taken
    // off once. For phi = 0 the density is 2 s / fs, which integrates over 0 to fs / 2 to the
    // variance.
    const L sdisc = 2 * x[static_cast<std::size_t>(o)].real() - s(o, o);
    r.density.push_back(2 * sdisc / st.samplingFrequency);
  }
  r.ok = true;
  return r;
}

}  // namespace

// Tries the polarity combinations in order and returns the first that succeeds: two nullors give
// signs 0 to 3, none gives a single attempt. If all fail, the default result with ok false is
// returned.
ReferenceResult referenceNoise(const Circuit& c, const ReferenceSettings& st, const std::vector<long double>& freqs) {
  // An amplifier's polarity is not in the nullor: the stable one is found by trying.
  const unsigned combos = 1u << c.nullors.size();
  for (unsigned signs = 0; signs < combos; ++signs) {
    ReferenceResult r = attempt(c, st, freqs, signs);
    if (r.ok) return r;
  }
  return {};
}
