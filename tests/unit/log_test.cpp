/*
 * Checks the text path from the ring buffer of a text window up to the message log built on it,
 * along with number texts and the defaults of new interface objects. The log tests write through
 * logLine, logText or logLines and read back with logContents, so they see what the ring kept and
 * not just what was sent. The last test goes further and compares the pixels, cursor and view
 * after two ways of writing the same lines.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/core/app.h"
#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/windows.h"
#include "platform/graphics.h"
#include "ui/textwindow.h"
#include "ui/windows.h"

namespace {

class TextWindowRing : public ::testing::Test, public App {};

TEST_F(TextWindowRing, KeepsTheLastCapacityCharacters) {
  ResetObjects();
  UiObject* frame = CreateObject(Frame);
  // The capacity is taken when the window is created, so it has to be set before CreateObject.
  toolkit.defaultCapacity = 10;
  UiObject* tw = CreateObject(TextWindow);
  // The buffer has one slot more than the capacity. It stays unused, so that a full ring differs
  // from an empty one, where start and end coincide.
  EXPECT_EQ(tw->buffer.size(), 11u);
  // Fifteen characters go into room for ten: a to e are dropped and f becomes the oldest.
  WriteText(tw, "abcdefghijklmno");
  EXPECT_EQ(RingText(tw), "fghijklmno");
  EXPECT_EQ(RingDistance(tw, tw->start, tw->end), 10);
  // start and end are adjacent: the ring is full.
  EXPECT_EQ(RingNext(tw, tw->end), tw->start);
  EXPECT_TRUE(frame->isOpen);

  // Clearing must leave a ring that can be written again, with nothing of the old text showing up.
  RingClear(tw);
  EXPECT_EQ(RingText(tw), "");
  WriteText(tw, "xy");
  EXPECT_EQ(RingText(tw), "xy");
}

TEST_F(TextWindowRing, MarksOnTheOldestCharacterMoveWithIt) {
  ResetObjects();
  CreateObject(Frame);
  toolkit.defaultCapacity = 4;
  UiObject* tw = CreateObject(TextWindow);
  WriteText(tw, "abcd");
  tw->viewTop = tw->start;
  // The ring is full, so "e" pushes out "a" and start moves on to "b". A view left on the old slot
  // would no longer point at text in the ring.
  WriteText(tw, "e");
  EXPECT_EQ(tw->viewTop, tw->start);
  EXPECT_EQ(RingText(tw), "bcde");
}

TEST_F(TextWindowRing, ScrollUpAtTheStartRedrawsTheFirstPage) {
  ResetObjects();
  CreateObject(Frame);
  UiObject* tw = CreateObject(TextWindow);
  tw->width = 200;
  tw->height = 100;
  WriteText(tw, "one\r\ntwo\r\nthree\r\n");
  tw->viewTop = tw->start;
  // The point is near the top right corner of the 200 by 100 window. The view is already at the
  // oldest text, so scrolling up must leave it there and not step back round the ring.
  ScrollTextWindow(tw, 195, 5);
  EXPECT_EQ(tw->viewTop, tw->start);
  EXPECT_EQ(RingText(tw), "one\r\ntwo\r\nthree\r\n");
}

class MessageLog : public ::testing::Test, public App {
 protected:
  void SetUp() override { BuildWindows("", 639, 479); }
};

TEST_F(MessageLog, HoldsTextAsWrittenWithCrLf) {
  logLine("first");
  // logText adds no line end and keeps the odd "\n\r" as it is; the empty logLine after it
  // supplies just the "\r\n".
  logText("a\n\rb");
  logLine("");
  EXPECT_EQ(logContents(), "first\r\na\n\rb\r\n");
  EXPECT_EQ(toolkit.topWindow, messagesFrame);
}

TEST_F(MessageLog, KeepsTheLast10000Characters) {
  std::string all;
  for (int i = 0; i < 1500; ++i) {
    std::string line = "line " + std::to_string(i);
    logLine(line);
    all += line + "\r\n";
  }
  // The lines come to 15390 characters, so 5390 must fall out. Without this check a shorter text
  // could pass without filling the ring.
  ASSERT_GT(all.size(), 10000u);
  EXPECT_EQ(logContents(), all.substr(all.size() - 10000));
  clearMessages();
  EXPECT_EQ(logContents(), "");
}

TEST_F(MessageLog, GuardsRefuseWithTheirMessages) {
  flags = ValidityFlags{};
  EXPECT_FALSE(requireAnalysis());
  EXPECT_FALSE(requireNetlist());
  flags.analysisMade = flags.netlistRead = true;
  EXPECT_TRUE(requireAnalysis());
  EXPECT_TRUE(requireNetlist());
  // Only the two refusals are logged; the calls that succeed add nothing.
  EXPECT_EQ(logContents(), "* No analysis made\r\n* No netlist read\r\n");
}

TEST_F(MessageLog, FatalErrorWritesItsLinesAndEnds) {
  struct Ended {};
  // The handler throws a type of its own, which brings control back to the test instead of ending
  // the program.
  setFatalHandler([] { throw Ended{}; });
  EXPECT_THROW(fatalError("Something is wrong"), Ended);
  setFatalHandler(nullptr);
  // The lines are complete although the handler threw, so they are written before it is called.
  EXPECT_EQ(logContents(), "\r\n* Error: Something is wrong\r\n\nTouch any key to interrupt...\r\n");
}

TEST(RealText, FixedAndScientificForms) {
  // The arguments are the value, the least width and the decimals: 3.141590000 has 11 characters,
  // so four blanks bring it to 15.
  EXPECT_EQ(realText(3.14159L, 15, 9), "    3.141590000");
  EXPECT_EQ(realText(-2.5L, 9, 6), "-2.500000");
  EXPECT_EQ(realText(1234567.5L, 5, 1), "1234567.5");  // longer is not cut
  EXPECT_EQ(realText(0, 3, 0), "  0");
  // Negative decimals choose the scientific form. Both builds fill the width of 15, but the
  // extended ones write four exponent digits instead of two and so have two decimals fewer.
  if (buildVariant == Variant::Kolps) {
    EXPECT_EQ(realText(1.5L, 15, -1), " 1.50000000E+00");
    EXPECT_EQ(realText(-0.00012345L, 15, -1), "-1.23450000E-04");
    EXPECT_EQ(realText(0, 15, -1), " 0.00000000E+00");
  } else {
    EXPECT_EQ(realText(1.5L, 15, -1), " 1.500000E+0000");
    EXPECT_EQ(realText(-0.00012345L, 15, -1), "-1.234500E-0004");
    EXPECT_EQ(realText(0, 15, -1), " 0.000000E+0000");
  }
  EXPECT_EQ(intText(-42), "-42");
  EXPECT_EQ(intText(0), "0");
}

class ObjectModel : public ::testing::Test, public App {};

TEST_F(ObjectModel, CreationDefaultsItemsAndLabels) {
  ResetObjects();
  UiObject* menu = CreateObject(Menu);
  EXPECT_EQ(menu->next, nullptr);
  // AddItem works on the object created last. A menu holds 20 items, so the 21st is dropped; items
  // count from 1, which makes "item 19" number 20, and a number past the end gives an empty text.
  for (int i = 0; i < 21; ++i) AddItem("item " + std::to_string(i));
  EXPECT_EQ(menu->itemCount, 20);
  EXPECT_EQ(menu->item(20), "item 19");
  EXPECT_EQ(menu->item(21), "");

  UiObject* frame = CreateObject(Frame);
  EXPECT_EQ(frame->owner, frame);
  EXPECT_EQ(frame->height, 99);
  EXPECT_EQ(frame->minWidth, 99);
  EXPECT_TRUE(frame->closable);
  EXPECT_EQ(toolkit.currentFrame, frame);
  UiObject* first = CreateObject(TextField);
  // The default counts only for fields created after it is set: the first keeps 16.
  toolkit.defaultFieldWidth = 7;
  UiObject* second = CreateObject(TextField);
  EXPECT_EQ(first->fieldWidth, 16);
  EXPECT_EQ(second->fieldWidth, 7);
  EXPECT_EQ(first->minInt, -32767);
  EXPECT_EQ(second->owner, frame);
  // Controls are listed newest first.
  EXPECT_EQ(frame->next, second);
  EXPECT_EQ(second->next, first);
  // The target becomes the control at the head of the list, which is the newest.
  SetPointerTarget();
  EXPECT_EQ(frame->pointerTarget, second);

  UiObject* setting = CreateObject(Setting);
  // Item texts and labels are both cut to 60 characters: 70 and 61 go in, 60 stay.
  AddItem(std::string(70, 'x'));
  EXPECT_EQ(setting->item(1).size(), 60u);
  EXPECT_EQ(setting->value, 0);
  SetLabel(setting, std::string(61, 'y'));
  EXPECT_EQ(setting->label.size(), 60u);
  EXPECT_EQ(setting->height, 12);
  EXPECT_EQ(setting->width, 99);
}

}  // namespace

namespace {

// The screen, the log and what an observer saw after lines written a
// character at a time, and after the same lines as one listing (drawn a
// page at a time).
struct Written {
  std::vector<std::uint8_t> screen;
  std::string log, observed;
  int cursorX = 0, cursorY = 0, viewTop = 0;
};

// Each call starts its own App and graphics screen, so nothing carries over between the two ways
// of writing. The screen is opened first, because the windows are sized from grMaxX and grMaxY.
Written writeLines(const std::vector<std::string>& lines, bool asListing, int mode) {
  Written w;
  App app;
  EXPECT_EQ(grInit(mode == 0 ? grDetect : grCgaDriver, mode == 0 ? 0 : 1, ""), grOk);
  app.BuildWindows("", grMaxX(), grMaxY());
  app.logLine("before the listing");
  // The observer is set after the first line and taken away before the last, so it sees only the
  // listing, while the log holds all three parts.
  app.setLogObserver([&w](std::string_view text) { w.observed += text; });
  if (asListing) {
    app.logLines(lines);
  } else {
    // A character at a time: every character is drawn, none laid out only.
    for (const std::string& line : lines)
      for (char c : line + "\r\n") app.logText(std::string_view(&c, 1));
  }
  app.setLogObserver(nullptr);
  // Writing on after the listing shows that it also left the cursor and the ring in a state fit
  // for more text.
  app.logText("and after it");
  // The pixels are copied out before grClose ends the screen.
  w.screen = grScreen().pixels;
  w.log = app.logContents();
  w.cursorX = app.messageLog->cursorX;
  w.cursorY = app.messageLog->cursorY;
  w.viewTop = app.messageLog->viewTop;
  grClose();
  return w;
}

TEST(MessageListing, AListingLeavesWhatItsCharactersOneByOneWould) {
  // Short and long listings (beyond the ring's 10000 characters), lines
  // wider than the window, empty lines; on two screen sizes.
  const int counts[] = {1, 7, 60, 700};
  for (int mode : {0, 1}) {
    // Only the 700 lines overflow the ring; the smaller counts cover a listing that is kept whole.
    for (int count : counts) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << count << " lines");
      std::vector<std::string> lines;
      for (int i = 0; i < count; ++i) {
        std::string line = "line " + std::to_string(i) + " of the listing";
        if (i % 9 == 4) line += std::string(100, 'x');
        if (i % 11 == 5) line.clear();
        lines.push_back(line);
      }
      const Written single = writeLines(lines, false, mode);
      const Written listing = writeLines(lines, true, mode);
      EXPECT_EQ(listing.log, single.log);
      EXPECT_EQ(listing.observed, single.observed);
      EXPECT_EQ(listing.cursorX, single.cursorX);
      EXPECT_EQ(listing.cursorY, single.cursorY);
      EXPECT_EQ(listing.viewTop, single.viewTop);
      // Comparing inside EXPECT_TRUE keeps the pixel values out of the failure message.
      EXPECT_TRUE(listing.screen == single.screen);
    }
  }
}

}  // namespace
