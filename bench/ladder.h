#pragma once
// Generated switched-current ladders: a chain of memory cells (a transistor
// sampling its own gate in phase 1 and a copy transistor handing the current
// to the next cell in phase 2), followed by a resistive load chain that pads
// the system to the wanted number of equations.
#include <algorithm>
#include <string>

// The netlist text of a ladder with exactly `equations` equations (at most
// 400) in `phases` phases (2 to 16), whose complexity order stays within 31.
inline std::string siLadderNetlist(int equations, int phases) {
  const int P = phases;
  // Each cell has P - 1 capacitive rows (its gate while the sampling switch is open).
  const int maxCells = (31 * P) / (P - 1);
  const int perCell = 3 * P - 2;  // 3 nodes in P phases, less the two switches
  int cells = std::min(maxCells, (equations - 1) / perCell);
  int rest = equations - (cells * perCell + 1);
  int pads = (rest + P - 1) / P;
  int grounded = pads * P - rest;  // equations to drop by switches to ground
  const int nodes = 3 * cells + pads;
  std::string text = std::to_string(nodes) + "\r\n* Generated SI ladder: " + std::to_string(cells) + " cells, " +
                     std::to_string(pads) + " load nodes\r\n";
  text += "I1 0 1 0.5\r\n";
  for (int j = 1; j <= cells; ++j) {
    const int x = 3 * j - 2, g = 3 * j - 1, y = 3 * j;
    const std::string id = std::to_string(j);
    text += "MA" + id + " " + std::to_string(x) + " " + std::to_string(g) + " 0 1 0.5\r\n";
    text += "SA" + id + " " + std::to_string(x) + " " + std::to_string(g) + " 1\r\n";
    text += "MB" + id + " " + std::to_string(y) + " " + std::to_string(g) + " 0 0.9 0.5\r\n";
    if (j < cells) text += "SB" + id + " " + std::to_string(y) + " " + std::to_string(x + 3) + " 2\r\n";
  }
  const int first = 3 * cells + 1;
  if (pads > 0) text += "GL 0 " + std::to_string(first) + " " + std::to_string(3 * cells) + " 0 0.5\r\n";
  for (int i = 0; i < pads; ++i) {
    const int r = first + i;
    const std::string id = std::to_string(i + 1);
    text += "RG" + id + " " + std::to_string(r) + " 0 2\r\n";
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
