#pragma once
// The system matrix as the analysis stores it: its listed entries and their
// values. For every row buffer the columns, for every column the row
// buffers. The analysis plan lists each stamp's position once, the
// factorisation each entry it fills in; entries that cancel to zero stay
// listed, so the lists are a superset of the non-zeros and every entry
// outside them is exactly zero. Only the listed entries take memory, so the pages of a dense matrix
// are never touched. Rows are exchanged by reference, so the entries belong
// to the row buffers and two small maps tell a buffer's row position and a
// position's buffer.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/analysis/complex.h"

// One triangle's factors as the substitutions read them: per row position
// the non-zero factors of its sum, in the order they are added.
struct FactorList {
  std::vector<int> start;  // row position -> first entry; start[n + 1] ends the last
  std::vector<std::int16_t> index;
  std::vector<Complex> value;
};

// The most right-hand sides a solve has (a phase each).
inline constexpr int maxRightHandSidesOfPattern = 16;

struct SparsePattern {
  int n = 0;
  std::vector<std::int16_t> bufferAt;    // row position -> row buffer
  std::vector<std::int16_t> positionOf;  // row buffer -> row position
  std::vector<std::vector<std::int16_t>> columnsOf;  // per row buffer, in the order added
  std::vector<std::vector<std::int16_t>> buffersIn;  // per column, in the order added
  // [buffer * (n + 1) + column]: 1 + the index of the entry's value, 0 when not listed.
  std::vector<std::int32_t> entryOf;
  std::vector<Complex> values;  // of the listed entries, in the order listed
  // After sortForSubstitution: per row position its columns, per column its
  // row positions, both increasing (the order of the substitutions' sums).
  std::vector<std::vector<std::int16_t>> columnsAt;
  std::vector<std::vector<std::int16_t>> positionsIn;
  // Work areas of the solver: for a row position, the index of rowPosition
  // that holds it; the pivot row's scaled entries that are not exactly zero.
  std::vector<std::int16_t> holder;
  std::vector<Complex> pivotValues;
  // Work areas of the substitutions: L by rows and U by rows (for B), U by
  // columns and L by columns (for C, the transposed system), and the
  // right-hand sides being solved.
  FactorList lowerByRows, upperByRows, upperByColumns, lowerByColumns;
  std::vector<Complex> column;

  // Rows and columns 1..n, nothing listed, every buffer at its own position.
  // The only place that obtains memory (the plan's pattern is copied for a
  // point's), besides lists that outgrow what an earlier point needed.
  void reset(int size) {
    n = size;
    const auto count = static_cast<std::size_t>(size) + 1;
    bufferAt.resize(count);
    positionOf.resize(count);
    for (std::size_t i = 0; i < count; ++i) bufferAt[i] = positionOf[i] = static_cast<std::int16_t>(i);
    columnsOf.assign(count, {});
    buffersIn.assign(count, {});
    entryOf.assign(count * count, 0);
    values.clear();
    // A circuit's rows hold a few entries each; fill-in adds some more. A
    // small system has room for every entry.
    values.reserve(count <= 64 ? count * count : 16 * count);
    columnsAt.assign(count, {});
    positionsIn.assign(count, {});
    holder.assign(count, 0);
    pivotValues.assign(count, {});
    column.assign(count * (maxRightHandSidesOfPattern + 1), {});
    for (auto* lists : {&columnsOf, &buffersIn, &columnsAt, &positionsIn})
      for (auto& list : *lists) list.reserve(std::min<std::size_t>(count, 16));
  }
  std::size_t slot(int buffer, int column) const {
    return static_cast<std::size_t>(buffer) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(column);
  }
  bool isListed(int buffer, int column) const { return entryOf[slot(buffer, column)] != 0; }
  // Lists (row buffer, column) once, with the value 0; row and column 0 are
  // never listed. The index of its value, -1 for row or column 0.
  int addBuffer(int buffer, int column) {
    if (buffer < 1 || column < 1) return -1;
    std::int32_t& mark = entryOf[slot(buffer, column)];
    if (mark != 0) return mark - 1;
    values.push_back({0, 0});
    mark = static_cast<std::int32_t>(values.size());
    columnsOf[static_cast<std::size_t>(buffer)].push_back(static_cast<std::int16_t>(column));
    buffersIn[static_cast<std::size_t>(column)].push_back(static_cast<std::int16_t>(buffer));
    return mark - 1;
  }
  void add(int position, int column) {
    if (position >= 1 && position <= n) addBuffer(bufferAt[static_cast<std::size_t>(position)], column);
  }
  // The value of a listed entry of a buffer (valid until the next entry is listed).
  Complex& at(int buffer, int column) { return values[static_cast<std::size_t>(entryOf[slot(buffer, column)] - 1)]; }
  // The entry of a buffer, listed first when it is not (row and column 0 excluded).
  Complex& entryOfBuffer(int buffer, int column) { return values[static_cast<std::size_t>(addBuffer(buffer, column))]; }
  // The entry at a row position, 0 when it is not listed.
  Complex valueAt(int position, int column) const {
    if (position < 1 || position > n || column < 1 || column > n) return {0, 0};
    const std::int32_t mark = entryOf[slot(bufferAt[static_cast<std::size_t>(position)], column)];
    return mark == 0 ? Complex{0, 0} : values[static_cast<std::size_t>(mark - 1)];
  }
  // The rows at positions i and s exchanged their buffers.
  void exchange(int i, int s) {
    std::swap(bufferAt[static_cast<std::size_t>(i)], bufferAt[static_cast<std::size_t>(s)]);
    positionOf[static_cast<std::size_t>(bufferAt[static_cast<std::size_t>(i)])] = static_cast<std::int16_t>(i);
    positionOf[static_cast<std::size_t>(bufferAt[static_cast<std::size_t>(s)])] = static_cast<std::int16_t>(s);
  }
  void sortForSubstitution() {
    for (int position = 1; position <= n; ++position) {
      auto& columns = columnsAt[static_cast<std::size_t>(position)];
      columns = columnsOf[static_cast<std::size_t>(bufferAt[static_cast<std::size_t>(position)])];
      std::sort(columns.begin(), columns.end());
    }
    for (int c = 1; c <= n; ++c) {
      auto& positions = positionsIn[static_cast<std::size_t>(c)];
      positions.clear();
      for (std::int16_t b : buffersIn[static_cast<std::size_t>(c)]) positions.push_back(positionOf[static_cast<std::size_t>(b)]);
      std::sort(positions.begin(), positions.end());
    }
  }
};
