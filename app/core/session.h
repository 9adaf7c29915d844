#pragma once
// The program's one session, its parts under the names the application
// uses for them, and the program's procedures on them: parameters from the
// controls, text to the message log.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/reports/report_file.h"
#include "engine/io.h"
#include "engine/session.h"

// The platform's heap budget, which the toolkit's window images share.
MemoryBudget& programMemory();

extern Session programSession;
extern Circuit& circuit;  // meaningful while flags.netlistRead
extern PolynomialStore& store;
extern RootSet& poles;
extern RootSet& zeros;
extern int& computedCount;
extern int& pointIndex;
extern bool& deviationsShown;
extern ResponseArray& frequencyValues;
extern ResponseArray& gainValues;
extern ResponseArray& phaseValues;
extern ResponseArray& gainDeviations;
extern ResponseArray& phaseDeviations;
extern TransientState& transient;
extern ResponseArray& timeSamples;
extern ResponseArray& inputSamples;
extern ResponseArray& outputSamples;
extern std::vector<FrequencyReference>& frequencyReferences;
extern std::vector<TransientReference>& transientReferences;

// The program's report channel.
bool reportIsOpen();
bool reportCreate(const std::string& path);
void reportWrite(std::string_view text);
bool reportWritesOk();
void reportClose();

// The program's: KeyWaiting() of the pointer unit and the message log.
ComputationIo programIo();
// Replaces the program's key query (null restores KeyWaiting); for tests
// that run the actions without the pointer unit.
void setProgramKeyQuery(std::function<bool()> query);

// The numerator choice as the "Numerator Parameters" controls hold it now.
NumeratorChoice currentNumeratorChoice();
// assembleCurrentNumerator for the circuit, the store and the controls.
void assembleCurrentNumerator();
std::string numeratorLabel();
// Write the listings to the message log (phases of the circuit read).
void listPolynomial(const Polynomial& p);
void listCurrentNumerator();

// The root finder with the parameters of its controls, text to the log,
// flags set when a search completes.
void findRoots(const Polynomial* polynomial, RootSet& target, bool isDenominator, bool isGlobal);
void computeRootsAction();
void listRoots(const RootSet& set);
