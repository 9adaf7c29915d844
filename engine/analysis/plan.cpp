#include "engine/analysis/plan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// A current g (V(c) - V(d)) leaving node a and entering node b, as stamps:
// g is a constant, or coefficient times w when scaledByW. A capacitor's
// branch (capacitorFilter) reaches capacitive rows only.
void planBranch(AssemblyPlan& plan, const Circuit& circuit, int a, int b, int c, int d, int rowPhase, int columnPhase,
                Complex g, bool scaledByW, bool capacitorFilter = false) {
  const int ra = circuit.RowMap[rowPhase][a];
  const int rb = circuit.RowMap[rowPhase][b];
  const int ca = circuit.ColumnMap[columnPhase][c];
  const int cb = circuit.ColumnMap[columnPhase][d];
  auto stamp = [&](int r, int column, Complex value) {
    plan.stamps.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(column), scaledByW, false, value});
  };
  // -g as the stamp of -g: for a product with w, (-c) w is -(c w) exactly.
  const Complex minus{-g.re, -g.im};
  if (!capacitorFilter || circuit.capacitiveRow[ra]) {
    stamp(ra, ca, g);
    stamp(ra, cb, minus);
  }
  if (!capacitorFilter || circuit.capacitiveRow[rb]) {
    stamp(rb, cb, g);
    stamp(rb, ca, minus);
  }
}

void planReal(AssemblyPlan& plan, int r, int column, Real value) {
  plan.stamps.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(column), false, true, {value, 0}});
}

// The stamps of every element in every phase, into plan (emptied first,
// its lists' memory kept).
void listStamps(AssemblyPlan& plan, const Circuit& circuit) {
  plan.stamps.clear();
  plan.sources.clear();
  plan.complete = true;
  const int P = circuit.phaseCount;
  for (int e = 1; e <= circuit.elementCount; ++e) {
    const Element& x = circuit.elements[static_cast<std::size_t>(e)];
    for (int p = 1; p <= P; ++p) {
      switch (x.kind) {
        case ElementKind::Resistor:
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, p, p, {1 / x.value, 0}, false);
          break;
        case ElementKind::Transconductor:
          planBranch(plan, circuit, x.node1, x.node2, x.controlPlus, x.controlMinus, p, p, {x.value, 0}, false);
          break;
        case ElementKind::Capacitor:
          // Charge at the end of phase p, less the charge of the phase before, in the next phase's rows.
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, p, p, {x.value, 0}, true, true);
          planBranch(plan, circuit, x.node1, x.node2, x.node1, x.node2, (p % P) + 1, p, {-x.value, 0}, false, true);
          break;
        case ElementKind::CurrentSource:
          // x - v is x + (-v) exactly.
          plan.sources.push_back({static_cast<std::int16_t>(circuit.RowMap[p][x.node1]), static_cast<std::int16_t>(p), -x.value});
          plan.sources.push_back({static_cast<std::int16_t>(circuit.RowMap[p][x.node2]), static_cast<std::int16_t>(p), x.value});
          break;
        case ElementKind::VoltageSource: {
          const int r = circuit.RowMap[p][x.sourceSlot];
          plan.sources.push_back({static_cast<std::int16_t>(r), static_cast<std::int16_t>(p), -x.value});
          planReal(plan, r, circuit.ColumnMap[p][x.node1], -1);
          planReal(plan, r, circuit.ColumnMap[p][x.node2], 1);
          break;
        }
        case ElementKind::Amplifier: {
          const int r = circuit.RowMap[p][x.sourceSlot];
          planReal(plan, r, circuit.ColumnMap[p][x.node1], -1);
          planReal(plan, r, circuit.ColumnMap[p][x.node2], 1);
          planReal(plan, r, circuit.ColumnMap[p][x.inputPlus], x.value);
          planReal(plan, r, circuit.ColumnMap[p][x.inputMinus], -x.value);
          break;
        }
        default:
          plan.complete = false;
          return;
      }
    }
  }
}

