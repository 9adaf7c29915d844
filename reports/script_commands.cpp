// Script commands of the reports; filled in with those actions.
#include "core/script.h"

void registerReportScriptCommands() {}
