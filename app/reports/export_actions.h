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
// The table of the plot window nearest the front: the frequency response
// for the main window, the transient and the roots for their windows (the
// polynomials only when no plot window is open).
ExportKind exportKindOfFrontWindow();

// The table as it is now; nothing when it is not computed for the current
// parameters.
std::optional<ExportTable> exportTableOf(ExportKind kind);

// Writes the table to the file, in the format its extension names, and
// reports in the log: "<Title> exported to file <name>", or a refusal.
void exportTable(ExportKind kind, const std::string& path);

// Plot menu "export table": proposes a file name in the "Export File"
// window, whose "Write" button exports.
void exportFromPlotMenu();
void exportWriteAction(UiObject*);
