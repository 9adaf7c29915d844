// Script commands that go through the event loop; the toolkit fills these in.
#include "core/script.h"

void registerToolkitScriptCommands() {}
