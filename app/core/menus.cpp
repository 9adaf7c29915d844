/*
 * Turns a chosen menu item into a call on the App. Each menu has a table of labels and actions;
 * its notify procedure passes the item number held in value to runMenuEntry, which runs the
 * matching action. An entry's position in the table is its item number, so inserting or moving
 * entries renumbers the others.
 */
#include "app/core/menus.h"
#include "app/core/app.h"

#include "app/analysis/actions.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/memory.h"
#include "app/reports/actions.h"
#include "ui/windows.h"

void App::writeInformations() {
  logLine("");
  logLine("Z-domain analysis of switched-current filters");
  logLine(buildLine);
  logLine("Author: the KOLP project team");
  logLine("Affiliation: KOLP project,\n\rsampled-data circuit analysis");
  logLine("Address: see the README file\n\rof the KOLP sources");
  logLine("E-mail: kolp-project@example.org");
  logLine("Free memory: " + intText(memoryTotalFree()) + " bytes\n\r");
}

void runMenuEntry(App& app, std::span<const MenuEntry> entries, int value) {
  // Item 3 of the main menu is entries[2], the denominator listing. The size is cast to int so
  // that a negative value compares as negative.
  if (value < 1 || value > static_cast<int>(entries.size())) return;
  entries[static_cast<std::size_t>(value - 1)].action(app);
}

void App::openNetlist() {
  // The netlist window is opened last so that it ends up in front of the directory.
  OpenWindow(directoryFrame);
  OpenWindow(netlistFrame);
}

void App::openSensitivity() {
  OpenWindow(sensitivityFrame);
  // sensitivityOutputChanged copies its field to the output node; the two differ here when the
  // output node was set by another path.
  if (sensitivityOutputNode() != outputNode()) {
    logLine("* Deviations not available for the current output node");
    OpenWindow(analysisFrame);
  }
}

namespace {

// The lambdas capture nothing, which lets them convert to the plain function pointers of
// MenuEntry.
constexpr MenuEntry mainMenuTable[] = {
    {"netlist", [](App& a) { a.openNetlist(); }},
    {"analysis", [](App& a) { a.OpenWindow(a.analysisFrame); }},
    {"denominator", [](App& a) { a.listDenominator(); }},
    {"numerator", [](App& a) { a.OpenWindow(a.numeratorFrame); }},
    {"poles and zeros", [](App& a) { a.OpenWindow(a.rootsParametersFrame); }},
    {"frequency response", [](App& a) { a.OpenWindow(a.frequencyFrame); }},
    {"transient response", [](App& a) { a.OpenWindow(a.transientParametersFrame); }},
    {"messages", [](App& a) { a.OpenWindow(a.messagesFrame); }},
    {"informations", [](App& a) { a.writeInformations(); }},
    {"directory", [](App& a) { a.OpenWindow(a.directoryFrame); }},
    {"mosfet parameters", [](App& a) { a.OpenWindow(a.mosfetFrame); }},
    {"sensitivity", [](App& a) { a.openSensitivity(); }},
    {"back", [](App& a) { a.LowerTopWindow(); }},
    {"output spectrum", [](App& a) { a.OpenWindow(a.spectrumFrame); }},
    {"noise", [](App& a) { a.OpenWindow(a.noiseFrame); }},
    {"quit", [](App& a) { a.toolkit.quitRequested = true; }},
};

constexpr MenuEntry messageMenuTable[] = {
    {"Clear messages", [](App& a) { a.clearMessages(); }},
    {"Save in report", [](App& a) { a.saveLogInReport(); }},
};
}  // namespace

// The extern declarations in menus.h give these constants external linkage; a const at namespace
// scope is otherwise local to its file.
const std::span<const MenuEntry> mainMenuEntries = mainMenuTable;
const std::span<const MenuEntry> messageMenuEntries = messageMenuTable;

void App::mainMenuNotify(UiObject* menu) { runMenuEntry(*this, mainMenuEntries, menu->value); }

void App::messageMenuNotify(UiObject* menu) { runMenuEntry(*this, messageMenuEntries, menu->value); }
