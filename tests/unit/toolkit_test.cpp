// The toolkit in-process on the headless screen: the window ring and its
// saved images, fitting on the screen, the pointer's keyboard mode, the line
// editor's keys and the directory browser's matching.
#include <gtest/gtest.h>

#include <vector>

#include "ui/context.h"
#include "platform/graphics.h"
#include "platform/input.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "app/reports/directory.h"
#include "ui/draw.h"
#include "ui/editor.h"
#include "ui/events.h"
#include "ui/pointer.h"
#include "ui/startup.h"
#include "ui/textwindow.h"
#include "ui/colours.h"
#include "ui/windows.h"

namespace {

struct Toolkit : ::testing::Test, UiContext {
  void SetUp() override {
    memoryInit(0);
    keyClear();
    keySetShiftState(0);
    mouseSetPresent(true);
    ResetObjects();
    InitGraphics(0, 0);
  }
  void TearDown() override {
    ResetObjects();
    grClose();
    mouseSetPresent(true);
    keyClear();
    keySetShiftState(0);
  }
  UiObject* frameAt(int x, int y, int w, int h) {
    UiObject* f = CreateObject(Frame);
    f->x = static_cast<std::int16_t>(x);
    f->y = static_cast<std::int16_t>(y);
    f->width = static_cast<std::int16_t>(w);
    f->height = static_cast<std::int16_t>(h);
    return f;
  }
  std::vector<UiObject*> ring() {
    std::vector<UiObject*> order;
    UiObject* w = toolkit.topWindow;
    while (w != nullptr) {
      order.push_back(w);
      w = w->below;
      if (w == toolkit.topWindow) break;
    }
    return order;
  }
};

TEST_F(Toolkit, TouchingEdgesOverlapAndOnlyOverlapsSaveTheBackground) {
  UiObject* a = frameAt(0, 0, 100, 100);
  UiObject* touching = frameAt(100, 50, 100, 100);
  UiObject* apart = frameAt(300, 300, 100, 100);
  OpenWindow(a);
  EXPECT_EQ(a->savedImage, nullptr);
  OpenWindow(touching);
  EXPECT_NE(touching->savedImage, nullptr);
  OpenWindow(apart);
  EXPECT_EQ(apart->savedImage, nullptr);
  EXPECT_EQ(ring(), (std::vector<UiObject*>{apart, touching, a}));
  // Ring links both ways: the top's above is the bottom.
  EXPECT_EQ(apart->above, a);
  EXPECT_EQ(a->below, apart);
}

TEST_F(Toolkit, OpenAndCloseOverNothingRestoresTheDesktopPattern) {
  std::vector<std::uint8_t> before = grScreen().pixels;
  UiObject* f = frameAt(37, 41, 150, 90);
  OpenWindow(f);
  EXPECT_NE(grScreen().pixels, before);
  CloseWindow(f);
  EXPECT_EQ(grScreen().pixels, before);
  EXPECT_EQ(toolkit.topWindow, nullptr);
  EXPECT_TRUE(toolkit.quitRequested);  // the only open window closed
}

TEST_F(Toolkit, RaisingAndLoweringRestackWithTheRightPictures) {
  UiObject* bottom = frameAt(0, 0, 300, 200);
  UiObject* middle = frameAt(100, 100, 300, 200);
  UiObject* alone = frameAt(500, 400, 100, 60);
  std::int32_t nothingOpen = memoryLargestFree();
  OpenWindow(bottom);
  OpenWindow(middle);
  std::vector<std::uint8_t> twoOpen = grScreen().pixels;
  OpenWindow(alone);
  // Nothing overlaps "alone": raising "middle" over it copies no image.
  std::int32_t freeBefore = memoryLargestFree();
  OpenWindow(middle);
  EXPECT_TRUE(toolkit.lastOpOk);
  EXPECT_EQ(ring(), (std::vector<UiObject*>{middle, alone, bottom}));
  EXPECT_EQ(alone->savedImage, nullptr);
  EXPECT_EQ(memoryLargestFree(), freeBefore);

  OpenWindow(bottom);
  EXPECT_EQ(ring(), (std::vector<UiObject*>{bottom, middle, alone}));
  // Now below "bottom", "middle" covers only the desktop.
  EXPECT_EQ(middle->savedImage, nullptr);
  EXPECT_NE(bottom->savedImage, nullptr);
  LowerTopWindow();
  EXPECT_EQ(ring(), (std::vector<UiObject*>{middle, alone, bottom}));
  EXPECT_EQ(bottom->savedImage, nullptr);  // the bottom covers nothing
  CloseWindow(alone);
  EXPECT_EQ(grScreen().pixels, twoOpen);
  CloseWindow(middle);
  CloseWindow(bottom);
  // Every image is given back.
  EXPECT_EQ(memoryLargestFree(), nothingOpen);
}

TEST_F(Toolkit, ClampToScreenMovesInShrinksAndKeepsMinimums) {
  struct Case {
    int x, y, w, h, minW, minH;
    int ex, ey, ew, eh;
  } cases[] = {
      {600, 400, 100, 100, 99, 99, 539, 379, 100, 100},   // partly off: moved in
      {-20, -5, 100, 100, 99, 99, 0, 0, 100, 100},        // off the top left
      {10, 10, 900, 700, 99, 99, 0, 0, 639, 479},         // larger: the screen
      {10, 10, 900, 700, 800, 99, -161, 0, 800, 479},     // a larger minimum wins
      {10, 10, 700, 700, 800, 600, -161, -121, 800, 600},
      {50, 50, 20, 5, 99, 55, 50, 50, 99, 55},            // below the minimum
  };
  for (const Case& c : cases) {
    int x = c.x, y = c.y, w = c.w, h = c.h;
    ClampToScreen(x, y, w, h, c.minW, c.minH);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{c.ex, c.ey, c.ew, c.eh})) << c.x << "," << c.y;
  }
  UiObject* f = frameAt(600, 450, 100, 100);
  OpenWindow(f);
  EXPECT_EQ(f->x, 539);
  EXPECT_EQ(f->y, 379);
}

