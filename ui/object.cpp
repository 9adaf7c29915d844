/*
 * Builds the toolkit's objects, which one list owns until ResetObjects, and runs their procedures.
 * Creation works through shared state: a new control joins the frame created last, and items go to
 * the object created last, so the order of calls decides what belongs to what. Relabelling a
 * window or control opens its window first and redraws it when graphics are active.
 */
#include "ui/object.h"
#include "ui/context.h"

#include "platform/graphics.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/pointer.h"
#include "ui/windows.h"

namespace {

std::string cut(std::string_view text) { return std::string(text.substr(0, maxLabelLength)); }
}  // namespace

std::string UiObject::item(int i) const {
  if (i < 1 || i > itemCount) return {};
  return items[i - 1];
}

void UiContext::ResetObjects() {
  // toolkit holds plain pointers to these objects, so both are cleared together.
  objects.clear();
  toolkit = ToolkitState{};
}

const std::vector<std::unique_ptr<UiObject>>& UiContext::AllObjects() { return objects; }

UiObject* UiContext::CreateObject(int kind) {
  objects.push_back(std::make_unique<UiObject>());
  UiObject* object = objects.back().get();
  object->kind = static_cast<std::uint8_t>(kind);
  if (kind != Frame && kind != Menu && toolkit.currentFrame != nullptr) {
    // New controls go right behind the frame, so the chain runs newest first and a search along
    // it, as in controlAt, meets the latest of overlapping controls first.
    object->next = toolkit.currentFrame->next;
    toolkit.currentFrame->next = object;
  }
  toolkit.lastCreated = object;
  object->foreground = static_cast<std::int16_t>(colours.defaultForeground);
  object->background = static_cast<std::int16_t>(colours.defaultBackground);
  if (kind == Frame) {
    object->height = 99;
    toolkit.currentFrame = object;
  }
  // Set after currentFrame is updated, so a frame is its own owner; SetLabel counts on that to
  // open it.
  object->owner = toolkit.currentFrame;
  if (kind == TextField) object->fieldWidth = static_cast<std::int16_t>(toolkit.defaultFieldWidth);
  if (kind == TextWindow) {
    object->capacity = static_cast<std::int16_t>(toolkit.defaultCapacity);
    object->buffer.assign(static_cast<std::size_t>(object->capacity) + 1, '\0');
  }
  return object;
}

void UiContext::AddItem(std::string_view text) {
  UiObject* object = toolkit.lastCreated;
  // An item for another kind of object, or one beyond maxItems, is dropped without notice.
  if (object == nullptr || (object->kind != Setting && object->kind != Menu)) return;
  if (object->itemCount >= maxItems) return;
  object->items[object->itemCount] = cut(text);
  ++object->itemCount;
}

void UiContext::SetPointerTarget() {
  if (toolkit.currentFrame != nullptr) toolkit.currentFrame->pointerTarget = toolkit.lastCreated;
}

void UiContext::SetLabel(UiObject* object, std::string_view text) {
  object->label = cut(text);
  if (object->kind == Menu) return;
  OpenWindow(object->owner);
  if (toolkit.lastOpOk && grActive()) {
    HidePointer();
    if (object->kind == Frame) {
      DrawTitle(object);
    } else {
      EraseControl(object);
      DrawLabelled(object);
    }
    RestoreTopViewport();
  }
}

void UiContext::InvokeProcedure(Procedure procedure, UiObject* object) {
  if (procedure == nullptr) return;
  if (!grActive()) {
    procedure(object);
    return;
  }
  Viewport saved = grGetViewport();
  RestoreTopViewport();
  HidePointer();
  procedure(object);
  // The procedure may change these settings: the viewport returns to the caller's, the others to
  // fixed defaults rather than to their earlier values.
  grSetViewport(saved.x1, saved.y1, saved.x2, saved.y2, saved.clip);
  grSetTextStyle(grDefaultFont, 0, 1);
  grSetTextJustify(grLeftText, grTopText);
  grSetLineStyle(grSolidLine, 0xFFFF, grNormalWidth);
  grSetWriteMode(grCopyPut);
}
