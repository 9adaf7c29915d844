#pragma once
// What an analysis derives from its circuit once, before the first point:
// the stamps in the order the assembly adds them, the pattern of the matrix
// they list and the entry of every stamp in it. A point then does numeric
// work only: the values back to 0, each stamp's value added at its entry,
// the factorisation, which lists its fill-in (the pivots, and so the
// fill-in, follow the values of the point).
#include <cstdint>
#include <vector>

#include "engine/analysis/complex.h"
#include "engine/analysis/pattern.h"
#include "engine/circuit/circuit.h"

// The circuit's stamps in the order the assembly adds them: an entry of A
// (row, column as the maps give them, 0 for ground) takes a constant value,
// or value.re times w (scaledByW), or only a real part (realOnly); an entry of
// B (row, phase) takes delta. complete is false when an element of unknown
// kind ended the list there.
struct Stamp {
  std::int16_t row = 0, column = 0;
  bool scaledByW = false;
  bool realOnly = false;
  Complex value{0, 0};
};
struct SourceStamp {
  std::int16_t row = 0, column = 0;
  Real delta = 0;
};
struct AssemblyPlan {
  std::vector<Stamp> stamps;
  std::vector<SourceStamp> sources;
  bool complete = true;
};
AssemblyPlan assemblyPlan(const Circuit& circuit);

// The structure of a matrix of n equations, derived once: the positions in
// the order they are added, and for each the index its value has in a
// pattern that lists them in that order (repeated positions share one).
struct MatrixPlan {
  int n = -1;  // no plan yet
  std::vector<std::int16_t> rows, columns;  // the positions added
  std::vector<std::int32_t> entry;          // per position: its value's index, -1 for ground
  int listed = 0;                           // distinct positions

  void start(int equations);
  void add(int row, int column);
  // The entries of the positions added (after the last add).
  void finish();
};

// A work pattern ready for a point: the plan's entries listed, every value
// 0 and every row in its own buffer. A pattern of another size (or none yet)
// lists the plan's positions anew; else it is taken to be listed from this
// plan, and only the entries the last point filled in are unlisted (the
// fill-in follows the pivots, which follow the values).
void startPoint(const MatrixPlan& plan, SparsePattern& work);

struct AnalysisPlan {
  AssemblyPlan assembly;
  MatrixPlan matrix;
};
// The plan of a circuit's analysis.
AnalysisPlan analysisPlan(const Circuit& circuit);
// The plan for the circuit as it is now: the stamps' values derived again
// and the structure kept when every stamp sits where it sat (as when only
// element values changed), listed anew otherwise. True when it was kept.
bool updatePlan(AnalysisPlan& plan, const Circuit& circuit);
