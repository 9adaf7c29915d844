#include "analysis_fixture.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "analysis/polynomial.h"

// A reader of the plain netlists these tests use, with the MOS expansion at
// the default MOSFET parameters, until the program's reader can serve them.
namespace {

void merge(Circuit& c, SlotMap& map, int phase, int x, int y) {
  int u = map[phase][x], w = map[phase][y];
  if (u == w) throw std::runtime_error("forbidden circuit");
  int hi = std::max(u, w), lo = std::min(u, w);
  for (int i = 1; i <= c.phaseCount; ++i)
    for (int s = 1; s <= c.slotCount; ++s) {
      if (map[i][s] == hi) map[i][s] = static_cast<std::int16_t>(lo);
      if (map[i][s] > hi) --map[i][s];
    }
}

void addSource(Circuit& c, Element& e) {
  ++c.slotCount;
  e.sourceSlot = static_cast<std::int16_t>(c.slotCount);
  for (int k = 1; k <= c.phaseCount; ++k) {
    int u = c.RowMap[k][e.node1], w = c.RowMap[k][e.node2];
    if (u == w) throw std::runtime_error("forbidden circuit");
    int hi = std::max(u, w), lo = std::min(u, w);
    for (int s = 1; s <= c.slotCount; ++s)
      if (c.RowMap[k][s] == hi) c.RowMap[k][s] = static_cast<std::int16_t>(lo);
    c.RowMap[k][c.slotCount] = static_cast<std::int16_t>(hi);
    c.ColumnMap[k][c.slotCount] = 0;
  }
}

Element& add(Circuit& c, const std::string& name, ElementKind kind, int a, int b, Real value) {
  Element& e = c.elements[static_cast<std::size_t>(++c.elementCount)];
  e = Element{};
  e.name = name;
  e.kind = kind;
  e.node1 = static_cast<std::int16_t>(a);
  e.node2 = static_cast<std::int16_t>(b);
  e.value = value;
  return e;
}

}  // namespace

bool loadAnalysisFixture(const std::string& name, int phases) {
  std::ifstream file(std::string(KOLP_SOURCE_DIR) + "/tests/unit/data/" + name);
  if (!file) return false;
  Circuit& c = circuit;
  c = Circuit{};
  std::string line;
  std::getline(file, line);
  c.nodeCount = std::stoi(line);
  c.phaseCount = phases;
  c.slotCount = c.nodeCount;
  c.equationCount = c.nodeCount * phases;
  for (int k = 1; k <= phases; ++k)
    for (int s = 1; s <= c.nodeCount; ++s)
      c.RowMap[k][s] = c.ColumnMap[k][s] = static_cast<std::int16_t>((k - 1) * c.nodeCount + s);
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string id;
    in >> id;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(id[0])));
    int a = 0, b = 0, x = 0, y = 0;
    Real v = 0, g = 0;
    try {
    switch (letter) {
      case 'R': in >> a >> b >> v; add(c, id, ElementKind::Resistor, a, b, v); break;
      case 'C': in >> a >> b >> v; add(c, id, ElementKind::Capacitor, a, b, v); break;
      case 'I': in >> a >> b >> v; add(c, id, ElementKind::CurrentSource, a, b, v); break;
      case 'V': in >> a >> b >> v; addSource(c, add(c, id, ElementKind::VoltageSource, a, b, v)); break;
      case 'G': {
        in >> a >> b >> x >> y >> v;
        Element& e = add(c, id, ElementKind::Transconductor, a, b, v);
        e.controlPlus = static_cast<std::int16_t>(x);
        e.controlMinus = static_cast<std::int16_t>(y);
        break;
      }
      case 'E':
      case 'A': {
        if (letter == 'E') in >> a >> b >> x >> y >> v;
        else { in >> y >> x >> a >> v; b = 0; }
        Element& e = add(c, id, ElementKind::Amplifier, a, b, v);
        e.inputPlus = static_cast<std::int16_t>(x);
        e.inputMinus = static_cast<std::int16_t>(y);
        addSource(c, e);
        break;
      }
      case 'M': {
        int d = 0, gate = 0, s = 0;
        in >> d >> gate >> s >> v >> g;
        Element& e = add(c, "Gm_" + id, ElementKind::Transconductor, d, s, v);
        e.controlPlus = static_cast<std::int16_t>(gate);
        e.controlMinus = static_cast<std::int16_t>(s);
        if (g != 0) add(c, "Rd_" + id, ElementKind::Resistor, d, s, 1 / g);
        add(c, "Cgs" + id, ElementKind::Capacitor, gate, s, 1);
        break;
      }
      case 'S': {
        in >> a >> b;
        int p = 0;
        while (in >> p) {
          merge(c, c.ColumnMap, p, a, b);
          merge(c, c.RowMap, p, a, b);
          --c.equationCount;
        }
        break;
      }
      case 'O': {
        int z = 0;
        in >> x >> y >> z;
        for (int k = 1; k <= phases; ++k) {
          merge(c, c.ColumnMap, k, x, y);
          merge(c, c.RowMap, k, 0, z);
          --c.equationCount;
        }
        break;
      }
      default: break;  // comments
    }
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(name + ": " + line + ": " + e.what());
    }
  }
  c.capacitiveRow.fill(false);
  for (int r = 0; r <= c.equationCount; ++r) c.capacitiveRow[static_cast<std::size_t>(r)] = true;
  for (int i = 1; i <= c.elementCount; ++i) {
    const Element& e = c.elements[static_cast<std::size_t>(i)];
    if (e.kind == ElementKind::Capacitor) continue;
    for (int k = 1; k <= phases; ++k) {
      c.capacitiveRow[static_cast<std::size_t>(c.RowMap[k][e.node1])] = false;
      c.capacitiveRow[static_cast<std::size_t>(c.RowMap[k][e.node2])] = false;
      if (e.kind == ElementKind::VoltageSource || e.kind == ElementKind::Amplifier)
        c.capacitiveRow[static_cast<std::size_t>(c.RowMap[k][e.sourceSlot])] = false;
    }
  }
  c.capacitiveRowCount = 0;
  for (int r = 1; r <= c.equationCount; ++r) c.capacitiveRowCount += c.capacitiveRow[static_cast<std::size_t>(r)];
  c.complexityOrder = c.capacitiveRowCount / phases + (c.capacitiveRowCount % phases != 0 ? 1 : 0);
  shapeNumeratorTables(store, c.equationCount, phases);
  return true;
}
