#pragma once
// The toolkit's whole state, passed to every toolkit call as an
// immediate-mode interface passes its context: the objects and the window
// stack, the pointer, the field editor, the colours, the event dispatch and
// what the drawing remembers between calls. The toolkit's operations are its
// members; a program owns one (App derives from it), so two programs in one
// process each have their own. Its heap budget is the program's.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory.h"
#include "ui/colours.h"
#include "ui/draw.h"
#include "ui/editor.h"
#include "ui/events.h"
#include "ui/fieldvalue.h"
#include "ui/object.h"
#include "ui/pointer.h"
#include "ui/startup.h"
#include "ui/textwindow.h"
#include "ui/windows.h"

class UiContext : public Heap {
 public:
  UiContext() = default;
  UiContext(const UiContext&) = delete;
  UiContext& operator=(const UiContext&) = delete;

  ToolkitState toolkit;
  // Every object created so far, in order of creation.
  std::vector<std::unique_ptr<UiObject>> objects;
  ColourRoles colours;
  PlotColourTable plotColours = defaultPlotColours;
  PointerState pointer;
  EditorState editor;
  // -1 in append mode, else the pages a text-window redraw may fill.
  int pageLimit = -1;
  // On while a whole frame or a relabelled control is drawn.
  bool drawLabels = false;
  // Events being dispatched now (0 while a script command or start-up runs):
  // a menu pops up only within an event.
  int dispatchDepth = 0;

  // colours
  void ChoosePlotColours(int driver, int maxColour);

  // draw
  void DrawBox(int x, int y, int w, int h, bool sunken, bool filled);
  void DrawObject(UiObject* object, bool pressed);
  void DrawTitle(UiObject* frame);
  // Fills a control's rectangle with the panel colour (before it is relabelled).
  void EraseControl(UiObject* control);
  // Draws a control with drawLabels on, as a relabelling does.
  void DrawLabelled(UiObject* control);
  // Shows a control's changed value (after an edit, a choice or a value set by
  // the program): the pointer hidden, drawn in the top window's drawViewport.
  // Nothing when the owner is not on top.
  void RedrawControl(UiObject* control);
  // Sets the viewport to the top window's drawViewport (when a window is open).
  void RestoreTopViewport();
  // The drawing part of writing to a text window: the text from drawPos
  // (paging as pageLimit allows) and the scroll bar. The ring already holds
  // the text.
  void DrawTextWindowText(UiObject* textWindow);
  // The pop-up menu panel with its corner at (x, y), w by h, and one item in
  // the highlighted or the plain colour.
  void DrawMenuPanel(const UiObject* menu, int x, int y, int w, int h);
  void DrawMenuItem(const UiObject* menu, int x, int y, int item, bool highlighted);

  // editor
  // Edits the text in place until Enter; (x, y) is the top-left of the value
  // area in the current viewport, the cursor a 1-based position, the visible
  // width a number of characters, the text at most `limit` characters. Keys
  // are read straight from the keyboard.
  void EditLine(std::string& text, int x, int y, int cursor, int visibleWidth, int limit = maxEditLength);
  // What one key does to the text and cursor (the editor's rules without the
  // screen); firstKey is cleared. Returns true for Enter.
  bool EditKey(std::string& text, int& cursor, bool& firstKey, Key key, int limit = maxEditLength);
  // The edit cycle of a text field: edits until the text is an acceptable
  // value, then redraws the field without its prompt.
  void EditField(UiObject* field);

  // events
  // Runs until quitRequested: opens the first window on top and dispatches
  // keyboard and pointer events to the objects under the pointer.
  void RunEventLoop(UiObject* firstWindow);
  // Waits for the next event and returns its code (keys 0..255, 256 and 257
  // for moves, 1000 + 10 x old + new for button changes); eventButtons is set.
  int WaitEvent();
  // Hands one event to the window and control under the pointer.
  void DispatchEvent(int code);
  // The second code of an extended key that arrived as code 0, for an event
  // procedure that reads it itself (-1 when there is none); taking it keeps it
  // from becoming the next event.
  int TakeSecondCode();
  // The second code waiting after an extended key's 0, left in place; -1
  // when there is none.
  int PeekSecondCode();
  // A procedure that sees every event of the loop before it is dispatched and
  // keeps it from the object under the pointer by returning true (the
  // application's help key); null for none.
  void SetKeyHook(std::function<bool(int code)> hook);

  // object
  // Forgets every object and resets the toolkit state (start-up and tests).
  void ResetObjects();
  // Every object created so far, in order of creation.
  const std::vector<std::unique_ptr<UiObject>>& AllObjects();
  UiObject* CreateObject(int kind);
  void AddItem(std::string_view text);
  void SetPointerTarget();
  void SetLabel(UiObject* object, std::string_view text);
  // Calls the procedure with the object under the toolkit's calling contract;
  // a null procedure is not called.
  void InvokeProcedure(Procedure procedure, UiObject* object);

