// Writes the circuit equations of a generated ladder for bench/compare.py:
// A(w) = A0 + w A1 (only the capacitors' charge at the end of a phase
// depends on w), the right-hand sides of every input phase, the unknowns of
// the output node in every phase and the rows of the adjoint excitation.
// Usage: bench_ladder_system_kolp EQUATIONS PHASES
// With --netlist FILE it writes the ladder's netlist to FILE instead and
// prints its output node and "Polynomial dispersion factor", for a script.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/assembly.h"
#include "engine/analysis/kernel.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/reader.h"
#include "engine/memory.h"
#include "ladder.h"

namespace {

template <typename Entry>
void writeEntries(const char* name, int rows, int columns, Entry entry) {
  int count = 0;
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) count += isExactZero(entry(r, c)) ? 0 : 1;
  std::printf("%s %d\n", name, count);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= columns; ++c) {
      const Complex x = entry(r, c);
      if (!isExactZero(x)) std::printf("%d %d %.17g %.17g\n", r, c, static_cast<double>(x.re), static_cast<double>(x.im));
    }
}

int equations = 0;

}  // namespace

int main(int argc, char** argv) {
  const bool netlistOnly = argc == 5 && std::string_view(argv[3]) == "--netlist";
  if (argc != 3 && !netlistOnly) {
    std::fprintf(stderr, "usage: %s EQUATIONS PHASES [--netlist FILE]\n", argv[0]);
    return 2;
  }
  equations = std::atoi(argv[1]);
  const int phases = std::atoi(argv[2]);
  if (phases < 2 || phases > maxPhases || equations < 1 || equations > maxSystemEquations ||
      !siLadderExists(equations, phases)) {
    std::fprintf(stderr, "no ladder of %s equations in %s phases\n", argv[1], argv[2]);
    return 2;
  }
  if (netlistOnly) {
    std::FILE* file = std::fopen(argv[4], "wb");
    const std::string text = siLadderNetlist(equations, phases);
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
      return 1;
    std::printf("%d %g\n", siLadderShape(equations, phases).output(), siLadderDispersion);
    return 0;
  }
  NetlistReading reading = readNetlistText(siLadderNetlist(equations, phases), phases, MosfetOptions{});
  if (reading.end != ReadingEnd::Complete || reading.circuit.equationCount != equations) return 1;
  const Circuit& circuit = reading.circuit;
  const int output = siLadderShape(equations, phases).output();
  CountedMemory memory;
  LinearSystem system{memory};
  if (!allocateSystem(system, equations, phases)) return 1;
  std::printf("%d %d\n", equations, phases);
  std::printf("output");
  for (int p = 1; p <= phases; ++p) std::printf(" %d", circuit.ColumnMap[p][output]);
  std::printf("\n");
  // A(0) kept aside, then A(1) - A(0).
  if (!assembleSystem(system, circuit, {0, 0}, output)) return 1;
  static std::vector<Complex> a0(static_cast<std::size_t>((equations + 1) * (equations + 1)));
  for (int r = 0; r <= equations; ++r)
    for (int c = 0; c <= equations; ++c) a0[static_cast<std::size_t>(r * (equations + 1) + c)] = system.A.at(r, c);
  writeEntries("A0", equations, equations, [](int r, int c) { return a0[static_cast<std::size_t>(r * (equations + 1) + c)]; });
  writeEntries("B", equations, phases, [&system](int r, int c) { return system.B.at(r, c); });
  if (!assembleSystem(system, circuit, {1, 0}, output)) return 1;
  writeEntries("A1", equations, equations, [&system](int r, int c) {
    const Complex one = system.A.at(r, c), zero = a0[static_cast<std::size_t>(r * (equations + 1) + c)];
    return Complex{one.re - zero.re, one.im - zero.im};
  });
  releaseSystem(system);
  return 0;
}
