#pragma once
// The circuit read from a netlist: the element table, the counts and the
// per-phase numbering of equations (rows) and unknowns (columns).
//
// Slots: 0 is ground, 1..nodeCount the nodes, nodeCount+1..slotCount the
// source slots of the voltage sources and amplifiers, in reading order.
// Rows and columns run over the whole system, across phases, from 1 to
// equationCount; 0 is ground or a dropped equation (absorbed by row and
// column 0 of the matrices).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/build.h"

// Limits of a circuit.
inline constexpr int maxElements = 400;   // stored ("effective") elements
inline constexpr int maxSlots = 200;      // variables: nodes plus source slots
inline constexpr int maxEquations = 400;  // equations when reading ends
inline constexpr int maxPhases = 16;
inline constexpr int maxNameLength = 5;          // characters of a name as read
inline constexpr int maxElementNameLength = 8;   // "Gm_" + a name as read
inline constexpr int maxCommentLength = 255;     // text kept of a comment line

// The codes are those of the element record; 1 and 5 are not used.
enum class ElementKind : std::uint8_t {
  Resistor = 0,
  CurrentSource = 2,
  VoltageSource = 3,
  Capacitor = 4,
  Transconductor = 6,
  Amplifier = 7,
};

struct Element {
  std::string name;          // upper-cased, at most 8 characters
  std::int16_t node1 = 0;    // a, i+, v+, vo+ or the drain
  std::int16_t node2 = 0;    // b, i-, v-, vo- (0 for "A") or the source
  bool selected = false;     // in the sensitivity analysis; set for transconductors
  char group = '*';          // sensitivity group: '*' or 'a'..'z'
  ElementKind kind = ElementKind::Resistor;
  std::int16_t sourceSlot = 0;    // VoltageSource, Amplifier
  std::int16_t controlPlus = 0;   // Transconductor
  std::int16_t controlMinus = 0;  // Transconductor
  std::int16_t inputPlus = 0;     // Amplifier
  std::int16_t inputMinus = 0;    // Amplifier
  Real value = 0;  // resistance, current, voltage, capacitance, gm or gain
};

// A switch line as read, kept for the noise analysis, which sees a closed
// switch as its on-resistance rather than as merged nodes.
struct SwitchRecord {
  std::int16_t a = 0, b = 0;
  std::uint32_t phases = 0;  // bit p - 1 set when closed in phase p
  Real onResistance = 0;     // the line's own value; 0: the common setting
  std::string name;
};
// An ideal operational amplifier line: inputs x and y, output z.
struct NullorRecord {
  std::int16_t x = 0, y = 0, z = 0;
};

// Entry [k][s] for phase k = 1..maxPhases and slot s = 0..maxSlots
// (index 0 of the phase is unused).
using SlotMap = std::array<std::array<std::int16_t, maxSlots + 1>, maxPhases + 1>;

struct Circuit {
  int nodeCount = 0;     // N
  int phaseCount = 0;    // P, copied from "Number of phases" when reading starts
  int elementCount = 0;  // stored elements, numbered 1..elementCount
  std::string netlistBaseName;  // the file name up to its first '.'

  int slotCount = 0;      // V, "Number of variables"
  int equationCount = 0;  // E, rows and columns of the system

  // Row of the current balance of a node slot (0: dropped), or the row of a
  // source slot's constraint; per phase.
  SlotMap RowMap{};
  // Unknown of a node slot's voltage (0: ground); always 0 for a source slot.
  SlotMap ColumnMap{};
  // Rows 0..equationCount touched only by capacitors or by no element.
  std::array<bool, maxEquations + 1> capacitiveRow{};
  int capacitiveRowCount = 0;  // c: set rows among 1..equationCount
  int complexityOrder = 0;     // c div P, plus one when c mod P is not 0
  int highestSwitchPhase = 0;  // the highest phase a switch line closes in (0: no switch)

  std::vector<SwitchRecord> switches;
  std::vector<NullorRecord> nullors;

  // Element i is elements[i] for i = 1..elementCount; elements[0] is unused.
  std::array<Element, maxElements + 1> elements{};
};
