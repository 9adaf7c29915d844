#pragma once
// The "Noise Parameters" window: the noise of the output sample in the log
// ("List"), in the report file and on the frequency canvas ("Plot"), and
// the table of the plotted densities for the exports.
#include <optional>
#include <string>
#include <vector>

#include "engine/noise/noise.h"
#include "engine/reports/export.h"
#include "ui/object.h"
