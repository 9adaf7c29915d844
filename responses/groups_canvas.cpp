// The element-group canvas of the "Sensitivity Analysis Parameters" window.
#include "circuit/circuit.h"
#include "core/params.h"
#include "responses/actions.h"
#include "responses/program.h"

char currentGroupLetter = '*';
int groupColumns = 1;

// The group canvas's drawing comes with the plot canvases; its state and
// the selection by the pointer are here.
void PaintGroups(UiObject* object) {
  if (!flags.netlistRead || object == nullptr) return;
  groupColumns = object->width / 60;
  if (groupColumns < 1) groupColumns = 1;
}

void GroupsEvent(UiObject*) {
  if (!flags.netlistRead) return;
  const int code = toolkit.eventCode;
  if (code == '*' || (code >= 'a' && code <= 'z')) {
    currentGroupLetter = static_cast<char>(code);
    return;
  }
  if (code < 256 || toolkit.eventButtons == 0) return;
  const int column = toolkit.eventX / 60 + 1;
  if (column > groupColumns) return;
  const int e = ((toolkit.eventY - 3) / 8) * groupColumns + column;
  if (e < 1 || e > circuit.elementCount) return;
  Element& element = circuit.elements[static_cast<std::size_t>(e)];
  element.selected = toolkit.eventButtons == 1;
  if (element.selected) element.group = currentGroupLetter;
  flags.frequencyResponseValid = false;
}
