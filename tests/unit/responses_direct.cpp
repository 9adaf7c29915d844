/*
 * Builds the equations of all phases of a circuit at one complex point w and solves them by
 * elimination in long double, as a second route to the responses under test. solveDirect stamps
 * the elements through the circuit's row and column maps, where index 0 collects what is to be
 * discarded, then solves the matrix and its transpose. directResponse picks the output node's
 * entries from one of the two solutions and sums them over the phases. Both must be given the same
 * circuit and the same w, because the adjoint sum divides by w.
 */
#include "responses_direct.h"

#include <cmath>

namespace {

using Matrix = std::vector<std::vector<DirectComplex>>;

// Solves a x = b for every column of b (rows and columns 1..n) with partial
// pivoting; row and column 0 are ignored.
Matrix solveColumns(Matrix a, Matrix b, int n) {
  // a and b come by value because elimination overwrites them; solveDirect still needs its matrix
  // afterwards for the transpose.
  const std::size_t m = b.empty() ? 0 : b[0].size();
  for (int c = 1; c <= n; ++c) {
    int pivot = c;
    // The largest remaining entry of the column becomes the divisor, which keeps the factors f at
    // magnitude 1 or less and limits rounding growth. The system has to be nonsingular, as the
    // pivot is used without a test.
    for (int r = c + 1; r <= n; ++r)
      if (std::abs(a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]) >
          std::abs(a[static_cast<std::size_t>(pivot)][static_cast<std::size_t>(c)]))
        pivot = r;
    std::swap(a[static_cast<std::size_t>(c)], a[static_cast<std::size_t>(pivot)]);
    std::swap(b[static_cast<std::size_t>(c)], b[static_cast<std::size_t>(pivot)]);
    const DirectComplex diagonal = a[static_cast<std::size_t>(c)][static_cast<std::size_t>(c)];
    for (int r = c + 1; r <= n; ++r) {
      const DirectComplex f = a[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] / diagonal;
      if (f == DirectComplex{}) continue;
      for (int k = c; k <= n; ++k)
        a[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] -= f * a[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)];
      for (std::size_t j = 0; j < m; ++j) b[static_cast<std::size_t>(r)][j] -= f * b[static_cast<std::size_t>(c)][j];
    }
  }
  // Row 0 of the result stays zero, so indices match the circuit's maps, which count unknowns from
  // 1.
  Matrix x(static_cast<std::size_t>(n) + 1, std::vector<DirectComplex>(m));
  // Back substitution runs upwards because row i needs the unknowns i + 1..n already solved.
  for (int i = n; i >= 1; --i) {
    for (std::size_t j = 0; j < m; ++j) {
      DirectComplex s = b[static_cast<std::size_t>(i)][j];
      for (int k = i + 1; k <= n; ++k) s -= a[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] * x[static_cast<std::size_t>(k)][j];
      x[static_cast<std::size_t>(i)][j] = s / a[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)];
    }
  }
  return x;
}

}  // namespace

