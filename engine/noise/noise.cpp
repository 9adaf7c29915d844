/*
 * Computes the sampled noise of a periodically switched circuit at one output node and phase, and
 * its spectrum. analyseNoise solves each phase as a continuous-time circuit for the settled
 * covariance of its node voltages, then carries these deviations from phase to phase through the
 * charge equations to get the output variance and the share of each source. The equations,
 * covariances and charge injections it leaves in NoiseAnalysis feed densityAt, which
 * noiseDensities evaluates at given frequencies and bandNoise integrates. Both need an analysis
 * whose ok is set and whose circuit still exists.
 */
#include "engine/noise/noise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <span>

#include "engine/analysis/assembly.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/plan.h"
#include "engine/analysis/pattern.h"
#include "engine/analysis/sparse_solve.h"
#include "engine/fpguard.h"
#include "engine/responses/frequency.h"

namespace {

using noise::Lu;
using noise::Matrix;

// Relative size below which a singular value counts as zero: well above the
// rounding of the build's type, well below any real ratio of capacitances
// or time constants.
constexpr Real rankTolerance = buildVariant == Variant::Kolps ? 1e-11L : 1e-14L;

// rfind started at position 0 can match nowhere but at the start, so the rest of the name is not
// searched.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Union-find over slots 0..n; ground (0) is always its own group's root.
struct Groups {
  std::vector<int> parent;
  explicit Groups(int n) : parent(static_cast<std::size_t>(n) + 1) { std::iota(parent.begin(), parent.end(), 0); }
  // Halves the path while walking up, so it writes to parent and cannot be const. With the chain 3
  // -> 2 -> 1 -> 0, find(3) first hangs 3 under 1, then steps to 1 and on to 0.
  int find(int x) {
    while (parent[static_cast<std::size_t>(x)] != x) x = parent[static_cast<std::size_t>(x)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(x)])];
    return x;
  }
  void join(int a, int b) {
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (a > b) std::swap(a, b);
    parent[static_cast<std::size_t>(b)] = a;  // the smaller root: ground wins
  }
};

struct Source {
  std::string name;
  Real density = 0;  // one-sided, A^2/Hz
};

// One phase as a continuous-time circuit: E x' + F x = B xi.
struct PhaseCircuit {
  // Number of unknowns, or -1 when equations and unknowns do not match in number; the matrices are
  // then left empty.
  int n = 0;
  std::vector<int> nodeColumn;  // per node 0..N: column, -1 for ground
  // e and f are n x n; b has one column per entry of sources, in the same order.
  Matrix e, f, b;
  std::vector<Source> sources;
};