TEST_F(Toolkit, ImageBytesCountsSixtyRowBands) {
  // 16 colours: 4 bits a pixel, rows on whole bytes, a 4-byte header.
  auto band = [](int w, int rows) { return static_cast<std::int32_t>(grImageSize(0, 0, w - 1, rows - 1)); };
  EXPECT_EQ(ImageBytes(0, 0, 99, 59), band(100, 60) + 10);
  EXPECT_EQ(ImageBytes(0, 0, 99, 60), band(100, 60) + 4 + band(100, 1) + 10);
  EXPECT_EQ(ImageBytes(0, 0, 639, 479), 7 * (band(640, 60) + 4) + band(640, 60) + 10);
  auto image = NewImage({0, 0, 99, 130}, true);
  EXPECT_EQ(image->fullBands, 2);
  EXPECT_EQ(image->bands.size(), 3u);
  EXPECT_EQ(image->lastBandBytes, grImageSize(0, 0, 99, 10));
}

TEST_F(Toolkit, OpeningShortOfMemoryBeepsAndChangesNothing) {
  UiObject* a = frameAt(0, 0, 200, 200);
  UiObject* b = frameAt(100, 100, 200, 200);
  OpenWindow(a);
  std::vector<std::uint8_t> screen = grScreen().pixels;
  std::int32_t need = ImageBytes(100, 100, 300, 300) + MemoryReserve;
  ASSERT_TRUE(memoryObtain(memoryLargestFree() - (need - 1)));
  OpenWindow(b);
  EXPECT_FALSE(toolkit.lastOpOk);
  EXPECT_EQ(toolkit.topWindow, a);
  EXPECT_FALSE(b->isOpen);
  EXPECT_EQ(grScreen().pixels, screen);
  memoryRelease(1);
  OpenWindow(b);
  EXPECT_TRUE(toolkit.lastOpOk);
  EXPECT_EQ(toolkit.topWindow, b);
}

TEST_F(Toolkit, MovingAndStretchingTheTopWindow) {
  UiObject* under = frameAt(0, 0, 300, 300);
  UiObject* f = frameAt(50, 50, 150, 100);
  f->minWidth = 120;
  f->minHeight = 80;
  OpenWindow(under);
  std::vector<std::uint8_t> alone = grScreen().pixels;
  OpenWindow(f);
  DrawViewport v = f->drawViewport;
  RelocateTopWindow({80, 70, 150, 100}, false);
  EXPECT_EQ(f->x, 80);
  EXPECT_EQ(f->drawViewport.x1, v.x1 + 30);
  EXPECT_EQ(f->drawViewport.y2, v.y2 + 20);
  RelocateTopWindow({80, 70, 120, 80}, true);
  EXPECT_EQ(f->width, 120);
  EXPECT_EQ(f->saveBytes, ImageBytes(80, 70, 200, 150));
  CloseWindow(f);
  EXPECT_EQ(grScreen().pixels, alone);
}

