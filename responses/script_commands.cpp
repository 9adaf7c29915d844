// Script commands of the responses and roots; filled in with those actions.
#include "core/script.h"

void registerResponseScriptCommands() {}