// Sets up the nodal equations with ideal elements removed by merging: nodes forced to equal
// voltage share a column, and nodes whose current balances are added together share a row. The two
// groupings are separate because a nullor ties voltages at one pair of nodes and gives up a
// balance at another node.
PhaseCircuit buildPhaseCircuit(const Circuit& c, const NoiseSettings& s, int phase) {
  const int nodes = c.nodeCount;
  Groups cols(nodes), rows(nodes);
  for (const NullorRecord& o : c.nullors) {
    // The input pair of a nullor has one common voltage. Its output supplies whatever current is
    // needed, so the balance at z says nothing and goes to ground's group, which gets no row. One
    // column and one row go together, and the system stays square.
    cols.join(o.x, o.y);
    rows.join(o.z, 0);
  }
  int constraints = 0;
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& el = c.elements[static_cast<std::size_t>(i)];
    // A noiseless voltage source is a short for the noise.
    if (el.kind == ElementKind::VoltageSource) {
      cols.join(el.node1, el.node2);
      rows.join(el.node1, el.node2);
    } else if (el.kind == ElementKind::Amplifier) {
      // The unknown output current cancels when the two balances are added. The row lost this way
      // is given back as a constraint row that states the gain.
      rows.join(el.node1, el.node2);
      ++constraints;
    }
  }
  PhaseCircuit pc;
  pc.nodeColumn.assign(static_cast<std::size_t>(nodes) + 1, -1);
  std::vector<int> nodeRow(static_cast<std::size_t>(nodes) + 1, -1);
  std::vector<int> colOfRoot(static_cast<std::size_t>(nodes) + 1, -1), rowOfRoot(static_cast<std::size_t>(nodes) + 1, -1);
  int nc = 0, nr = 0;
  // Numbers the groups in the order of their first node; ground's group keeps -1. With nodes 1 and
  // 2 merged among three, nodeColumn becomes {-1, 0, 0, 1}.
  for (int k = 1; k <= nodes; ++k) {
    const int rc = cols.find(k), rr = rows.find(k);
    if (rc != 0) {
      if (colOfRoot[static_cast<std::size_t>(rc)] < 0) colOfRoot[static_cast<std::size_t>(rc)] = nc++;
      pc.nodeColumn[static_cast<std::size_t>(k)] = colOfRoot[static_cast<std::size_t>(rc)];
    }
    if (rr != 0) {
      if (rowOfRoot[static_cast<std::size_t>(rr)] < 0) rowOfRoot[static_cast<std::size_t>(rr)] = nr++;
      nodeRow[static_cast<std::size_t>(k)] = rowOfRoot[static_cast<std::size_t>(rr)];
    }
  }
  // Constraint rows follow the balance rows, so the amplifiers can take them one by one in the
  // second pass over the elements.
  const int firstConstraint = nr;
  nr += constraints;
  pc.n = nc;
  // Happens when merges overlap, for instance when a nullor ties two nodes that a voltage source
  // has already tied: a row is lost but no column. settlePhase turns the -1 into a message.
  if (nr != nc) {
    pc.n = -1;
    return pc;
  }
  pc.e = Matrix(nc, nc);
  pc.f = Matrix(nc, nc);
  std::vector<std::array<int, 2>> noiseEnds;
  auto col = [&](int node) { return node >= 0 && node <= nodes ? pc.nodeColumn[static_cast<std::size_t>(node)] : -1; };
  auto row = [&](int node) { return node >= 0 && node <= nodes ? nodeRow[static_cast<std::size_t>(node)] : -1; };
  // Adds a current g (v(cp) - v(cm)) that leaves node a and enters node b. Grounded ends have
  // index -1 and are skipped. Resistors, capacitors and switches pass their own ends as the
  // controlling pair; a transconductor passes its control nodes.
  auto stamp = [&](Matrix& m, int a, int b, int cp, int cm, Real g) {
    const int ra = row(a), rb = row(b), ca = col(cp), cb = col(cm);
    if (ra >= 0) {
      if (ca >= 0) m(ra, ca) += g;
      if (cb >= 0) m(ra, cb) -= g;
    }
    if (rb >= 0) {
      if (cb >= 0) m(rb, cb) += g;
      if (ca >= 0) m(rb, ca) -= g;
    }
  };
  const Real kT4 = 4 * boltzmann * s.temperature;
  // sources and noiseEnds grow together: position k in both is column k of B.
  auto addNoise = [&](const std::string& name, int a, int b, Real density) {
    pc.sources.push_back({name, density});
    noiseEnds.push_back({a, b});
  };
  int constraint = firstConstraint;
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& el = c.elements[static_cast<std::size_t>(i)];
    switch (el.kind) {
      case ElementKind::Resistor:
        stamp(pc.f, el.node1, el.node2, el.node1, el.node2, 1 / el.value);
        // A transistor's output conductance is part of its channel, whose
        // noise the channel source already carries.
        if (!startsWith(el.name, "Rd_")) addNoise(el.name, el.node1, el.node2, kT4 / std::fabs(el.value));
        break;
      case ElementKind::Transconductor:
        stamp(pc.f, el.node1, el.node2, el.controlPlus, el.controlMinus, el.value);
        // The prefix is cut off for the report, so the channel noise of "Gm_M1" is listed under
        // "M1".
        if (startsWith(el.name, "Gm_"))
          addNoise(el.name.substr(3), el.node1, el.node2, kT4 * s.gamma * std::fabs(el.value));
        break;
      case ElementKind::Capacitor:
        stamp(pc.e, el.node1, el.node2, el.node1, el.node2, el.value);
        break;
      case ElementKind::Amplifier: {
        // The row reads A (v(in+) - v(in-)) - (v1 - v2) = 0. The entries are added rather than
        // assigned because merged nodes can share a column, as when the output is wired back to an
        // input.
        const int r = constraint++;
        if (col(el.node1) >= 0) pc.f(r, col(el.node1)) -= 1;
        if (col(el.node2) >= 0) pc.f(r, col(el.node2)) += 1;
        if (col(el.inputPlus) >= 0) pc.f(r, col(el.inputPlus)) += el.value;
        if (col(el.inputMinus) >= 0) pc.f(r, col(el.inputMinus)) -= el.value;
        break;
      }
      case ElementKind::CurrentSource:
      case ElementKind::VoltageSource:
        break;
    }
  }
  for (const SwitchRecord& sw : c.switches) {
    // Bit phase - 1 tells whether the switch conducts: phases = 5 (binary 101) closes it in phases
    // 1 and 3. An open switch adds neither conductance nor noise.
    if (!(sw.phases & (1u << (phase - 1)))) continue;
    // A switch without a positive resistance of its own takes the common one from the settings,
    // which analyseNoise has checked to be positive.
    const Real ron = sw.onResistance > 0 ? sw.onResistance : s.onResistance;
    stamp(pc.f, sw.a, sw.b, sw.a, sw.b, 1 / ron);
    addNoise(sw.name, sw.a, sw.b, kT4 / ron);
  }
  pc.b = Matrix(nc, static_cast<int>(pc.sources.size()));
  // A unit noise current enters at the first end and leaves at the second. When both ends share a
  // row the two entries cancel, as a current inside a merged node must.
  for (std::size_t k = 0; k < noiseEnds.size(); ++k) {
    const int ra = row(noiseEnds[k][0]), rb = row(noiseEnds[k][1]);
    if (ra >= 0) pc.b(ra, static_cast<int>(k)) += 1;
    if (rb >= 0) pc.b(rb, static_cast<int>(k)) -= 1;
  }
  return pc;
}

// The settled noise of one phase: the covariance of the node deviations and
// what the contributions need.
struct PhaseNoise {
  std::vector<Source> sources;
  Matrix stateMatrix;   // A_R, Hurwitz
  Matrix stateInput;    // G: range coordinates per source
  Matrix nodeReadout;   // node voltages from the range coordinates (N x rho)
  Matrix white;         // white feedthrough onto node voltages (N x m)
  Matrix covariance;    // N x N
};

std::string phaseText(int phase) { return " in phase " + std::to_string(phase); }

// The SVD of a square matrix whose rows and columns without a non-zero
// (the nodes without capacitance) are set aside first: only the rest is
// rotated, and the unit vectors of the empty ones complete U and V.
noise::Svd sparseSingularValues(const Matrix& x) {
  // The used rows and columns come first and the empty ones after them, so the zeros appended to s
  // keep it in decreasing order, as numericalRank and the split in settlePhase expect. With two
  // used rows and columns out of five, s is (s1, s2, 0, 0, 0).
  const int n = x.rows;
  std::vector<int> rows, cols, emptyRows, emptyCols;
  for (int i = 0; i < n; ++i) {
    bool rowUsed = false, colUsed = false;
    for (int j = 0; j < n; ++j) {
      // The exact comparison with 0 is sound here because an entry that was never stamped is still
      // exactly 0.
      rowUsed = rowUsed || x(i, j) != 0;
      colUsed = colUsed || x(j, i) != 0;
    }
    (rowUsed ? rows : emptyRows).push_back(i);
    (colUsed ? cols : emptyCols).push_back(i);
  }
  const noise::Svd inner = noise::singularValues(pickColumns(pickRows(x, rows), cols));
  noise::Svd d;
  d.u = Matrix(n, n);
  d.v = Matrix(n, n);
  d.s.assign(static_cast<std::size_t>(n), 0);
  for (std::size_t j = 0; j < cols.size(); ++j) d.s[j] = inner.s[j];
  for (std::size_t a = 0; a < rows.size(); ++a)
    for (std::size_t b = 0; b < rows.size(); ++b) d.u(rows[a], static_cast<int>(b)) = inner.u(static_cast<int>(a), static_cast<int>(b));
  for (std::size_t k = 0; k < emptyRows.size(); ++k) d.u(emptyRows[k], static_cast<int>(rows.size() + k)) = 1;
  for (std::size_t a = 0; a < cols.size(); ++a)
    for (std::size_t b = 0; b < cols.size(); ++b) d.v(cols[a], static_cast<int>(b)) = inner.v(static_cast<int>(a), static_cast<int>(b));
  for (std::size_t k = 0; k < emptyCols.size(); ++k) d.v(emptyCols[k], static_cast<int>(cols.size() + k)) = 1;
  return d;
}

