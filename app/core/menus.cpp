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

void mainMenuNotify(UiObject* menu) {
  switch (menu->value) {
    case 1:  // netlist
      OpenWindow(directoryFrame);
      OpenWindow(netlistFrame);
      break;
    case 2: OpenWindow(analysisFrame); break;
    case 3: listDenominator(); break;
    case 4: OpenWindow(numeratorFrame); break;
    case 5: OpenWindow(rootsParametersFrame); break;
    case 6: OpenWindow(frequencyFrame); break;
    case 7: OpenWindow(transientParametersFrame); break;
    case 8: OpenWindow(messagesFrame); break;
    case 9: writeInformations(); break;
    case 10: OpenWindow(directoryFrame); break;
    case 11: OpenWindow(mosfetFrame); break;
    case 12:
      OpenWindow(sensitivityFrame);
      if (sensitivityOutputNode() != outputNode()) {
        logLine("* Deviations not available for the current output node");
        OpenWindow(analysisFrame);
      }
      break;
    case 13: LowerTopWindow(); break;
    case 14: OpenWindow(spectrumFrame); break;
    case 15: toolkit.quitRequested = true; break;
    default: break;
  }
}

void messageMenuNotify(UiObject* menu) {
  switch (menu->value) {
    case 1: clearMessages(); break;
    case 2: saveLogInReport(); break;
    default: break;
  }
}