// A text window in a frame of its own, as the message log is.
struct TextWindowScreen : Toolkit {
  UiObject* frame = nullptr;
  UiObject* tw = nullptr;
  void SetUp() override {
    Toolkit::SetUp();
    frame = frameAt(320, 0, 319, 239);
    toolkit.defaultCapacity = 10000;
    tw = CreateObject(TextWindow);
    OpenWindow(frame);
  }
  int screenPixel(int x, int y) const { return grScreen().pixels[static_cast<std::size_t>(y * grScreen().width + x)]; }
  // Top of the thumb: the first light-edged row of the bar's middle column.
  int thumbTop() const {
    int column = frame->x + 5 + tw->barX + 8;
    for (int y = frame->y + 22 + 10; y < frame->y + 22 + tw->height - 10; ++y)
      if (screenPixel(column, y) == colours.lightEdge) return y - (frame->y + 22);
    return -1;
  }
};

// A listing that runs past the page starts the new page at its heading, so
// that its lines are never shown without it; text with no heading near
// pages as before, from where it overflowed.
TEST_F(TextWindowScreen, ANewPageKeepsTheListingsHeading) {
  const int pageLines = (tw->height - 12) / 8 + 1;
  for (int i = 0; i < pageLines - 3; ++i) WriteText(tw, "line " + std::to_string(i) + "\r\n");
  WriteText(tw, "Denominator:\r\n");
  for (int i = 0; i < 5; ++i) WriteText(tw, " coefficient " + std::to_string(i) + "\r\n");
  const std::vector<char>& b = tw->buffer;
  const std::string top(b.begin() + tw->viewTop, b.begin() + tw->viewTop + 12);
  EXPECT_EQ(top, "Denominator:");
  // Lines alone: the page begins where they overflowed.
  for (int i = 0; i < 2 * pageLines; ++i) WriteText(tw, "plain " + std::to_string(i) + "\r\n");
  EXPECT_EQ(std::string(b.begin() + tw->viewTop, b.begin() + tw->viewTop + 6), "plain ");
}

TEST_F(TextWindowScreen, LongLinesWrapWithoutStoringLineFeeds) {
  std::string line(120, 'w');
  WriteText(tw, line);
  EXPECT_EQ(RingText(tw), line);
  EXPECT_GT(tw->cursorY, 0);  // wrapped at the scroll bar
  EXPECT_LE(tw->cursorX, tw->barX);
}

TEST_F(TextWindowScreen, PagingScrollingAndClearing) {
  for (int i = 0; i < 60; ++i) WriteText(tw, "line " + std::to_string(i) + "\r\n");
  // Append mode keeps paging: the page on screen starts after the first.
  EXPECT_NE(tw->viewTop, tw->start);
  EXPECT_GT(thumbTop(), 10);
  // The track near its top: back to the start of a line near the beginning.
  ScrollTextWindow(tw, tw->width - 5, 11);
  EXPECT_EQ(tw->viewTop, tw->start);
  std::vector<std::uint8_t> firstPage = grScreen().pixels;
  EXPECT_EQ(thumbTop(), 10);
  // Up arrow at the start redraws the first page unchanged.
  ScrollTextWindow(tw, tw->width - 5, 3);
  EXPECT_EQ(tw->viewTop, tw->start);
  EXPECT_EQ(grScreen().pixels, firstPage);
  // Down arrow: one line on.
  ScrollTextWindow(tw, tw->width - 5, tw->height - 3);
  EXPECT_EQ(RingText(tw).substr(static_cast<std::size_t>(RingDistance(tw, tw->start, tw->viewTop)), 6), "line 1");
  // Cleared: an empty area and a thumb of the whole track.
  RingClear(tw);
  WriteText(tw, "");
  EXPECT_EQ(thumbTop(), 10);
  int textColumn = frame->x + 5 + 20;
  for (int y = frame->y + 22 + 1; y < frame->y + 22 + tw->height; ++y)
    EXPECT_EQ(screenPixel(textColumn, y), tw->background) << y;
}

// Dispatch: what each object under the pointer receives.
std::vector<std::string> calls;
void recordNotify(UiObject* o) { calls.push_back("notify " + o->label + " " + std::to_string(o->value)); }