  // pointer
  void InitPointer();
  void ShowPointer();
  void HidePointer();
  void MovePointer(int x, int y);
  void PollPointer();
  bool KeyWaiting();

  // startup
  // Puts the screen into graphics mode, adapts the colour roles to the mode,
  // starts the pointer and paints the desktop. When no graphics can be used it
  // writes why to standard output and returns false; the program then ends.
  bool InitGraphics(int driver, int mode);
  // The colour roles of a mode with this largest colour number (the defaults,
  // then the 4-colour values below 4, then the 2-colour values at 1).
  void SetColourRolesForMode(int maxColour);

  // textwindow
  // Appends the text to the ring (dropping the oldest characters when it is
  // full) and shows it; the owner frame is opened or raised first, and when it
  // cannot be brought on top the text is dropped.
  void WriteText(UiObject* textWindow, std::string_view text);
  void ScrollTextWindow(UiObject* textWindow, int px, int py);

  // windows
  void OpenWindow(UiObject* frame);
  void CloseWindow(UiObject* frame);
  void LowerTopWindow();
  void PopUpMenu(UiObject* menu);
  // Whether a pop-up menu is on the screen, waiting for a choice.
  bool PopUpMenuShown();
  // Whether the rectangle overlaps any open window below the frame.
  bool OverlapsBelow(const UiObject* frame, const ScreenRect& r);
  // Moves (or stretches by its corner) the top window to r, already clamped.
  void RelocateTopWindow(const ScreenRect& r, bool stretching);
  // 1000 Hz for 10 ms; the last window operation failed.
  void Beep();
  // Polls the pointer until no button is held.
  void WaitButtonsUp();
  // What the toolkit's waits do when a poll found nothing: pending scripted
  // pointer steps first, else the platform's idle hook.
  void ToolkitIdle();
  // Scripted pointer states, applied one per idle wait so that the loop sees
  // every change (a click is a press and then a release).
  void QueuePointerStep(int x, int y, int buttons);
  bool PointerStepsPending();

  // windows (the heap budget)
  // Whether (largest free block - MemoryReserve) is at least the need.
  bool MemoryCheck(std::int32_t need);
  // A new image of the rectangle, its bytes taken from the heap budget; the
  // screen is read into it when grab is set.
  std::unique_ptr<BandedImage> NewImage(const ScreenRect& r, bool grab);
  // The memory checks of a restacking: every marked window must leave room
  // for its own temporary image after the images still to be made.
  bool restackFits(UiObject* from, UiObject* to);

  // The state behind the operations above.
  // The scroll bar last drawn, with the screen's version after it.
  struct DrawnBar {
    const UiObject* textWindow = nullptr;
    int left = 0, top = 0, right = 0, bottom = 0, thumbTop = 0, thumbLength = 0, colour = 0;
    int originX = 0, originY = 0, clipX2 = 0, clipY2 = 0, maxColour = 0;
    std::uint64_t version = 0;
    bool operator==(const DrawnBar&) const = default;
  };
  DrawnBar lastBar;
  // The application's key hook (the help key); empty for none.
  std::function<bool(int code)> keyHook;
  // The second code of an extended key, delivered as the next event.
  int secondCode = -1;
  bool menuShown = false;
  // Pointer moves and button changes queued by a script, taken one per poll.
  struct PointerStep {
    int x, y, buttons;
  };
  std::deque<PointerStep> pointerSteps;
  // The screen under the drawn arrow (keyboard mode).
  std::vector<std::uint8_t> saveBlock;

  // Helpers of the operations, by source file.
  // draw
  void drawFrame(UiObject* f);
  void drawPrompt(UiObject* c);
  void drawTextField(UiObject* c);
  void drawSetting(UiObject* c);
  void drawCanvas(UiObject* c);
  void drawTextWindow(UiObject* c);
  void drawScrollBar(UiObject* tw, std::uint64_t versionBefore);

  // editor
  void display(const std::string& text, int x, int y, int cursor, int first, int visible);

  // events
  UiObject* frameAt(int px, int py);
  void chooseSettingItem(UiObject* c);
  void leftPressOnControl(UiObject* c);
  // Moves or stretches the top frame with a rubber band until the buttons are up.
  void dragFrame(UiObject* frame);
  void dispatchOne(int code);

  // windows
  void fillDesktop(const ScreenRect& r);
  // Puts back what lies under the frame, or the desktop where nothing was saved.
  void restoreUnder(UiObject* f, bool release);
  void swapWindow(UiObject* f, bool grab, bool reuse);
  void lift(UiObject* w);
  void putBack(UiObject* w);
  void linkAboveTop(UiObject* f);
  void raise(UiObject* f);
};