void listMatrix(AnalysisPlan& plan, int equations) {
  plan.matrix.start(equations);
  for (const Stamp& x : plan.assembly.stamps) plan.matrix.add(x.row, x.column);
  plan.matrix.finish();
}

}  // namespace

AssemblyPlan assemblyPlan(const Circuit& circuit) {
  AssemblyPlan plan;
  listStamps(plan, circuit);
  return plan;
}

void MatrixPlan::start(int equations) {
  n = equations;
  rows.clear();
  columns.clear();
  entry.clear();
  listed = 0;
}

void MatrixPlan::add(int row, int column) {
  rows.push_back(static_cast<std::int16_t>(row));
  columns.push_back(static_cast<std::int16_t>(column));
}

void MatrixPlan::finish() {
  // A position's value is the k-th listed when k distinct positions were
  // added before its first addition: the first additions found by sorting.
  const std::size_t count = rows.size();
  auto slot = [&](std::size_t i) { return std::int64_t{rows[i]} * (n + 1) + columns[i]; };
  auto inside = [&](std::size_t i) { return rows[i] >= 1 && rows[i] <= n && columns[i] >= 1 && columns[i] <= n; };
  std::vector<std::uint32_t> order;
  order.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    if (inside(i)) order.push_back(static_cast<std::uint32_t>(i));
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    return slot(a) != slot(b) ? slot(a) < slot(b) : a < b;
  });
  std::vector<std::uint32_t> first(count);
  for (std::size_t j = 0; j < order.size(); ++j)
    first[order[j]] = j > 0 && slot(order[j]) == slot(order[j - 1]) ? first[order[j - 1]] : order[j];
  entry.assign(count, -1);
  listed = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!inside(i)) continue;
    entry[i] = first[i] == i ? listed++ : entry[first[i]];
  }
}

void startPoint(const MatrixPlan& plan, SparsePattern& work) {
  if (work.n != plan.n || work.bufferAt.size() != static_cast<std::size_t>(plan.n) + 1 ||
      work.values.size() < static_cast<std::size_t>(plan.listed)) {
    work.reset(plan.n);
    for (std::size_t i = 0; i < plan.entry.size(); ++i)
      if (plan.entry[i] >= 0) work.addBuffer(plan.rows[i], plan.columns[i]);
    return;
  }
  // The fill-in of the last point unlisted: it follows the plan's entries
  // in every list, so each list keeps its head.
  const std::int32_t planned = plan.listed;
  auto fillIn = [&](int buffer, int column) { return work.entryOf[work.slot(buffer, column)] > planned; };
  for (int c = 1; c <= work.n; ++c) {
    auto& buffers = work.buffersIn[static_cast<std::size_t>(c)];
    while (!buffers.empty() && fillIn(buffers.back(), c)) buffers.pop_back();
  }
  for (int b = 1; b <= work.n; ++b) {
    auto& columns = work.columnsOf[static_cast<std::size_t>(b)];
    while (!columns.empty() && fillIn(b, columns.back())) {
      work.entryOf[work.slot(b, columns.back())] = 0;
      columns.pop_back();
    }
  }
  work.values.resize(static_cast<std::size_t>(planned));
  for (Complex& x : work.values) x = {0, 0};
  for (int i = 0; i <= work.n; ++i)
    work.bufferAt[static_cast<std::size_t>(i)] = work.positionOf[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
}

AnalysisPlan analysisPlan(const Circuit& circuit) {
  AnalysisPlan plan;
  listStamps(plan.assembly, circuit);
  listMatrix(plan, circuit.equationCount);
  return plan;
}

bool updatePlan(AnalysisPlan& plan, const Circuit& circuit) {
  listStamps(plan.assembly, circuit);
  const std::vector<Stamp>& stamps = plan.assembly.stamps;
  bool same = plan.matrix.n == circuit.equationCount && stamps.size() == plan.matrix.entry.size();
  for (std::size_t i = 0; same && i < stamps.size(); ++i)
    same = stamps[i].row == plan.matrix.rows[i] && stamps[i].column == plan.matrix.columns[i];
  if (!same) listMatrix(plan, circuit.equationCount);
  return same;
}