struct Dispatch : Toolkit {
  UiObject* frame = nullptr;
  UiObject* button = nullptr;
  UiObject* setting = nullptr;
  void recordEvent(UiObject* o) {
    calls.push_back("event " + o->label + " " + std::to_string(toolkit.eventCode) + " at " +
                    std::to_string(toolkit.eventX) + "," + std::to_string(toolkit.eventY));
  }
  void SetUp() override {
    Toolkit::SetUp();
    calls.clear();
    frame = frameAt(100, 100, 300, 100);
    frame->label = "F";
    frame->event = bind<&Dispatch::recordEvent>(*this);
    button = CreateObject(Button);
    button->label = "B";
    button->notify = recordNotify;
    button->event = bind<&Dispatch::recordEvent>(*this);
    setting = CreateObject(Setting);
    setting->label = "S";
    setting->y = 20;
    AddItem("one");
    AddItem("two");
    setting->value = 1;
    setting->notify = recordNotify;
    OpenWindow(frame);
  }
  // The pointer at a screen position with buttons held, as a poll leaves it.
  void pointerAt(int x, int y, int buttons) {
    mouseFeed(x, y, buttons);
    PollPointer();
  }
};

TEST_F(Dispatch, EventsReachTheObjectUnderThePointer) {
  // The button's client rectangle: (105, 122) plus its x, y.
  pointerAt(110, 125, 2);
  DispatchEvent(1002);  // no menu: the event procedure gets it
  pointerAt(110, 125, 0);
  DispatchEvent('k');
  pointerAt(300, 180, 0);
  DispatchEvent('k');  // the frame outside its controls
  pointerAt(20, 20, 0);
  DispatchEvent('k');  // over no window: dropped
  EXPECT_EQ(calls, (std::vector<std::string>{"event B 1002 at 5,3", "event B 107 at 5,3", "event F 107 at 195,58"}));
}

TEST_F(Dispatch, ButtonsAndSettingsCallTheirNotify) {
  // Pressed, then released with the pointer moved off: still a click.
  pointerAt(110, 125, 1);
  mouseFeed(500, 400, 0);
  DispatchEvent(1001);
  // The setting's prompt "S" is 12 wide; its items 29 each.
  pointerAt(110, 145, 1);
  mouseFeed(110, 145, 0);
  DispatchEvent(1001);  // on the prompt: value unchanged
  pointerAt(105 + 12 + 29 + 5, 145, 1);
  mouseFeed(105 + 12 + 29 + 5, 145, 0);
  DispatchEvent(1001);
  EXPECT_EQ(calls, (std::vector<std::string>{"notify B 0", "notify S 1", "notify S 2"}));
}

TEST_F(Dispatch, AnExtendedKeyArrivesAsZeroThenItsSecondCode) {
  keyPush(*keyFromName("F1"));
  EXPECT_EQ(WaitEvent(), 0);
  EXPECT_EQ(WaitEvent(), 59);
  keyPush(*keyFromName("Left"));
  EXPECT_EQ(WaitEvent(), 0);
  EXPECT_EQ(TakeSecondCode(), 75);  // read by the procedure itself
  keyPush(*keyFromName("x"));
  EXPECT_EQ(WaitEvent(), 'x');
}

// Keyboard mode: the pointer keys are the pointer's, others the program's.
struct KeyboardPointer : Toolkit {
  void SetUp() override {
    Toolkit::SetUp();
    mouseSetPresent(false);
    InitPointer();
  }
  // A keyboard pointer left behind would take the keys of later tests.
  void TearDown() override {
    pointer = PointerState{};
    Toolkit::TearDown();
  }
};

TEST_F(KeyboardPointer, KeysMoveClickAndStayOnTheScreen) {
  EXPECT_TRUE(pointer.softPointer);
  EXPECT_EQ(pointer.pointerX, 319);
  EXPECT_EQ(pointer.pointerY, 239);
  keyPush(*keyFromName("Left"));
  PollPointer();
  EXPECT_EQ(pointer.pointerX, 311);
  EXPECT_FALSE(keyPressed());
  keyPush(*keyFromName("PgUp"));
  PollPointer();
  for (int i = 0; i < 20; ++i) {
    keyPush(*keyFromName("Right"));
    PollPointer();
  }
  EXPECT_EQ(pointer.pointerX, 639);
  // Enter alone: pressed at one poll, released at the next.
  keyPush(*keyFromName("Enter"));
  PollPointer();
  EXPECT_EQ(pointer.buttons, 1);
  PollPointer();
  EXPECT_EQ(pointer.buttons, 0);
  // With Shift held the button stays down until Enter again.
  keySetShiftState(shiftLeft);
  keyPush(*keyFromName("Enter"));
  PollPointer();
  PollPointer();
  EXPECT_EQ(pointer.buttons, 1);
  keyPush(*keyFromName("Enter"));
  PollPointer();
  EXPECT_EQ(pointer.buttons, 0);
}

