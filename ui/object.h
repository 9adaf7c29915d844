#pragma once
// The toolkit's one record for every window, control and menu, the state the
// toolkit shares between its modules, and the few operations that build and
// relabel objects.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/build.h"
#include "engine/text/numtext.h"

enum ObjectKind : std::uint8_t {
  Frame = 0,
  Button = 1,
  TextField = 2,
  Setting = 3,
  Canvas = 5,
  TextWindow = 6,
  Menu = 7,
};

enum ValueType : std::uint8_t { TextValue = 0, RealValue = 1, IntegerValue = 2 };

struct UiObject;
class Heap;

// A window's or control's procedure and what it acts on: a plain function
// needs no context; a member of the program is bound to its object, so one
// process can hold two programs.
struct Procedure {
  void (*function)(void* context, UiObject* object) = nullptr;
  void* context = nullptr;

  Procedure() = default;
  Procedure(std::nullptr_t) {}
  // A function of the object alone.
  Procedure(void (*plain)(UiObject*))
      : function(plain == nullptr ? nullptr : &callPlain), context(reinterpret_cast<void*>(plain)) {}

  explicit operator bool() const { return function != nullptr; }
  bool operator==(std::nullptr_t) const { return function == nullptr; }
  void operator()(UiObject* object) const { function(context, object); }

 private:
  static void callPlain(void* plain, UiObject* object) { reinterpret_cast<void (*)(UiObject*)>(plain)(object); }
};

// The member function F of owner, as a procedure: bind<&Owner::paint>(owner).
template <auto F, class Owner>
Procedure bind(Owner& owner) {
  Procedure p;
  p.function = [](void* context, UiObject* object) { (static_cast<Owner*>(context)->*F)(object); };
  p.context = &owner;
  return p;
}

inline constexpr std::size_t maxLabelLength = 60;
// The longest text of a field that takes a file's name: a whole path.
inline constexpr int maxPathLength = 4095;
inline constexpr int maxItems = 20;

// A saved screen rectangle in bands of at most 60 rows (see the window stack).
struct BandedImage {
  int fullBands = 0;
  std::uint32_t fullBandBytes = 0;
  std::uint32_t lastBandBytes = 0;
  std::vector<std::vector<std::uint8_t>> bands;
  // Bytes taken from the heap budget for this image (released with it).
  std::int64_t obtainedBytes = 0;
  Heap* heap = nullptr;
  ~BandedImage();
};

struct DrawViewport {
  std::int16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool clip = true;
};

// Every kind uses the common fields; the kind's own fields follow. All kinds
// carry all fields: the record is small and never freed.
struct UiObject {
  // Common fields.
  std::string label;
  std::int16_t x = 0, y = 0;
  std::int16_t width = 99, height = 12;
  std::int16_t foreground = 0, background = 15;
  UiObject* owner = nullptr;
  UiObject* next = nullptr;
  UiObject* menu = nullptr;
  Procedure notify = nullptr;
  Procedure event = nullptr;
  std::uint8_t kind = Frame;

  // Frame.
  UiObject* above = nullptr;
  UiObject* below = nullptr;
  std::unique_ptr<BandedImage> savedImage;
  std::int32_t saveBytes = 0;
  std::int16_t minWidth = 99, minHeight = 99;
  bool overlapMark = false;
  bool isOpen = false;
  bool closable = true;
  UiObject* pointerTarget = nullptr;
  DrawViewport drawViewport;

  // TextField.
  std::string text;
  Real realValue = 0;
  std::int32_t intValue = 0;
  std::int32_t minInt = -32767, maxInt = 32767;
  // Said after the range when a value beyond it is refused: why the bound.
  std::string rangeNote;
  std::int16_t fieldWidth = 16;
  std::uint8_t valueType = TextValue;
  // The most characters the text takes; what is longer is refused, never cut.
  std::int16_t maxLength = static_cast<std::int16_t>(maxLabelLength);

  // Setting and Menu. Item i (1-based) is items[i - 1]; an item that was
  // never added is empty.
  std::int16_t itemCount = 0;
  std::int16_t value = 0;
  std::array<std::string, maxItems> items;

  // TextWindow: a ring of capacity + 1 slots.
  std::int16_t cursorX = 0, cursorY = 0;
  std::int16_t capacity = 1000;
  std::int16_t start = 0, viewTop = 0, drawPos = 0, end = 0;
  std::int16_t barX = 0;
  std::vector<char> buffer;

  // The item text, or empty when i is out of range.
  std::string item(int i) const;
};

// Toolkit state shared by the ui modules and read by the application.
struct ToolkitState {
  UiObject* currentFrame = nullptr;
  UiObject* lastCreated = nullptr;
  UiObject* topWindow = nullptr;
  int defaultFieldWidth = 16;
  int defaultCapacity = 1000;
  int eventCode = 0, eventX = 0, eventY = 0, eventButtons = 0;
  bool lastOpOk = false;
  bool quitRequested = false;
  // Tells the user why a field refused an edit (the program's log); the
  // field's window is in front again when it returns.
  std::function<void(UiObject* field, const std::string& reason)> refusalNotice;
};