DirectSolution solveDirect(const Circuit& c, DirectComplex w, int sensitivityOutput) {
  const int E = c.equationCount, P = c.phaseCount;
  const auto size = static_cast<std::size_t>(E) + 1;
  Matrix a(size, std::vector<DirectComplex>(size));
  Matrix b(size, std::vector<DirectComplex>(static_cast<std::size_t>(P) + 1));
  auto row = [&](int phase, int slot) { return static_cast<std::size_t>(c.RowMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)]); };
  auto col = [&](int phase, int slot) { return static_cast<std::size_t>(c.ColumnMap[static_cast<std::size_t>(phase)][static_cast<std::size_t>(slot)]); };
  auto capacitive = [&](std::size_t r) { return c.capacitiveRow[r]; };
  // A current g (V(cp) - V(cm)) of column phase pc leaving a and entering b
  // in the rows of phase pr; only capacitive rows when charges are balanced.
  auto branch = [&](int a1, int b1, int cp, int cm, int pr, int pc, DirectComplex g, bool charges) {
    const std::size_t ra = row(pr, a1), rb = row(pr, b1), ca = col(pc, cp), cb = col(pc, cm);
    // With charges set, a row that is not capacitive gets no capacitor terms, so it balances
    // currents alone.
    if (!charges || capacitive(ra)) {
      a[ra][ca] += g;
      a[ra][cb] -= g;
    }
    if (!charges || capacitive(rb)) {
      a[rb][cb] += g;
      a[rb][ca] -= g;
    }
  };
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    for (int p = 1; p <= P; ++p) {
      // The phase after p, cyclic: with P = 3 the phases 1, 2, 3 lead to 2, 3, 1. With P = 1 both
      // capacitor stamps fall in the same rows and add up to C (w - 1).
      const int next = p % P + 1;
      switch (e.kind) {
        case ElementKind::Resistor:
          branch(e.node1, e.node2, e.node1, e.node2, p, p, 1.0L / e.value, false);
          break;
        case ElementKind::Transconductor:
          branch(e.node1, e.node2, e.controlPlus, e.controlMinus, p, p, static_cast<long double>(e.value), false);
          break;
        case ElementKind::Capacitor:
          // The charge at the end of phase p against the end of the phase before.
          branch(e.node1, e.node2, e.node1, e.node2, p, p, static_cast<long double>(e.value) * w, true);
          branch(e.node1, e.node2, e.node1, e.node2, next, p, -static_cast<long double>(e.value), true);
          break;
        case ElementKind::CurrentSource:
          // The source current leaves node1, so on the right-hand side it is negative there and
          // positive at node2. It goes into column p alone, which keeps the answers to the
          // separate input phases apart.
          b[row(p, e.node1)][static_cast<std::size_t>(p)] -= static_cast<long double>(e.value);
          b[row(p, e.node2)][static_cast<std::size_t>(p)] += static_cast<long double>(e.value);
          break;
        case ElementKind::VoltageSource: {
          // The row reads -V1 + V2 = -value, that is V1 - V2 = value.
          const std::size_t r = row(p, e.sourceSlot);
          b[r][static_cast<std::size_t>(p)] -= static_cast<long double>(e.value);
          a[r][col(p, e.node1)] -= 1;
          a[r][col(p, e.node2)] += 1;
          break;
        }
        case ElementKind::Amplifier: {
          // The row reads V1 - V2 = value (V+ - V-) with all terms on one side, so b gets nothing.
          const std::size_t r = row(p, e.sourceSlot);
          a[r][col(p, e.node1)] -= 1;
          a[r][col(p, e.node2)] += 1;
          a[r][col(p, e.inputPlus)] += static_cast<long double>(e.value);
          a[r][col(p, e.inputMinus)] -= static_cast<long double>(e.value);
          break;
        }
      }
    }
  }
  // Row and column 0 absorb ground and dropped equations.
  for (std::size_t k = 0; k < size; ++k) a[0][k] = a[k][0] = 0;
  a[0][0] = 1;
  for (auto& entry : b[0]) entry = 0;

  DirectSolution s;
  s.normal = solveColumns(a, b, E);
  // A plain transpose without conjugation, as the adjoint sum uses the complex values as they are.
  Matrix t(size, std::vector<DirectComplex>(size));
  for (std::size_t r = 0; r < size; ++r)
    for (std::size_t k = 0; k < size; ++k) t[r][k] = a[k][r];
  Matrix excitation(size, std::vector<DirectComplex>(static_cast<std::size_t>(P) + 1));
  // With an output outside 0..slotCount the excitation stays zero, and so does the whole adjoint
  // solution.
  if (sensitivityOutput >= 0 && sensitivityOutput <= c.slotCount)
    for (int p = 1; p <= P; ++p) {
      const std::size_t r = col(p, sensitivityOutput);
      if (r != 0) excitation[r][static_cast<std::size_t>(p)] = -w;
    }
  s.adjoint = solveColumns(t, excitation, E);
  return s;
}

DirectComplex directResponse(const Circuit& c, const DirectSolution& s, DirectComplex w, int outputNode,
                             bool partial, int inputPhase, int outputPhase, bool adjoint) {
  const int P = c.phaseCount;
  // A partial choice shrinks both loops to a single phase, yet the division by P at the end still
  // applies.
  const int q1 = partial ? outputPhase : 1, q2 = partial ? outputPhase : P;
  const int p1 = partial ? inputPhase : 1, p2 = partial ? inputPhase : P;
  DirectComplex sum;
  for (int q = q1; q <= q2; ++q)
    for (int p = p1; p <= p2; ++p) {
      if (adjoint) {
        const auto r = static_cast<std::size_t>(c.RowMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(outputNode)]);
        if (r == 0) continue;
        DirectComplex v = s.adjoint[r][static_cast<std::size_t>(p)];
        if (!c.capacitiveRow[r]) v /= w;
        sum += v;
      } else {
        const auto r = static_cast<std::size_t>(c.ColumnMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(outputNode)]);
        if (r != 0) sum += s.normal[r][static_cast<std::size_t>(p)];
      }
    }
  return sum / static_cast<long double>(P);
}
