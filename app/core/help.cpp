/*
 * Builds the on-line help text and shows it in a window of its own. BuildHelpWindow creates that
 * window and installs a key hook; from then on a help key passes through helpKeyPressed to
 * ShowHelp, which fills the window for whatever is in front. The text is a title, a block picked
 * by ownHelp and the general block, joined by helpTextFor and given the line ends the text window
 * needs. shownFor keeps the subject between calls, so that help can be asked again from within the
 * help window. BuildHelpWindow has to run before ShowHelp, which writes through helpText.
 */
#include "app/core/help.h"
#include "app/core/app.h"

#include <algorithm>
#include <string_view>

#include "app/core/windows.h"
#include "app/noise/noise_actions.h"
#include "platform/input.h"
#include "ui/draw.h"
#include "ui/events.h"
#include "ui/textwindow.h"
#include "ui/windows.h"

namespace {

// Every window: how windows and menus are worked, with and without a mouse.
constexpr std::string_view generalHelp =
    "Windows: a left press on a title bar moves the window; near the\n"
    "bottom-right corner it stretches it. A right press on a title bar\n"
    "or an empty part of a window opens the main menu; the middle button\n"
    "(or left and right together) closes the window. A press on a\n"
    "window behind raises it and acts on what lies under the pointer\n"
    "(a right press only where it has a menu).\n"
    "Keys go to what is under the pointer.\n"
    "Menus: move to an item, left click chooses; a left click outside\n"
    "or a middle click closes the menu and chooses nothing.\n"
    "Fields: a left press edits; the first character typed replaces the\n"
    "text (an arrow first keeps it); Enter accepts, and a value that is\n"
    "refused puts the cursor on the wrong character. Left/Right, Home,\n"
    "End, Insert, Delete, Backspace edit; Ctrl+R recalls the last text\n"
    "accepted in any field.\n"
    "Settings: a left press on an item chooses it.\n"
    "Without a mouse (--no-mouse): arrows move the pointer, Home steps\n"
    "1 pixel, Page Down 8, Page Up 32; Enter is the left button, Space\n"
    "the right, Escape the middle; hold Shift (or Caps Lock) to keep a\n"
    "button down while moving (drag). Scroll Lock on gives arrows and\n"
    "Enter to the program, e.g. to the plot cursors (the pointer is a\n"
    "cross-hair then); function keys are not read, so use ? for help.\n"
    "? or F1: this help for the window in front; the middle button on\n"
    "its title bar (Escape without a mouse) closes it.\n";

// The key letters in these blocks are plain text, and nothing here ties them to the code that
// reads the keys, so a changed key has to be changed in both places. Lines are broken by hand, and
// each block ends in a newline, on which helpTextFor relies for the blank line after it.
constexpr std::string_view frequencyHelp =
    "Frequency response (main window). Plot it from \"Frequency Response\n"
    "Parameters\"; right press on the plot: the plot menu (save or\n"
    "delete a reference, report file, parameters, export table). A key\n"
    "stops a sweep; Plot continues it. The gain (dB, left axis) and the\n"
    "phase (deg, right axis, broken where it wraps) are labelled at\n"
    "the grid lines; an arrow on the border marks a curve beyond the\n"
    "gain range. Left drag: a rubber band; on release the frequencies,\n"
    "gains and phases zoom to it. Middle button held: the cursor follows\n"
    "the pointer; the readout shows frequency, gain and phase.\n"
    "Left/Right arrow: cursor one point. Up/Down: gains up/down 1/4.\n"
    "L: log or linear scale. R: double the frequency range, A: halve it.\n"
    "> or .: frequencies up 1/4, < or ,: down 1/4.\n"
    "+: halve the gain range, -: double it (the phase axis follows).\n"
    "Y: fit the gains to the curve. H: phase axis back to -180..180.\n"
    "U: phase unwrapped or broken at wraps. G: grid. F: phase curve.\n"
    "C: all curves in one colour. I: invert the plot colours.\n"
    "X: a new plot keeps or erases the old one. K: this plot's legend.\n"
    "S: sensitivities at the cursor (with sensitivity analysis on).\n"
    "E: output spectrum at the cursor frequency, W: list it.\n";

// Takes the place of frequencyHelp while noisePlotShown() holds, since both plots share the main
// window.
constexpr std::string_view noisePlotHelp =
    "Noise (main window): the one-sided density of the output sample,\n"
    "or of the output held for one phase (S/H), from \"Plot\" of \"Noise\n"
    "Parameters\" over the grid of \"Frequency Response Parameters\".\n"
    "Middle button held: the cursor follows the pointer and the readout\n"
    "shows frequency and density. Left/Right arrow: cursor one point.\n"
    "Right press: the plot menu (report file, parameters, export).\n"
    "Plot of \"Frequency Response Parameters\" gives the canvas back.\n";

constexpr std::string_view noiseParametersHelp =
    "List: the variance and RMS of the output sample, the noise in the\n"
    "band and every source's share (switch, resistor or MOS channel and\n"
    "the phase at whose end it is sampled) in the log, and in the report\n"
    "file when one is open. Plot: the density on the main window.\n";

// Example for the two planes: with P = 2, a root at w = 0.5 stands for z = 0.5^2 = 0.25.
constexpr std::string_view rootsHelp =
    "Poles and zeros in the w = z^(1/P) plane: crosses are poles,\n"
    "circles zeros, with the unit circle; a number beside a mark counts\n"
    "coincident roots. A root beyond the view is an arrow on the border\n"
    "pointing towards it. Z: the roots' points in the z plane (z = w^P)\n"
    "or back to w. Right press: the plot menu (export table).\n"
    "Arrows: move the view by 1/4 of its height. + zoom in, - out.\n"
    "G: grid. Left drag: a square to zoom into. Middle button held:\n"
    "the nearest root, its |w| and angle, and the frequency f0 and Q of\n"
    "its s-plane equivalent (z = e^(s/fs)). K: this plot's legend.\n";

constexpr std::string_view transientHelp =
    "Transient response, one sample per clock phase. Plot it from\n"
    "\"Transient Response Parameters\"; a key stops the run, Plot goes\n"
    "on. Right press: the plot menu (save or delete a reference, report\n"
    "file, parameters, export table).\n"
    "R: double the phase steps, A: halve them. G: grid.\n"
    "K: this plot's legend. +: halve the voltage range, -: double it.\n"
    "Up/Down: voltages up/down 1/4. Left/Right: cursor one sample.\n"
    "Middle button held: the cursor follows the pointer; the readout\n"
    "shows time, phase, output and input.\n";

constexpr std::string_view messagesHelp =
    "Messages: everything the program writes. A left press on the\n"
    "scroll bar scrolls: the arrows by a line, above or below the\n"
    "thumb by a page. Right press: \"Clear messages\" or \"Save in\n"
    "report\" (the listing goes to the report file).\n";

constexpr std::string_view directoryHelp =
    "Directory: the files that match the mask. A left press on a name\n"
    "puts it into \"Filename\" of \"Netlist File\"; on a directory it\n"
    "enters it. Edit \"Mask\" (e.g. ../examples/*.net) to look\n"
    "elsewhere. Then press \"Read\" in \"Netlist File\".\n";

constexpr std::string_view netlistHelp =
    "Netlist File: type the file name (\".net\" is added to a name\n"
    "without a dot) or pick it in \"Directory\", set \"Number of phases\"\n"
    "to the phases the circuit is clocked in (kolp --phases N sets it\n"
    "at start-up), then press \"Read\". The circuit is listed in\n"
    "Messages and \"Analysis and Sampling Parameters\" opens.\n";

constexpr std::string_view analysisHelp =
    "Analysis and Sampling Parameters: \"Analyze\" computes the common\n"
    "denominator and every numerator; the defaults suit most circuits.\n"
    "\"Sampling frequency (Hz)\" scales the frequency axis; \"Output\n"
    "sampling\" S/H holds each phase's output (sin(x)/x), impulse\n"
    "takes the bare samples.\n";

constexpr std::string_view numeratorHelp =
    "Numerator Parameters: the network function N/D that List, the\n"
    "roots and the plots use. Global: output node sampled in every\n"
    "phase for sources in every phase. Partial: from one input phase\n"
    "to one output phase. Network: normal, or adjoint (the transposed\n"
    "network, used by the sensitivity analysis).\n";

constexpr std::string_view groupsHelp =
    "Sensitivity Analysis Parameters: left press or drag over elements\n"
    "selects them with the current group letter, right press deselects.\n"
    "Type a..z (lower case) to choose a correlated group, * for\n"
    "uncorrelated. With no element selected the deviations are zero.\n"
    "Read and Write keep the choice in the netlist's .sgr file.\n";

// Example for the images: an input of 1 kHz sampled at 100 kHz gives, for k = 1, lines at 99 and
// 101 kHz beside the fundamental at 1 kHz.
constexpr std::string_view spectrumHelp =
    "Spectrum Parameters: the components of the output for a sinusoid\n"
    "of \"Input frequency\" (in the plot's unit): the fundamental and\n"
    "its images at k times the sampling frequency plus or minus it,\n"
    "within the plot's frequency range. Plot draws each as a line over\n"
    "the frequency response, labelled with its frequency, gain and\n"
    "phase where there is room; List writes them to Messages. Keys E\n"
    "and W of the frequency plot do the same at the cursor frequency.\n";

// The fallback for a window that ownHelp does not list, so a new parameter window gets usable help
// without a change here.
constexpr std::string_view parametersHelp =
    "A parameter window: edit the fields and press its button. The\n"
    "main menu (right press on the title bar) opens the others.\n";

}  // namespace