TEST_F(KeyboardPointer, FunctionKeysAreDroppedLettersReachTheProgram) {
  ShowPointer();
  keyPush(*keyFromName("F1"));
  PollPointer();
  EXPECT_FALSE(keyPressed());
  EXPECT_FALSE(KeyWaiting());
  keyPush(*keyFromName("a"));
  PollPointer();
  EXPECT_TRUE(keyPressed());
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(keyRead().ch, 'a');
  // A key nobody took is dropped at the next poll.
  keyPush(*keyFromName("b"));
  PollPointer();
  PollPointer();
  EXPECT_FALSE(keyPressed());
  // Scroll Lock hands every key to the program.
  keySetShiftState(scrollLockOn);
  int x = pointer.pointerX;
  keyPush(*keyFromName("Left"));
  PollPointer();
  EXPECT_EQ(pointer.pointerX, x);
  EXPECT_TRUE(KeyWaiting());
}

// Scroll Lock gives the arrows to the program: the pointer shows it as a
// cross-hair, and turns back into the arrow when it is off again.
TEST_F(KeyboardPointer, CursorModeShowsInThePointersShape) {
  const std::vector<std::uint8_t> before = grScreen().pixels;
  ShowPointer();
  const std::vector<std::uint8_t> arrow = grScreen().pixels;
  keySetShiftState(scrollLockOn);
  PollPointer();
  EXPECT_TRUE(pointer.drawnInCursorMode);
  const std::vector<std::uint8_t> crossHair = grScreen().pixels;
  EXPECT_NE(crossHair, arrow);
  EXPECT_NE(crossHair, before);
  keySetShiftState(0);
  PollPointer();
  EXPECT_FALSE(pointer.drawnInCursorMode);
  EXPECT_EQ(grScreen().pixels, arrow);
  HidePointer();
  EXPECT_EQ(grScreen().pixels, before);
}

TEST_F(KeyboardPointer, ShowingTwiceAndHidingOnceLeavesThePointerHidden) {
  std::vector<std::uint8_t> before = grScreen().pixels;
  ShowPointer();
  ShowPointer();
  EXPECT_NE(grScreen().pixels, before);
  HidePointer();
  EXPECT_FALSE(pointer.pointerShown);
  EXPECT_EQ(grScreen().pixels, before);
}

TEST_F(Toolkit, MouseOnA320PixelScreenHalvesX) {
  grClose();
  InitGraphics(1, 0);
  EXPECT_EQ(pointer.xScale, 2);
  mouseFeed(639, 100, 0);
  PollPointer();
  EXPECT_EQ(pointer.pointerX, 319);
}

class GraphicsStartUp : public ::testing::Test, public UiContext {};

TEST_F(GraphicsStartUp, ColourRolesAndPlotColoursOfEachMode) {
  struct Case {
    int driver, mode;
    int panel, pressed, light, background, desktop;
    PlotColourTable plot;
  } cases[] = {
      {0, 0, 7, 2, 15, 15, 3, defaultPlotColours},
      {1, 0, 1, 2, 3, 3, 1, cgaPlotColours},
      {1, 4, 0, 1, 1, 1, 1, twoColourPlotColours},  // CGA's 2-colour mode: both tables, the last wins
      {2, 5, 0, 1, 1, 1, 1, twoColourPlotColours},
  };
  for (const Case& c : cases) {
    InitGraphics(c.driver, c.mode);
    ChoosePlotColours(c.driver, grMaxColour());
    EXPECT_EQ((std::vector<int>{colours.panelColour, colours.pressedColour, colours.lightEdge,
                                colours.defaultBackground, colours.desktopColour}),
              (std::vector<int>{c.panel, c.pressed, c.light, c.background, c.desktop}))
        << c.driver << " " << c.mode;
    EXPECT_EQ(plotColours, c.plot);
    EXPECT_FALSE(editor.insertMode);
    grClose();
  }
  colours = ColourRoles{};
}

class LineEditor : public ::testing::Test, public UiContext {};

