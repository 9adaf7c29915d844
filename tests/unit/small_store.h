#pragma once
// A two-phase store with one numerator record, for tests of what reads the
// store: denominator z - 0.5, and w·1 for unknown 2 from input phase 1,
// reached from node 1 through the column map in both phases.
#include "app/core/app.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"

inline void loadSmallStore(App& app) {
  app.circuit.ColumnMap[1][1] = 1;
  app.circuit.ColumnMap[2][1] = 2;
  app.store.phases = 2;
  app.store.equations = 2;
  app.store.normalNumerators.assign(4, Polynomial{});
  app.store.adjointNumerators.assign(4, Polynomial{});
  app.store.denominator = Polynomial{};
  app.store.denominator.coef[0] = -0.5;
  app.store.denominator.coef[1] = 1;
  app.store.denominator.degree = 1;
  Polynomial& record = app.store.normal(2, 1);
  record.coef[0] = 1;
  record.shift = 1;
}
