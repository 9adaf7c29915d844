#pragma once
// The per-phase numbering of equations and unknowns, built while a netlist
// is read: initial numbering, merges of switches and nullors, source slots,
// and the capacitive rows with the complexity order at the end.
#include <string>
#include <vector>

#include "engine/circuit/circuit.h"

// Initial numbering of nodes 1..nodes in phases 1..phases: slot s of phase k
// gets (k - 1) * nodes + s in both maps, ground 0. Expects 0 <= nodes <=
// maxSlots and 1 <= phases <= maxPhases; clears every other entry.
void initialiseStructure(Circuit& c, int nodes, int phases);

// Makes slots x and y share one number of the map in that phase and closes
// the gap it leaves in the numbering of every phase. False, with nothing
// changed, when they share one already (a forbidden circuit). Does not
// change equationCount: the caller counts the merged pair.
bool mergeSlots(Circuit& c, SlotMap& map, int phase, int x, int y);

enum class SourceSlotResult { Added, TooManyVariables, Forbidden };

// Gives a voltage source or amplifier the next source slot: in every phase
// its output nodes share one current balance and the freed row holds the
// constraint. Phases before a forbidden one stay changed (the error is
// fatal).
SourceSlotResult addSourceSlot(Circuit& c, Element& e);

// Marks the capacitive rows, counts them and sets complexityOrder. Expects
// equationCount <= maxEquations. Returns the messages for the log.
std::vector<std::string> finishStructure(Circuit& c);