TEST_F(LineEditor, KeysFollowTheEditorRules) {
  struct Step {
    const char* key;
  };
  auto run = [this](std::string text, int cursor, std::initializer_list<const char*> keys, bool insert) {
    editor.insertMode = insert;
    bool first = true;
    for (const char* name : keys) EditKey(text, cursor, first, *keyFromName(name));
    return text + "|" + std::to_string(cursor);
  };
  EXPECT_EQ(run("hello", 6, {"x"}, false), "x|2");                 // the first key replaces
  EXPECT_EQ(run("hello", 6, {"Left", "x"}, false), "hellx|6");     // an arrow first edits
  EXPECT_EQ(run("hello", 6, {"Home", "x"}, true), "xhello|2");     // insert
  EXPECT_EQ(run("hello", 6, {"Home", "Delete"}, false), "ello|1");
  EXPECT_EQ(run("hello", 6, {"Home", "Backspace"}, false), "hello|1");  // nothing at 1
  EXPECT_EQ(run("hello", 6, {"End", "Delete"}, false), "hello|6");      // nothing past the end
  EXPECT_EQ(run("hello", 6, {"Backspace"}, false), "hell|5");
  EXPECT_EQ(run("hello", 6, {"Right", "Right"}, false), "hello|6");     // not past the end
  EXPECT_EQ(run("hello", 6, {"Tab", "Escape", "x"}, false), "hellox|7");
  std::string sixty(60, 'a');
  EXPECT_EQ(run(sixty, 61, {"Home", "Right", "Z"}, true), "aZ" + std::string(58, 'a') + "|3");
  editor.recallText = "recalled";
  EXPECT_EQ(run("x", 2, {"Ctrl+R"}, false), "recalled|2");
  editor.insertMode = false;
  bool first = true;
  std::string text = "t";
  int cursor = 2;
  EXPECT_TRUE(EditKey(text, cursor, first, *keyFromName("Enter")));
}

TEST_F(LineEditor, AFileNameFieldTakesAWholePathAndANumberSixtyCharacters) {
  auto typeInto = [this](std::string text, int limit) {
    editor.insertMode = true;
    bool first = true;
    int cursor = static_cast<int>(text.size()) + 1;
    for (const char* name : {"Home", "Right", "Z", "End", "Y"}) EditKey(text, cursor, first, *keyFromName(name), limit);
    editor.insertMode = false;
    return text;
  };
  const std::string path = "/home/someone/projects/filters/" + std::string(80, 'p') + "/biquad";
  EXPECT_EQ(typeInto(path, maxPathLength), "/Z" + path.substr(1) + "Y");
  const std::string sixty(60, '1');
  EXPECT_EQ(typeInto(sixty, maxEditLength), "1Z" + std::string(58, '1'));
  // A recalled path is cut to what a number field holds.
  editor.recallText = path;
  bool first = true;
  std::string text = "1";
  int cursor = 2;
  EditKey(text, cursor, first, *keyFromName("Ctrl+R"), maxEditLength);
  EXPECT_EQ(text, path.substr(0, 60));
  editor.recallText.clear();
}

// A name longer than its field shows its end: the field draws as one
// holding the last characters only.
TEST_F(Toolkit, ALongNameShowsItsEndInTheField) {
  auto valueArea = [this](const std::string& text) {
    ResetObjects();
    UiObject* frame = frameAt(0, 0, 400, 60);
    toolkit.currentFrame = frame;
    UiObject* field = CreateObject(TextField);
    field->label = "Filename";
    field->fieldWidth = 21;
    field->x = 10;
    field->y = 10;
    field->text = text;
    OpenWindow(frame);
    const Screen& screen = grScreen();
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 400; ++x)
        pixels.push_back(screen.pixels[static_cast<std::size_t>(y * screen.width + x)]);
    return pixels;
  };
  const std::string name = "/home/someone/filters/examples/integrator.net";
  EXPECT_EQ(valueArea(name), valueArea(name.substr(name.size() - 21)));
  EXPECT_NE(valueArea(name), valueArea(name.substr(0, 21)));
}

TEST(DirectoryBrowser, WildcardsAndTheMasksDirectory) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.net", "a.net", true},  {"*.net", "A.NET", true},   {"*.net", "a.nets", false},
      {"*.net", "net", false},   {"?.net", "ab.net", false}, {"a?c*", "abcdef", true},
      {"*.*", "README", true},   {"*", ".hidden", true},     {"*a*b", "xxaxxb", true},
      {"*a*b", "xxaxxbc", false}, {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  EXPECT_EQ(maskDirectory("*.net"), "");
  EXPECT_EQ(maskDirectory("NETS\\*.net"), "NETS\\");
  EXPECT_EQ(maskDirectory("a/b/*.net"), "a/b/");
  EXPECT_EQ(maskDirectory("C:*.net"), "C:");
}

}  // namespace
