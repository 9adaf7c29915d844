// Placeholder pointer unit: the toolkit's pointer replaces this file.
#include "ui/pointer.h"

PointerState pointer;

void InitPointer() {}
void ShowPointer() {}
void HidePointer() {}
void MovePointer(int x, int y) {
  pointer.pointerX = x;
  pointer.pointerY = y;
}
void PollPointer() {}
bool KeyWaiting() { return false; }
