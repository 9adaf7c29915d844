#include "app/core/menus.h"

#include "app/analysis/actions.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "platform/memory.h"
#include "app/reports/actions.h"
#include "ui/windows.h"

void writeInformations() {
  logLine("");
  logLine("Z-domain analysis of switched-current filters");
  logLine(buildLine);
  logLine("Author: the KOLP project team");
  logLine("Affiliation: KOLP project,\n\rsampled-data circuit analysis");
  logLine("Address: see the README file\n\rof the KOLP sources");
  logLine("E-mail: kolp-project@example.org");
  logLine("Free memory: " + intText(memoryTotalFree()) + " bytes\n\r");
}

void runMenuEntry(std::span<const MenuEntry> entries, int value) {
  if (value < 1 || value > static_cast<int>(entries.size())) return;
  entries[static_cast<std::size_t>(value - 1)].action();
}

namespace {
void openNetlist() {
  OpenWindow(directoryFrame);
  OpenWindow(netlistFrame);
}

void openSensitivity() {
  OpenWindow(sensitivityFrame);
  if (sensitivityOutputNode() != outputNode()) {
    logLine("* Deviations not available for the current output node");
    OpenWindow(analysisFrame);
  }
}

constexpr MenuEntry mainMenuTable[] = {
    {"netlist", openNetlist},
    {"analysis", [] { OpenWindow(analysisFrame); }},
    {"denominator", listDenominator},
    {"numerator", [] { OpenWindow(numeratorFrame); }},
    {"poles and zeros", [] { OpenWindow(rootsParametersFrame); }},
    {"frequency response", [] { OpenWindow(frequencyFrame); }},
    {"transient response", [] { OpenWindow(transientParametersFrame); }},
    {"messages", [] { OpenWindow(messagesFrame); }},
    {"informations", writeInformations},
    {"directory", [] { OpenWindow(directoryFrame); }},
    {"mosfet parameters", [] { OpenWindow(mosfetFrame); }},
    {"sensitivity", openSensitivity},
    {"back", LowerTopWindow},
    {"output spectrum", [] { OpenWindow(spectrumFrame); }},
    {"noise", [] { OpenWindow(noiseFrame); }},
    {"quit", [] { toolkit.quitRequested = true; }},
};

constexpr MenuEntry messageMenuTable[] = {
    {"Clear messages", clearMessages},
    {"Save in report", saveLogInReport},
};
}  // namespace

const std::span<const MenuEntry> mainMenuEntries = mainMenuTable;
const std::span<const MenuEntry> messageMenuEntries = messageMenuTable;

void mainMenuNotify(UiObject* menu) { runMenuEntry(mainMenuEntries, menu->value); }

void messageMenuNotify(UiObject* menu) { runMenuEntry(messageMenuEntries, menu->value); }