// Reduces E x' + F x = B xi to an ordinary state equation, x' = A x + G xi, and solves a Lyapunov
// equation for its steady covariance. On failure it sets message and returns false, with out
// partly filled.
bool settlePhase(const Circuit& c, const NoiseSettings& s, int phase, PhaseNoise& out, std::string& message) {
  PhaseCircuit pc = buildPhaseCircuit(c, s, phase);
  const int nodes = c.nodeCount;
  out.sources = pc.sources;
  const int m = static_cast<int>(pc.sources.size());
  if (pc.n < 0) {
    message = "* Noise: the amplifiers and sources" + phaseText(phase) + " leave no square system";
    return false;
  }
  const int n = pc.n;
  // With E = U S V^T and x = V z, multiplying by U^T gives S z' + Ft z = Bt xi. The first r
  // components of z carry charge (dyn); the other n - r have no derivative and are fixed by
  // algebraic equations (alg).
  const noise::Svd ed = sparseSingularValues(pc.e);
  const int r = noise::numericalRank(ed, rankTolerance);
  const Matrix ft = multiply(transpose(ed.u), multiply(pc.f, ed.v));
  const Matrix bt = multiply(transpose(ed.u), pc.b);
  std::vector<int> dyn(static_cast<std::size_t>(r)), alg(static_cast<std::size_t>(n - r));
  std::iota(dyn.begin(), dyn.end(), 0);
  std::iota(alg.begin(), alg.end(), r);
  const Matrix f11 = pickColumns(pickRows(ft, dyn), dyn), f12 = pickColumns(pickRows(ft, dyn), alg);
  const Matrix f21 = pickColumns(pickRows(ft, alg), dyn), f22 = pickColumns(pickRows(ft, alg), alg);
  const Matrix b1 = pickRows(bt, dyn), b2 = pickRows(bt, alg);
  const Matrix v1 = pickColumns(ed.v, dyn), v2 = pickColumns(ed.v, alg);
  Matrix x21(n - r, r), x2b(n - r, m);
  if (n - r > 0) {
    Lu lu;
    // f22 must be invertible, since the components without a derivative follow from the others and
    // the noise at the same instant. If it is singular, nothing determines them.
    if (!lu.factor(f22, rankTolerance)) {
      message = "* Noise: the circuit of phase " + std::to_string(phase) +
                " with its switch resistances fixes no voltage of its nodes without capacitance (a capacitor loop "
                "with a source or an amplifier?)";
      return false;
    }
    // Solved for the algebraic part: z2 = x2b xi - x21 z1.
    x21 = lu.solve(f21);
    x2b = lu.solve(b2);
  }
  // Putting z2 into the first block row leaves S1 z1' = -(f11 - f12 x21) z1 + (b1 - f12 x2b) xi.
  // The loop below divides by the singular values and applies the minus sign to a.
  Matrix a = add(f11, multiply(f12, x21), -1);
  Matrix bd = add(b1, multiply(f12, x2b), -1);
  for (int i = 0; i < r; ++i) {
    // No division by zero: the first r singular values are those numericalRank counted as
    // non-zero.
    const Real inv = 1 / ed.s[static_cast<std::size_t>(i)];
    for (int j = 0; j < r; ++j) a(i, j) *= -inv;
    for (int j = 0; j < m; ++j) bd(i, j) *= inv;
  }
  // Back to the unknowns: x = lx z1 + dx xi. The dx part is white noise of infinite variance, so
  // it is kept apart in out.white and left out of the covariance; analyseNoise later checks that
  // it does not reach the output.
  const Matrix lx = add(v1, multiply(v2, x21), -1);
  const Matrix dx = multiply(v2, x2b);
  Matrix ln(nodes, r);
  out.white = Matrix(nodes, m);
  for (int k = 1; k <= nodes; ++k) {
    const int cidx = pc.nodeColumn[static_cast<std::size_t>(k)];
    // A node tied to ground has no noise; its rows stay zero.
    if (cidx < 0) continue;
    for (int j = 0; j < r; ++j) ln(k - 1, j) = lx(cidx, j);
    for (int j = 0; j < m; ++j) out.white(k - 1, j) = dx(cidx, j);
  }
  // Charges no conductive path moves are the null space of A: the settled
  // noise lives in its range, which the noise must not leave.
  Matrix w = Matrix::identity(r);
  if (r > 0) {
    const noise::Svd ad = noise::singularValues(a);
    const int rho = noise::numericalRank(ad, rankTolerance);
    if (rho < r) {
      std::vector<int> keep(static_cast<std::size_t>(rho));
      std::iota(keep.begin(), keep.end(), 0);
      // The left singular vectors of the non-zero singular values are an orthonormal basis of the
      // range of A. Restricted to it, A loses its zero eigenvalues, which solveLyapunov would
      // refuse as not Hurwitz.
      w = pickColumns(ad.u, keep);
      const Matrix inRange = multiply(w, multiply(transpose(w), bd));
      const Real size = largestMagnitude(bd);
      // What is left of the input after projection onto the range would integrate without limit.
      // The bound is relative to the largest input entry, so that rounding does not trigger it.
      if (largestMagnitude(add(bd, inRange, -1)) > 1e-8L * size && size > 0) {
        message = "* Noise: a noise current" + phaseText(phase) +
                  " charges capacitors that no conductive path discharges: their noise grows without bound";
        return false;
      }
    }
  }
  out.stateMatrix = multiply(transpose(w), multiply(a, w));
  out.stateInput = multiply(transpose(w), bd);
  out.nodeReadout = multiply(ln, w);
  const int rho = out.stateMatrix.rows;
  // White noise of one-sided density S enters a Lyapunov equation with its two-sided density S/2.
  // A resistor R across a capacitor C has A = -1/(RC), G = 1/C up to sign and S = 4kT/R, so q =
  // 2kT/(R C^2) and the solution is q RC/2 = kT/C.
  std::vector<Matrix> q(1, Matrix(rho, rho));
  for (int i = 0; i < rho; ++i)
    for (int j = 0; j < rho; ++j) {
      Real sum = 0;
      for (int k = 0; k < m; ++k)
        sum += out.stateInput(i, k) * out.stateInput(j, k) * pc.sources[static_cast<std::size_t>(k)].density / 2;
      q[0](i, j) = sum;
    }
  if (!noise::solveLyapunov(out.stateMatrix, q, nullptr)) {
    message = "* Noise: the circuit of phase " + std::to_string(phase) +
              " does not settle (an unstable or undamped loop): its noise has no steady state";
    return false;
  }
  out.covariance = congruence(out.nodeReadout, q[0]);
  return true;
}

