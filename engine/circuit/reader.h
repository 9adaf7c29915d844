#pragma once
// The netlist reader: turns the text of a netlist into a Circuit and the
// circuit description written to the message log.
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
  Circuit circuit;
};

// Reads a netlist given as text (LF or CR LF line ends) with the given
// number of phases (1..maxPhases). netlistBaseName is left empty.
NetlistReading readNetlistText(std::string_view text, int phases, const MosfetOptions& mos);

// The name completed with ".net" when it holds no '.'.
std::string completeNetlistName(const std::string& name);
// The name up to, not including, its first '.'.
std::string netlistBaseNameOf(const std::string& name);
