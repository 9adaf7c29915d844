#pragma once
// The netlist reader: turns the text of a netlist into a Circuit and the
// circuit description written to the message log.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/circuit/circuit.h"
#include "engine/build.h"

// The "MOSFET Parameters" that shape the expansion of a transistor line.
struct MosfetOptions {
  bool capacitancesProportional = false;  // "Cgs,Cgd": "proportional to Gm"
  Real cgsForUnitGm = 1;
  Real cgdForUnitGm = 0.01L;
  bool gdsProportional = false;  // "Gds": "proportional to Gm"
  Real gdsForUnitGm = 0.01L;
};

enum class ReadingEnd {
  Complete,       // the circuit is whole
  FatalError,     // a structural error or an exceeded limit: fatalMessage
  InvalidNumber,  // a number field that is not a number (run-time error 106)
};

struct NetlistReading {
  ReadingEnd end = ReadingEnd::Complete;
  // Log lines from "Number of nodes: " on, in order; on an early end, the
  // lines written before the error.
  std::vector<std::string> lines;
  std::string fatalMessage;
  // A line for the user after the message: where the reading failed and
  // how to write it instead; empty when there is nothing to add.
  std::string hint;
  // The netlist line (from 1) where the reading failed; 0 when the failure
  // belongs to no line (the equations of the whole circuit).
  int errorLine = 0;
  Circuit circuit;
};

// Element values the analysis can take: exactly 0, or a magnitude from
// 1E-60 to 1E+60. Every product or quotient of five such values lies within
// 1E-300..1E+300, inside the double that every build stores samples in, so
// no stamp, elimination step or reciprocal of one of them overflows. (The
// determinant of many of them is scaled by the kernel.)
inline constexpr Real smallestElementValue = 1e-60L;
inline constexpr Real largestElementValue = 1e60L;
// The refusal of a value outside that range, wherever a value is given.
inline constexpr std::string_view valueOutOfRange = "Value out of range (its magnitude must be 0 or from 1E-60 to 1E+60)";
bool elementValueUsable(Real value);

// A netlist of 400 lines is far smaller: a larger file is no netlist, and
// is refused before it is read whole.
inline constexpr std::size_t largestNetlist = std::size_t{16} << 20;

// Reads a netlist given as text (LF or CR LF line ends) with the given
// number of phases (1..maxPhases). netlistBaseName is left empty. Each log
// line also goes to lineSink as soon as it is complete, so that the lines
// before whatever ends the reading are already out.
NetlistReading readNetlistText(std::string_view text, int phases, const MosfetOptions& mos,
                               const std::function<void(std::string_view)>& lineSink = {});

// The name completed with ".net" when it holds no '.'.
std::string completeNetlistName(const std::string& name);
// The name up to, not including, its first '.'.
std::string netlistBaseNameOf(const std::string& name);