// Rows and columns of the signal equations, by phase.
struct SignalPhase {
  // Rows and columns are kept in ascending global order; their positions here are the local
  // indices of the matrices below.
  std::vector<int> rows, cols;  // global numbers
  Lu own;                       // M_q
  Matrix previous;              // N_q: rows of q x columns of q - 1
  Matrix injection;             // J_q: rows of q x nodes (the charges of the previous phase's ends)
  Matrix ownMatrix;
};

// Gives -1 for a missing value. That includes 0, the number of a grounded unknown, because the
// lists start from 1.
int localIndex(const std::vector<int>& list, int value) {
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

}  // namespace

// Runs checks, signal equations, phase covariances, variance and contributions in that order. Each
// early return leaves a message with ok not set; ok becomes true at the very end.
NoiseAnalysis analyseNoise(const Circuit& c, const NoiseSettings& s, MemoryBudget& memory) {
  FpTrapsMasked quiet;
  NoiseAnalysis out;
  // A pointer, not a copy: the circuit must outlive the result, because densityAt reads it again.
  out.circuit = &c;
  out.settings = s;
  const int P = c.phaseCount, N = c.nodeCount, E = c.equationCount;
  if (s.outputNode < 1 || s.outputNode > N) {
    out.message = "* Noise: the output node must be a node of the circuit, 1 to " + std::to_string(N);
    return out;
  }
  if (s.outputPhase < 1 || s.outputPhase > P) {
    out.message = "* Noise: the output phase must be 1 to " + std::to_string(P);
    return out;
  }
  // Written as negated comparisons so that a NaN setting is refused too.
  if (!(s.temperature >= 0) || !(s.onResistance > 0) || !(s.gamma >= 0) || !(s.samplingFrequency > 0)) {
    out.message = "* Noise: temperature and gamma must not be negative, on-resistance and sampling frequency positive";
    return out;
  }
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& el = c.elements[static_cast<std::size_t>(i)];
    if ((el.kind == ElementKind::CurrentSource || el.kind == ElementKind::VoltageSource) && el.value != 0) {
      // currentInput ends up true when the non-zero inputs are current sources alone. The first
      // input sets it and a voltage source clears it, whichever comes first.
      if (!out.hasInput) out.currentInput = true;
      out.hasInput = true;
      if (el.kind == ElementKind::VoltageSource) out.currentInput = false;
    }
  }

  // The signal equations at w = 0 and w = 1: the capacitors' own-phase
  // stamps are the difference, everything else the first.
  LinearSystem sys(memory);
  if (!allocateSystem(sys, E, P)) {
    out.message = "* Noise: not enough memory for the system of equations";
    return out;
  }
  // Row and column 0 stay unused so that the indices match the 1-based equation numbers.
  Matrix k0(E + 1, E + 1), k1(E + 1, E + 1);
  out.sources.assign(static_cast<std::size_t>(E) + 1, 0);
  for (int pass = 0; pass < 2; ++pass) {
    assembleSystem(sys, c, Complex{static_cast<Real>(pass), 0}, s.outputNode);
    Matrix& target = pass == 0 ? k0 : k1;
    for (int i = 1; i <= E; ++i)
      for (int j = 1; j <= E; ++j) target(i, j) = sys.A.re[i][j];
    // The right-hand sides of the phases are summed because densityAt drives the whole system with
    // a single one.
    if (pass == 0)
      for (int i = 1; i <= E; ++i)
        for (int p = 1; p <= P; ++p) out.sources[static_cast<std::size_t>(i)] += sys.B.re[i][p];
  }
  releaseSystem(sys);
  // From here A(w) = k0 + w k1.
  for (int i = 1; i <= E; ++i)
    for (int j = 1; j <= E; ++j) k1(i, j) -= k0(i, j);
  out.equations.assign(static_cast<std::size_t>(E) + 1, {});
  for (int i = 1; i <= E; ++i)
    for (int j = 1; j <= E; ++j)
      if (k0(i, j) != 0 || k1(i, j) != 0) out.equations[static_cast<std::size_t>(i)].push_back({j, k0(i, j), k1(i, j)});
  std::vector<int> rowPhase(static_cast<std::size_t>(E) + 1, 0), colPhase(static_cast<std::size_t>(E) + 1, 0);
  // Going down from P, an equation shared by several phases ends with the lowest of them. Slots
  // mapped to 0 write to entry 0, which is not read.
  for (int q = P; q >= 1; --q)
    for (int sl = 1; sl <= c.slotCount; ++sl) {
      rowPhase[static_cast<std::size_t>(c.RowMap[q][sl])] = q;
      colPhase[static_cast<std::size_t>(c.ColumnMap[q][sl])] = q;
    }
  std::vector<SignalPhase> sp(static_cast<std::size_t>(P) + 1);
  for (int i = 1; i <= E; ++i) {
    sp[static_cast<std::size_t>(rowPhase[static_cast<std::size_t>(i)])].rows.push_back(i);
    sp[static_cast<std::size_t>(colPhase[static_cast<std::size_t>(i)])].cols.push_back(i);
  }
  auto prevPhase = [&](int q) { return q == 1 ? P : q - 1; };
  auto nextPhase = [&](int q) { return q == P ? 1 : q + 1; };
  for (int q = 1; q <= P; ++q) {
    SignalPhase& ph = sp[static_cast<std::size_t>(q)];
    const SignalPhase& pv = sp[static_cast<std::size_t>(prevPhase(q))];
    const int nr = static_cast<int>(ph.rows.size()), ncol = static_cast<int>(ph.cols.size());
    if (nr != ncol) {
      out.message = "* Noise: the equations of phase " + std::to_string(q) + " are not square";
      return out;
    }
    ph.ownMatrix = Matrix(nr, nr);
    ph.previous = Matrix(nr, static_cast<int>(pv.cols.size()));
    for (int i = 0; i < nr; ++i) {
      const int gr = ph.rows[static_cast<std::size_t>(i)];
      // A charge balance of a capacitor C reads w C v_q - C v_(q-1) = 0 in the assembled system.
      // Its own part is therefore in k1 and its coupling to the phase before in k0, with the sign
      // turned to bring it to the right-hand side. Other rows hold within one phase and come from
      // k0.
      const bool charge = c.capacitiveRow[static_cast<std::size_t>(gr)];
      for (int j = 0; j < nr; ++j) {
        const int gc = ph.cols[static_cast<std::size_t>(j)];
        ph.ownMatrix(i, j) = charge ? k1(gr, gc) : k0(gr, gc);
      }
      if (charge)
        for (int j = 0; j < ph.previous.cols; ++j) ph.previous(i, j) = -k0(gr, pv.cols[static_cast<std::size_t>(j)]);
    }
    // The factors are kept: the recurrence, the weights and the injections below all solve with
    // them.
    if (nr > 0 && !ph.own.factor(ph.ownMatrix, rankTolerance)) {
      out.message = "* Noise: the equations of phase " + std::to_string(q) + " cannot be solved alone";
      return out;
    }
    ph.injection = Matrix(nr, N);
  }
  out.phases.assign(static_cast<std::size_t>(P), NoisePhase{});
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& el = c.elements[static_cast<std::size_t>(i)];
    if (el.kind != ElementKind::Capacitor) continue;
    for (int q = 1; q <= P; ++q) {
      // The charge at the end of phase prev(q) enters the balances of q.
      auto chargeRow = [&](int node) {
        const int gr = c.RowMap[q][node];
        return gr != 0 && c.capacitiveRow[static_cast<std::size_t>(gr)] ? gr : 0;
      };
      // Here 0 stands for an end that has no charge balance in this phase. A capacitor with none
      // at either end passes nothing on.
      const int r1 = chargeRow(el.node1), r2 = chargeRow(el.node2);
      if (r1 == 0 && r2 == 0) continue;
      SignalPhase& ph = sp[static_cast<std::size_t>(q)];
      const int l1 = r1 ? localIndex(ph.rows, r1) : -1, l2 = r2 ? localIndex(ph.rows, r2) : -1;
      // The charge C (v1 - v2) enters the balance at node 1 with plus and at node 2 with minus. If
      // both ends share a row the two cancel, since the charge stays inside one balance.
      for (int end = 0; end < 2; ++end) {
        const int l = end == 0 ? l1 : l2;
        if (l < 0) continue;
        const Real sign = end == 0 ? 1 : -1;
        if (el.node1 > 0) ph.injection(l, el.node1 - 1) += sign * el.value;
        if (el.node2 > 0) ph.injection(l, el.node2 - 1) -= sign * el.value;
      }
      // Filed under the phase whose covariance the deviation has, not the one that receives the
      // charge: with two phases, what enters the balances of phase 2 is stored in phases[0].
      out.phases[static_cast<std::size_t>(prevPhase(q) - 1)].injections.push_back(
          {r1, r2, el.node1, el.node2, el.value});
    }
  }

  std::vector<PhaseNoise> pn(static_cast<std::size_t>(P) + 1);
  for (int q = 1; q <= P; ++q) {
    if (!settlePhase(c, s, q, pn[static_cast<std::size_t>(q)], out.message)) return out;
    out.phases[static_cast<std::size_t>(q - 1)].covariance = pn[static_cast<std::size_t>(q)].covariance;
  }

  // Lists the nodes whose deviations can matter in each phase: the ends of the injecting
  // capacitors, plus the output node in its own phase. densityAt evaluates its quadratic form on
  // this smaller covariance, and activeIndex leads from a node to its place there.
  for (int q = 1; q <= P; ++q) {
    NoisePhase& ph = out.phases[static_cast<std::size_t>(q - 1)];
    ph.activeIndex.assign(static_cast<std::size_t>(N), -1);
    auto activate = [&](int node) {
      if (node > 0 && ph.activeIndex[static_cast<std::size_t>(node - 1)] < 0) {
        ph.activeIndex[static_cast<std::size_t>(node - 1)] = static_cast<int>(ph.active.size());
        ph.active.push_back(node - 1);
      }
    };
    if (q == s.outputPhase) activate(s.outputNode);
    for (const NoisePhase::Injection& in : ph.injections) activate(in.node1), activate(in.node2);
    ph.activeCovariance = pickColumns(pickRows(ph.covariance, ph.active), ph.active);
  }

  // The phase-to-phase recurrence M_q a_q = N_q a_(q-1) + J_q e_(q-1), from
  // the output phase round one period.
  const int po = s.outputPhase, o = s.outputNode;
  // After the loop, phi carries the unknowns of the output phase over one full period, and wp is
  // the covariance gathered on the way. With two phases and output phase 1, q runs through 2 and
  // then 1.
  const SignalPhase& outPhase = sp[static_cast<std::size_t>(po)];
  const int no = static_cast<int>(outPhase.cols.size());
  const int j = localIndex(outPhase.cols, c.ColumnMap[po][o]);
  Matrix phi = Matrix::identity(no), wp(no, no);
  for (int t = 1, q = nextPhase(po); t <= P; ++t, q = nextPhase(q)) {
    const SignalPhase& ph = sp[static_cast<std::size_t>(q)];
    phi = ph.own.solve(multiply(ph.previous, phi));
    const Matrix drive =
        add(congruence(ph.previous, wp), congruence(ph.injection, pn[static_cast<std::size_t>(prevPhase(q))].covariance));
    // For a symmetric drive D this is M^-1 D M^-T: the inner solve gives M^-1 D, its transpose is
    // D M^-T, and the outer solve completes it. Phases add without cross terms, so their
    // deviations count as uncorrelated.
    wp = ph.own.solve(transpose(ph.own.solve(drive)));
  }
  // Averages away the small asymmetry that rounding leaves.
  for (int a = 0; a < no; ++a)
    for (int b = 0; b < a; ++b) wp(a, b) = wp(b, a) = (wp(a, b) + wp(b, a)) / 2;
  // The observability Gramian of the output's unknown over the periods:
  // O = phi^T O phi + e_j e_j^T. The variance is tr(O W) plus the output
  // node's own deviation, and O weighs every phase's deviations below.
  Matrix observe(no, no);
  // If the output is tied to ground in this phase, j is -1, observe stays zero and nothing is
  // carried over from earlier periods.
  if (j >= 0) {
    Matrix ej(no, no);
    ej(j, j) = 1;
    if (!noise::solveDiscreteLyapunov(transpose(phi), ej, observe)) {
      out.message = "* Noise: the output noise is unbounded: the circuit has a pole on or outside the unit circle";
      return out;
    }
  }
  Real forward = pn[static_cast<std::size_t>(po)].covariance(o - 1, o - 1);
  // For symmetric matrices tr(O W) is the sum of the products of equal entries, so no matrix
  // product is needed.
  for (std::size_t i = 0; i < observe.a.size(); ++i) forward += observe.a[i] * wp.a[i];

  std::vector<Matrix> weight(static_cast<std::size_t>(P) + 1);
  Real largestWeight = 0;
  // Weight R_q is how strongly the deviations at the end of phase q count in the output variance.
  // g first turns them into unknowns of the next phase, then carries these on to the output phase.
  // With P = 2 and output phase 2, q = 1 needs no further step, while q = 2 goes through phase 1
  // and back to 2.
  for (int q = 1; q <= P; ++q) {
    int t = nextPhase(q);
    Matrix g = sp[static_cast<std::size_t>(t)].own.solve(sp[static_cast<std::size_t>(t)].injection);
    while (t != po) {
      t = nextPhase(t);
      const SignalPhase& ph = sp[static_cast<std::size_t>(t)];
      g = ph.own.solve(multiply(ph.previous, g));
    }
    Matrix rq = multiply(transpose(g), multiply(observe, g));
    // In the output phase the node's own deviation is also seen directly, with gain 1.
    if (q == po) rq(o - 1, o - 1) += 1;
    for (int k = 0; k < N; ++k) largestWeight = std::max(largestWeight, rq(k, k));
    weight[static_cast<std::size_t>(q)] = std::move(rq);
  }

  // White noise that reaches the output: unbounded.
  for (int q = 1; q <= P; ++q) {
    const PhaseNoise& ph = pn[static_cast<std::size_t>(q)];
    const Matrix& rq = weight[static_cast<std::size_t>(q)];
    for (int src = 0; src < ph.white.cols; ++src) {
      Real norm2 = 0, reach = 0;
      for (int a = 0; a < N; ++a) {
        norm2 += ph.white(a, src) * ph.white(a, src);
        for (int b = 0; b < N; ++b) reach += ph.white(a, src) * rq(a, b) * ph.white(b, src);
      }
      // A source of zero density, such as a resistor at temperature 0, cannot harm the output
      // however it is connected.
      if (norm2 == 0 || ph.sources[static_cast<std::size_t>(src)].density == 0) continue;
      // Compared with the size of the feedthrough and the largest weight, so that rounding residue
      // does not count as a path.
      if (reach > 1e-12L * norm2 * largestWeight) {
        int worst = 0;
        Real worstSize = -1;
        for (int a = 0; a < N; ++a) {
          // Names the node that contributes most. The maximum with 0 keeps a weight that rounding
          // made slightly negative out of the square root.
          const Real size = std::fabs(ph.white(a, src)) * std::sqrt(std::max(rq(a, a), Real{0}));
          if (size > worstSize) worstSize = size, worst = a + 1;
        }
        out.message = "* Noise: node " + std::to_string(worst) + " holds unbounded noise" + phaseText(q) +
                      ": the white noise of " + ph.sources[static_cast<std::size_t>(src)].name +
                      " reaches it with no capacitance to filter it, and it is sampled or coupled onto a "
                      "capacitor. Give the node a capacitance to ground.";
        return out;
      }
    }
  }

  // Each source's share: tr(R_q K_q) split by the dual Lyapunov equation.
  Real total = 0;
  for (int q = 1; q <= P; ++q) {
    PhaseNoise& ph = pn[static_cast<std::size_t>(q)];
    // y goes in as L^T R_q L, L being nodeReadout, and comes out as the solution Y of A^T Y + Y A
    // + L^T R_q L = 0. The share of a source is then its S/2 times g^T Y g, with g its column of
    // stateInput: one solve per phase serves all its sources.
    Matrix y = multiply(transpose(ph.nodeReadout), multiply(weight[static_cast<std::size_t>(q)], ph.nodeReadout));
    std::vector<Matrix> none;
    if (ph.stateMatrix.rows > 0 && !noise::solveLyapunov(ph.stateMatrix, none, &y)) {
      out.message = "* Noise: the circuit of phase " + std::to_string(q) + " does not settle";
      return out;
    }
    for (int src = 0; src < static_cast<int>(ph.sources.size()); ++src) {
      Real v = 0;
      for (int a = 0; a < y.rows; ++a)
        for (int b = 0; b < y.rows; ++b) v += ph.stateInput(a, src) * y(a, b) * ph.stateInput(b, src);
      v *= ph.sources[static_cast<std::size_t>(src)].density / 2;
      // Shares that are zero, or negative from rounding, are not listed and add nothing to the
      // total.
      if (v > 0) out.contributions.push_back({ph.sources[static_cast<std::size_t>(src)].name, q, v});
      total += std::max(v, Real{0});
    }
  }
  // Largest first; equal shares in the order of phase and element.
  std::vector<std::size_t> order(out.contributions.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The index breaks ties because std::sort does not keep the order of equal elements.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Real va = out.contributions[a].variance, vb = out.contributions[b].variance;
    return va != vb ? va > vb : a < b;
  });
  std::vector<NoiseContribution> sorted;
  for (std::size_t i : order) sorted.push_back(out.contributions[i]);
  out.contributions = std::move(sorted);
  out.variance = forward;
  // Must come before the comparison below: with a NaN or infinite variance the difference can be
  // NaN, which compares false and would pass.
  if (!std::isfinite(forward)) {
    out.message = "* Noise: the output noise overflows";
    return out;
  }
  // The forward recurrence and the contributions (the dual equations) are
  // two computations of one number: apart, neither is to be trusted.
  if (std::fabs(total - forward) > Real(1e-6L) * std::max(forward, total)) {
    out.message = "* Noise: the computation lost its accuracy (the contributions sum to " + std::to_string(
                      static_cast<double>(total)) + " V^2, the variance is " + std::to_string(static_cast<double>(forward)) +
                  " V^2): the circuit's time constants may be too far apart";
    return out;
  }
  out.ok = true;
  return out;
}

