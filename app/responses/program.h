#pragma once
// The responses as the program runs them: settings read from the controls,
// and the hooks the plots fill in to draw what is computed.
#include <functional>

#include "engine/responses/frequency.h"
#include "engine/responses/spectrum.h"

// Draws one spectrum component in plot mode (empty: no plot).
using SpectrumHook = std::function<void(const SpectrumComponent&)>;
