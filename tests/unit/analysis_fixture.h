#pragma once
// Circuits for the analysis tests, read from the netlists of tests/unit/data.
#include <string>

#include "engine/session.h"

class App;

// Reads tests/unit/data/<name> with the given number of phases into the
// session's circuit and shapes the numerator tables of its store on its
// budget. false when the file cannot be read.
bool loadAnalysisFixture(const std::string& name, int phases, Session& session);
// The same into the program's session, the platform's budget reset first.
bool loadAnalysisFixture(const std::string& name, int phases, App& app);