// Picks the block by comparing pointers, not labels, so a window can be renamed without losing its
// help. The views returned refer to string literals and stay valid for the whole run.
std::string_view App::ownHelp(const UiObject* window) {
  if (window == mainFrame) return noisePlotShown() ? noisePlotHelp : frequencyHelp;
  if (window == noiseFrame) return noiseParametersHelp;
  if (window == rootsFrame) return rootsHelp;
  if (window == transientFrame) return transientHelp;
  if (window == messagesFrame) return messagesHelp;
  if (window == directoryFrame) return directoryHelp;
  if (window == netlistFrame) return netlistHelp;
  if (window == analysisFrame) return analysisHelp;
  if (window == numeratorFrame) return numeratorHelp;
  if (window == sensitivityFrame) return groupsHelp;
  if (window == spectrumFrame) return spectrumHelp;
  // The help window has no block of its own; the empty view makes helpTextFor leave out the blank
  // line too, and the general help stands alone.
  if (window == helpFrame) return "";
  return parametersHelp;
}

namespace {

// The text window breaks lines at "\r\n".
std::string withLineEnds(std::string_view text) {
  // Turns "a\nb" into "a\r\nb". The input must hold bare newlines: a "\r\n" already there would
  // come out as "\r\r\n".
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace

// The help key, before the event goes to the object under the pointer.
bool App::helpKeyPressed(int code) {
  // A function key arrives as code 0 followed by a second code. The second code is first peeked
  // at, not taken, so that for a key other than F1 it is still there for whoever handles the key
  // next.
  bool functionKey = code == 0 && PeekSecondCode() == 59;  // F1
  if (code != helpKey && !functionKey) return false;
  // F1 is now accepted, so its second code must be removed, or it would be read as a key of its
  // own. The plain help key has none to take.
  if (functionKey) TakeSecondCode();
  ShowHelp(toolkit.topWindow);
  return true;
}

// Puts the text together with bare newlines and converts it once at the end, so that title and
// blocks are treated alike. A null window is allowed: it gets no title, because there is no label
// to read.
std::string App::helpTextFor(const UiObject* window) {
  std::string text;
  if (window != nullptr && window != helpFrame) text = "Help: " + window->label + "\n";
  std::string_view own = ownHelp(window);
  text += own;
  if (!own.empty()) text += "\n";
  text += generalHelp;
  return withLineEnds(text);
}

// Call it once mainMenu is set, as its value is copied into the frame here.
void App::BuildHelpWindow(int largestX, int largestY) {
  // The size is capped by the space available, and the window is centred in it. With 640 by 480 it
  // is 419 by 359 at x = 221 / 2 = 110, y = 121 / 2 = 60; with a width of 400 it fills the width
  // and x is 0.
  const int width = std::min(largestX, 419), height = std::min(largestY, 359);
  helpFrame = CreateObject(Frame);
  helpFrame->label = "Help";
  helpFrame->x = static_cast<std::int16_t>((largestX - width) / 2);
  helpFrame->y = static_cast<std::int16_t>((largestY - height) / 2);
  helpFrame->width = static_cast<std::int16_t>(width);
  helpFrame->height = static_cast<std::int16_t>(height);
  helpFrame->menu = mainMenu;
  // Set ahead of creating the text window, which is to hold a whole help text. Longer blocks count
  // against this figure together with the title and generalHelp, and every newline takes two
  // characters after withLineEnds.
  toolkit.defaultCapacity = 4000;
  helpText = CreateObject(TextWindow);
  // The hook keeps a bare pointer to this App, so the App must stay alive and in place for as long
  // as the hook can be called.
  SetKeyHook([this](int a0) { return helpKeyPressed(a0); });
  // Null means that no window's help has been shown yet.
  shownFor = nullptr;
}

// Replaces the text on every call, even for the same subject. Asked again from the help window,
// help on the main window therefore follows the plot shown there at that moment.
void App::ShowHelp(UiObject* front) {
  // Help asked in the help window keeps the text it shows.
  if (front == helpFrame && shownFor != nullptr) front = shownFor;
  // Remembered as a pointer whose label is read again on a repeated request, so the window must
  // still exist then.
  shownFor = front;
  // Without clearing first, the new text would be added behind the previous one.
  RingClear(helpText);
  for (char c : helpTextFor(front)) RingStore(helpText, c);
  // Shown from its first line, one page, as the scroll bar shows a page.
  if (helpFrame != toolkit.topWindow) {
    // The text is already stored at this point, so opening the window is all that remains; the
    // steps below are for a help window that is in front already.
    OpenWindow(helpFrame);
    return;
  }
  // The window stays open while its contents change, so the position left by the previous text has
  // to be set back before anything is written.
  helpText->drawPos = helpText->viewTop;
  helpText->cursorY = helpText->height;
  pageLimit = 1;
  // No characters are passed because the loop above has already stored the text; the call comes
  // last so that it works with the position and page limit just set.
  WriteText(helpText, "");
}
