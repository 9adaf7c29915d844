#pragma once
// Generated switched-current ladders: a chain of memory cells, each a
// transistor that samples its own gate in the phase in which the previous
// cell hands its current on, and a copy transistor that hands the held
// current (gain -1) to the next cell one phase later. Every pair of cells is
// closed into a loop by a feedback transconductor from the second cell's
// held gate to the first cell's input: a section with one real pole of its
// own, 0.2 to 0.8 away from 0 in z. A resistive load chain pads the system to
// the wanted number of equations. Every conductance is chosen so that the
// pivots multiply to about 1 per cell: the determinant of 400 equations
// stays in the range of every build.
#include <algorithm>
#include <cmath>
#include <string>

#include "engine/build.h"
#include "engine/circuit/circuit.h"

// The cells and load nodes of a ladder with exactly `equations` equations
// (at most 400) in `phases` phases (2 to 16), whose complexity order stays
// within 31. With two phases a node has only two equations, so 400 of them
// leave no room for cells (none: cells = 0).
struct LadderShape {
  int cells = 0;
  int pads = 0;      // load nodes
  int grounded = 0;  // load equations dropped by switches to ground
  int output() const { return 3 * cells; }  // the last copy transistor's drain
  int loops() const { return cells / 2; }
};

// "Polynomial dispersion factor" that keeps every coefficient of a ladder's
// functions: their highest and lowest differ by more than the default
// allows, while rounding noise stays below it in the build's precision.
inline constexpr double siLadderDispersion = buildVariant == Variant::Kolps ? 1e10 : 1e15;

// The pole in z of the loop that starts at cell j (odd): spread over
// 0.2 <= |p| < 0.8, both signs.
inline double siLadderLoopPole(int j) {
  const double u = 2 * std::fmod(0.6180339887 * j, 1.0) - 1;
  return u < 0 ? -0.2 + 0.6 * u : 0.2 + 0.6 * u;
}

inline LadderShape siLadderShape(int equations, int phases) {
  const int P = phases;
  // Each cell has P - 1 capacitive rows (its gate while the sampling switch is open).
  const int maxCells = (31 * P) / (P - 1);
  const int perCell = 3 * P - 2;  // 3 nodes in P phases, less the two switches
  LadderShape shape;
  // As many cells as the order allows, fewer when the nodes would not fit.
  for (shape.cells = std::min(maxCells, (equations - 1) / perCell); shape.cells > 0; --shape.cells) {
    const int rest = equations - (shape.cells * perCell + 1);
    shape.pads = (rest + P - 1) / P;
    shape.grounded = shape.pads * P - rest;
    if (3 * shape.cells + shape.pads <= maxSlots) break;
  }
  return shape;
}

inline std::string siLadderNetlist(int equations, int phases) {
  const int P = phases;
  const LadderShape shape = siLadderShape(equations, phases);
  const int cells = shape.cells, pads = shape.pads;
  int grounded = shape.grounded;
  const int nodes = 3 * cells + pads;
  const auto phaseOf = [P](int cell) { return (cell - 1) % P + 1; };
  std::string text = std::to_string(nodes) + "\r\n* Generated SI ladder: " + std::to_string(cells) + " cells, " +
                     std::to_string(pads) + " load nodes\r\n";
  text += "I1 0 1 0.5\r\n";
  for (int j = 1; j <= cells; ++j) {
    const int x = 3 * j - 2, g = 3 * j - 1, y = 3 * j;
    const std::string id = std::to_string(j);
    text += "MA" + id + " " + std::to_string(x) + " " + std::to_string(g) + " 0 1 0.5\r\n";
    text += "SA" + id + " " + std::to_string(x) + " " + std::to_string(g) + " " + std::to_string(phaseOf(j)) + "\r\n";
    text += "MB" + id + " " + std::to_string(y) + " " + std::to_string(g) + " 0 2.5 1\r\n";
    if (j < cells) {
      text += "SB" + id + " " + std::to_string(y) + " " + std::to_string(x + 3) + " " + std::to_string(phaseOf(j + 1)) +
              "\r\n";
    }
    if (j % 2 == 1 && j < cells) {  // loops() of them
      // The pole f / G, G the conductance at the cell's input while it samples.
      const double pole = siLadderLoopPole(j);
      const double inputConductance = j == 1 ? 1.5 : 2.5;
      text += "GF" + id + " " + std::to_string(x) + " 0 " + std::to_string(g + 3) + " 0 " +
              std::to_string(pole * inputConductance) + "\r\n";
    }
  }
  const int first = 3 * cells + 1;
  if (pads > 0) text += "GL 0 " + std::to_string(first) + " " + std::to_string(3 * cells) + " 0 0.5\r\n";
  for (int i = 0; i < pads; ++i) {
    const int r = first + i;
    const std::string id = std::to_string(i + 1);
    text += "RG" + id + " " + std::to_string(r) + " 0 0.5\r\n";
    if (i + 1 < pads) text += "RS" + id + " " + std::to_string(r) + " " + std::to_string(r + 1) + " 1\r\n";
    const int drop = std::min(grounded, P - 1);
    if (drop > 0) {
      text += "SG" + id + " " + std::to_string(r) + " 0";
      for (int p = 1; p <= drop; ++p) text += " " + std::to_string(p);
      text += "\r\n";
      grounded -= drop;
    }
  }
  return text;
}

// Whether a ladder of that size exists (with at least one loop).
inline bool siLadderExists(int equations, int phases) { return siLadderShape(equations, phases).loops() >= 1; }
