#pragma once
// Where the system matrix may hold a non-zero: for every row buffer the
// columns, for every column the row buffers. The assembly adds each stamp's
// position, the factorisation each entry it fills in; entries that cancel to
// zero stay listed, so the lists are a superset of the non-zeros and every
// entry outside them is exactly zero. Rows are exchanged by reference, so the
// lists belong to the row buffers and two small maps tell a buffer's row
// position and a position's buffer.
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
  std::vector<std::uint8_t> listed;                  // [buffer * (n + 1) + column]
  // After sortForSubstitution: per row position its columns, per column its
  // row positions, both increasing (the order of the substitutions' sums).
  std::vector<std::vector<std::int16_t>> columnsAt;
  std::vector<std::vector<std::int16_t>> positionsIn;
  // Work area of the solver: for a row position, the index of rowPosition that holds it.
  std::vector<std::int16_t> holder;
  // Work areas of the substitutions: L by rows and U by rows (for B), U by
  // columns and L by columns (for C, the transposed system), the diagonal,
  // and the right-hand sides being solved.
  FactorList lowerByRows, upperByRows, upperByColumns, lowerByColumns;
  std::vector<Complex> column;

  // Rows and columns 1..n, nothing listed, every buffer at its own position.
  // The only place that obtains memory.
  void reset(int size) {
    n = size;
    const auto count = static_cast<std::size_t>(size) + 1;
    bufferAt.resize(count);
    positionOf.resize(count);
    for (std::size_t i = 0; i < count; ++i) bufferAt[i] = positionOf[i] = static_cast<std::int16_t>(i);
    columnsOf.assign(count, {});
    buffersIn.assign(count, {});
    listed.assign(count * count, 0);
    columnsAt.assign(count, {});
    positionsIn.assign(count, {});
    holder.assign(count, 0);
    column.assign(count * (maxRightHandSidesOfPattern + 1), {});
    // Room for a full row and column each: nothing is obtained from one point to the next.
    for (auto* lists : {&columnsOf, &buffersIn, &columnsAt, &positionsIn})
      for (auto& list : *lists) list.reserve(count);
  }
  bool isListed(int buffer, int column) const {
    return listed[static_cast<std::size_t>(buffer) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(column)] != 0;
  }
  // Lists (row buffer, column) once; row and column 0 are never listed.
  void addBuffer(int buffer, int column) {
    if (buffer < 1 || column < 1) return;
    std::uint8_t& mark =
        listed[static_cast<std::size_t>(buffer) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(column)];
    if (mark) return;
    mark = 1;
    columnsOf[static_cast<std::size_t>(buffer)].push_back(static_cast<std::int16_t>(column));
    buffersIn[static_cast<std::size_t>(column)].push_back(static_cast<std::int16_t>(buffer));
  }
  void add(int position, int column) {
    if (position >= 1 && position <= n) addBuffer(bufferAt[static_cast<std::size_t>(position)], column);
  }
  // The rows at positions i and s exchanged their buffers.
  void exchange(int i, int s) {
    std::swap(bufferAt[static_cast<std::size_t>(i)], bufferAt[static_cast<std::size_t>(s)]);
    positionOf[static_cast<std::size_t>(bufferAt[static_cast<std::size_t>(i)])] = static_cast<std::int16_t>(i);
    positionOf[static_cast<std::size_t>(bufferAt[static_cast<std::size_t>(s)])] = static_cast<std::int16_t>(s);
  }
  // Calls clearEntry(position, column) for every listed entry, then lists nothing.
  template <typename Clear>
  void clear(Clear clearEntry) {
    for (int b = 1; b <= n; ++b) {
      auto& columns = columnsOf[static_cast<std::size_t>(b)];
      const int position = positionOf[static_cast<std::size_t>(b)];
      for (std::int16_t c : columns) {
        clearEntry(position, c);
        listed[static_cast<std::size_t>(b) * static_cast<std::size_t>(n + 1) + static_cast<std::size_t>(c)] = 0;
      }
      columns.clear();
    }
    for (int c = 1; c <= n; ++c) buffersIn[static_cast<std::size_t>(c)].clear();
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
