#pragma once
// Exports of the program's current tables as CSV or JSON files: the
// "export" script command, and the plot menu's "export table" with its
// "Export File" window.
#include <optional>
#include <string>

#include "engine/reports/export.h"
#include "ui/object.h"

enum class ExportKind { Response, Transient, Spectrum, Roots, Polynomials, Noise };

// "response", "transient", "spectrum", "roots", "polynomials", "noise".
std::string exportKindName(ExportKind kind);
std::optional<ExportKind> exportKindNamed(const std::string& name);