namespace {

// Work space shared by the frequencies of one call. startDensities must have filled it before
// densityAt uses it.
struct DensityWork {
  explicit DensityWork(MemoryBudget& memory) : system(memory) {}
  LinearSystem system;
  // The entries of the equations, listed once for all frequencies.
  MatrixPlan plan;
  SparsePattern pattern;
  // Where the solver put each equation; reset to the identity before every solve.
  std::vector<std::int16_t> rowPosition;
};

// Gets the noise from the transposed system: one solve gives the effect on the output of a unit
// injection into every equation, so the cost does not grow with the number of sources. The
// ordinary system is solved along with it for the signal gain.
NoisePoint densityAt(const NoiseAnalysis& an, Real f, DensityWork& wk) {
  const Circuit& c = *an.circuit;
  const NoiseSettings& s = an.settings;
  const int P = c.phaseCount, E = c.equationCount;
  NoisePoint pt;
  pt.frequency = f;
  const Real theta = twoPi * f / s.samplingFrequency;
  // w is the delay operator of one phase, the P-th root of z. With P = 2 and f at half the
  // sampling frequency, theta is pi and w = j.
  const Complex w{std::cos(theta / P), std::sin(theta / P)};
  const int po = s.outputPhase, o = s.outputNode;
  const int jcol = c.ColumnMap[po][o];
  // A(w) = k0 + w k1 with one right-hand side each way: the sources of every
  // phase, and the output's unknown for the transposed system.
  LinearSystem& sys = wk.system;
  // The matrix lives in the pattern: the plan's entries and the fill-in of
  // the frequencies before, all 0, then every entry of the equations written.
  startPoint(wk.plan, wk.pattern);
  for (int i = 0; i <= E; ++i) {
    sys.B.re[i][1] = i > 0 ? an.sources[static_cast<std::size_t>(i)] : 0;
    sys.B.im[i][1] = 0;
    // Picks out the output's unknown; it stays all zero when the output is tied to ground (jcol
    // 0).
    sys.C.re[i][1] = i == jcol && i > 0 ? 1 : 0;
    sys.C.im[i][1] = 0;
    wk.rowPosition[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  }
  std::size_t next = 0;
  for (int i = 1; i <= E; ++i)
    for (const NoiseAnalysis::Entry& e : an.equations[static_cast<std::size_t>(i)]) {
      // next runs in step with the order in which startDensities added the entries, so both loops
      // must visit the equations alike.
      const std::int32_t entry = wk.plan.entry[next++];
      if (entry >= 0) wk.pattern.values[static_cast<std::size_t>(entry)] = {e.k0 + w.re * e.k1, w.im * e.k1};
    }
  if (!solveSparseEquilibrated(sys, wk.pattern, s.threshold, wk.rowPosition)) {
    pt.ok = false;
    return pt;
  }
  std::vector<Complex> u(static_cast<std::size_t>(E) + 1);
  for (int k = 1; k <= E; ++k) u[static_cast<std::size_t>(k)] = sys.C.at(wk.rowPosition[static_cast<std::size_t>(k)], 1);
  Real density = 0;
  std::vector<Real> hr, hi;
  // h is the complex gain from each active node's deviation in phase q to the output. The same
  // deviation can act through several capacitors and, in the output phase, directly, so the gains
  // are summed before squaring.
  for (int q = 1; q <= P; ++q) {
    const NoisePhase& ph = an.phases[static_cast<std::size_t>(q - 1)];
    const std::size_t n = ph.active.size();
    hr.assign(n, Real{0});
    hi.assign(n, Real{0});
    auto at = [&](int node) { return static_cast<std::size_t>(ph.activeIndex[static_cast<std::size_t>(node - 1)]); };
    if (q == po) hr[at(o)] += 1;
    for (const NoisePhase::Injection& in : ph.injections) {
      const Complex a = u[static_cast<std::size_t>(in.row1)], b = u[static_cast<std::size_t>(in.row2)];
      // A row number of 0 means no balance at that end, so it contributes nothing.
      const Real dr = in.capacitance * ((in.row1 ? a.re : 0) - (in.row2 ? b.re : 0));
      const Real di = in.capacitance * ((in.row1 ? a.im : 0) - (in.row2 ? b.im : 0));
      if (in.node1 > 0) hr[at(in.node1)] += dr, hi[at(in.node1)] += di;
      if (in.node2 > 0) hr[at(in.node2)] -= dr, hi[at(in.node2)] -= di;
    }
    const Matrix& k = ph.activeCovariance;
    for (std::size_t a = 0; a < n; ++a) {
      if (hr[a] == 0 && hi[a] == 0) continue;
      Real sr = 0, si = 0;
      for (std::size_t b = 0; b < n; ++b) {
        sr += k(static_cast<int>(a), static_cast<int>(b)) * hr[b];
        si += k(static_cast<int>(a), static_cast<int>(b)) * hi[b];
      }
      // For a real symmetric covariance K, h* K h reduces to hr K hr + hi K hi; the mixed terms
      // cancel.
      density += hr[a] * sr + hi[a] * si;
    }
  }
  // One-sided density of the samples over 0 to fs/2. If the output had its own deviation of
  // variance V alone, this would be 2 V / fs, which integrates to V over the band. The maximum
  // removes a negative rounding residue.
  pt.sampled = std::max(Real{0}, 2 * density / s.samplingFrequency);
  const Complex hold = HoldFactor(theta / P);
  // The hold response squared, with 1/P^2 because the sample is held for one phase out of P: a
  // factor of 1/4 for two phases.
  pt.held = pt.sampled * (hold.re * hold.re + hold.im * hold.im) / (static_cast<Real>(P) * P);
  const Complex gain = jcol != 0 ? sys.B.at(jcol, 1) : Complex{0, 0};
  pt.signalGain2 = gain.re * gain.re + gain.im * gain.im;
  // 0 means that no value exists: the circuit has no input, or the signal does not reach the
  // output at this frequency.
  pt.inputReferred = an.hasInput && pt.signalGain2 > 0 ? pt.sampled / pt.signalGain2 : 0;
  return pt;
}

// Prepares the work space and refuses an analysis that failed, passing its message on. Every entry
// is planned once here, so that densityAt needs to write values only.
bool startDensities(const NoiseAnalysis& an, DensityWork& wk, std::string& message) {
  if (!an.ok || !an.circuit) {
    message = an.message.empty() ? "* Noise: no noise analysis" : an.message;
    return false;
  }
  const Circuit& c = *an.circuit;
  if (!allocateSystem(wk.system, c.equationCount, 1)) {
    message = "* Noise: not enough memory for the system of equations";
    return false;
  }
  wk.rowPosition.assign(rowPositionSize, 0);
  wk.plan.start(c.equationCount);
  for (int i = 1; i <= c.equationCount; ++i)
    for (const NoiseAnalysis::Entry& e : an.equations[static_cast<std::size_t>(i)]) wk.plan.add(i, e.column);
  wk.plan.finish();
  return true;
}

}  // namespace

// Leaves points untouched if it cannot start. A frequency that cannot be solved does not stop the
// others: the result is still true, and the caller must check ok on each point.
bool noiseDensities(const NoiseAnalysis& an, const std::vector<Real>& frequencies, MemoryBudget& memory,
                    std::vector<NoisePoint>& points, std::string& message) {
  FpTrapsMasked quiet;
  DensityWork wk(memory);
  if (!startDensities(an, wk, message)) return false;
  points.clear();
  points.reserve(frequencies.size());
  for (Real f : frequencies) points.push_back(densityAt(an, f, wk));
  releaseSystem(wk.system);
  return true;
}

// Integrates the sampled density over a band by adaptive quadrature. Limits outside 0 to fs/2 are
// clamped and reversed ones swapped; equal limits give 0. Over the full band the result should
// match the variance of the analysis.
BandNoise bandNoise(const NoiseAnalysis& an, Real f1, Real f2, MemoryBudget& memory, std::string& message) {
  FpTrapsMasked quiet;
  BandNoise out;
  DensityWork wk(memory);
  if (!startDensities(an, wk, message)) return out;
  const Real nyquist = an.settings.samplingFrequency / 2;
  f1 = std::clamp(f1, Real{0}, nyquist);
  f2 = std::clamp(f2, Real{0}, nyquist);
  if (f2 < f1) std::swap(f1, f2);
  // Gauss-Kronrod 7-15 nodes and weights.
  static constexpr Real xk[8] = {0.991455371120812639206854697526329L, 0.949107912342758524526189684047851L,
                                 0.864864423359769072789712788640926L, 0.741531185599394439863864773280788L,
                                 0.586087235467691130294144845693013L, 0.405845151377397166906606412076961L,
                                 0.207784955007898467600689403773245L, 0};
  static constexpr Real wkr[8] = {0.022935322010529224963732008058970L, 0.063092092629978553290700663189204L,
                                  0.104790010322250183839876322541518L, 0.140653259715525918745189590510238L,
                                  0.169004726639267902826583426598550L, 0.190350578064785409913256402421014L,
                                  0.204432940075298892414161999234649L, 0.209482141084727828012999174891714L};
  static constexpr Real wg[4] = {0.129484966168869693270611432679082L, 0.279705391489276667901467771423780L,
                                 0.381830050505118944950369775488975L, 0.417959183673469387755102040816327L};
  bool failed = false;
  // Evaluates 15 points: seven pairs around the middle and the centre itself. The 7-point Gauss
  // sum reuses some of them, so the error estimate costs no extra solve.
  auto rule = [&](Real a, Real b, Real& err) {
    const Real mid = (a + b) / 2, half = (b - a) / 2;
    Real k = 0, g = 0;
    for (int i = 0; i < 8; ++i) {
      const int sides = i == 7 ? 1 : 2;
      for (int sd = 0; sd < sides; ++sd) {
        const Real x = mid + (sd == 0 ? 1 : -1) * half * xk[i];
        const NoisePoint p = densityAt(an, x, wk);
        if (!p.ok) failed = true;
        k += wkr[i] * p.sampled;
        // The odd Kronrod nodes and the centre are the Gauss nodes.
        if (i % 2 == 1) g += wg[i / 2] * p.sampled;
      }
    }
    err = std::fabs((k - g) * half);
    return k * half;
  };
  struct Piece {
    Real a, b, value, err;
  };
  std::vector<Piece> pieces;
  {
    // Start from eight pieces: a density with sharp peaks needs a few.
    const int start = 8;
    for (int i = 0; i < start; ++i) {
      const Real a = f1 + (f2 - f1) * i / start, b = f1 + (f2 - f1) * (i + 1) / start;
      Real e = 0;
      const Real v = rule(a, b, e);
      pieces.push_back({a, b, v, e});
    }
  }
  // An absolute floor, so that a band with almost no noise is not refined for digits that do not
  // matter next to the total variance.
  const Real target = an.variance * 1e-9L;
  // Splits the piece with the largest error until the sum of errors is small enough. At most 400
  // splits follow the first eight pieces, which bounds the work to 120 + 400 x 30 = 12120 solves.
  // At that limit the result still stands, and errorEstimate shows the accuracy reached.
  for (int iter = 0; iter < 400 && !failed; ++iter) {
    Real sum = 0, errs = 0;
    std::size_t worst = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      sum += pieces[i].value;
      errs += pieces[i].err;
      if (pieces[i].err > pieces[worst].err) worst = i;
    }
    if (errs <= std::max<Real>(target, std::fabs(sum) * Real(1e-9L))) break;
    // Taken as a copy, because its place in the list is overwritten below and push_back may move
    // the list.
    const Piece p = pieces[worst];
    const Real mid = (p.a + p.b) / 2;
    Real e1 = 0, e2 = 0;
    const Real v1 = rule(p.a, mid, e1), v2 = rule(mid, p.b, e2);
    pieces[worst] = {p.a, mid, v1, e1};
    pieces.push_back({mid, p.b, v2, e2});
  }
  releaseSystem(wk.system);
  // A single unsolved frequency spoils the integral, so no partial value is returned.
  if (failed) {
    message = "* Noise: the circuit cannot be solved at a frequency of the band (a pole on the unit circle)";
    return out;
  }
  for (const Piece& p : pieces) {
    out.variance += p.value;
    out.errorEstimate += p.err;
  }
  out.ok = true;
  return out;
}
