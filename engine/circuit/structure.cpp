/*
 * Gives each slot of each phase a row and a column number, then shrinks that numbering as
 * components tie slots together. initialiseStructure comes first, since the other functions rely
 * on the maps and counts it fills. mergeSlots closes the gap a merge leaves, while addSourceSlot
 * reuses the freed row and so leaves the number of rows as it was. finishStructure reads the
 * finished maps, so it belongs after the last merge and source slot.
 */
#include "engine/circuit/structure.h"

#include <algorithm>

void initialiseStructure(Circuit& c, int nodes, int phases) {
  c.nodeCount = nodes;
  c.phaseCount = phases;
  c.slotCount = nodes;
  c.equationCount = nodes * phases;
  for (auto& phase : c.RowMap) phase.fill(0);
  for (auto& phase : c.ColumnMap) phase.fill(0);
  for (int k = 1; k <= phases; ++k) {
    for (int s = 1; s <= nodes; ++s) {
      // With 3 nodes, slot 2 of phase 2 gets (2 - 1) * 3 + 2 = 5.
      auto number = static_cast<std::int16_t>((k - 1) * nodes + s);
      c.RowMap[k][s] = number;
      c.ColumnMap[k][s] = number;
    }
  }
}

bool mergeSlots(Circuit& c, SlotMap& map, int phase, int x, int y) {
  int u = map[phase][x];
  int w = map[phase][y];
  if (u == w) return false;
  int hi = std::max(u, w);
  int lo = std::min(u, w);
  for (int i = 1; i <= c.phaseCount; ++i) {
    for (int s = 1; s <= c.slotCount; ++s) {
      std::int16_t& entry = map[i][s];
      // Merging 5 with 2 turns 5 into 2 and 6 into 5. An entry just set to lo is below hi, so the
      // next test leaves it alone.
      if (entry == hi) entry = static_cast<std::int16_t>(lo);
      if (entry > hi) --entry;
    }
  }
  return true;
}

SourceSlotResult addSourceSlot(Circuit& c, Element& e) {
  if (c.slotCount >= maxSlots) return SourceSlotResult::TooManyVariables;
  int v = ++c.slotCount;
  e.sourceSlot = static_cast<std::int16_t>(v);
  for (int k = 1; k <= c.phaseCount; ++k) {
    int u = c.RowMap[k][e.node1];
    int w = c.RowMap[k][e.node2];
    if (u == w) return SourceSlotResult::Forbidden;
    int hi = std::max(u, w);
    int lo = std::min(u, w);
    // No renumbering: the freed row hi becomes the constraint's.
    for (int s = 1; s <= v; ++s) {
      // Searching phase k alone is enough, because phases share no number but 0.
      if (c.RowMap[k][s] == hi) c.RowMap[k][s] = static_cast<std::int16_t>(lo);
    }
    c.RowMap[k][v] = static_cast<std::int16_t>(hi);
    c.ColumnMap[k][v] = 0;
  }
  return SourceSlotResult::Added;
}

std::vector<std::string> finishStructure(Circuit& c) {
  const int e = c.equationCount;
  const int p = c.phaseCount;
  c.capacitiveRow.fill(false);
  std::fill_n(c.capacitiveRow.begin(), e + 1, true);
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& element = c.elements[i];
    if (element.kind == ElementKind::Capacitor) continue;
    const bool hasSource =
        element.kind == ElementKind::VoltageSource || element.kind == ElementKind::Amplifier;
    for (int k = 1; k <= p; ++k) {
      c.capacitiveRow[c.RowMap[k][element.node1]] = false;
      c.capacitiveRow[c.RowMap[k][element.node2]] = false;
      if (hasSource) c.capacitiveRow[c.RowMap[k][element.sourceSlot]] = false;
    }
  }
  // Entry 0 is ground, not an equation, so the count starts at 1.
  c.capacitiveRowCount = static_cast<int>(std::count(c.capacitiveRow.begin() + 1, c.capacitiveRow.begin() + e + 1, true));

  std::vector<std::string> lines;
  const int rest = c.capacitiveRowCount % p;
  c.complexityOrder = c.capacitiveRowCount / p;
  if (rest != 0) {
    // With 2 phases and 5 capacitive rows the order rounds up to 3, and 2 * 3 - 5 = 1 extra root
    // is reported.
    ++c.complexityOrder;
    // The roots at zero the analysis adds: P * order - c.
    lines.push_back("Introduced " + std::to_string(p - rest) + " extra zeros/poles at zero in z^(1/" +
                    std::to_string(p) + ")");
  }
  lines.push_back("Maximum complexity order (in z): " + std::to_string(c.complexityOrder));
  return lines;
}
