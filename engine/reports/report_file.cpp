/*
 * Builds the parts of a report as CR LF text and stores text in a file through a channel that
 * judges its writes. The builders share no state: numbers pass through one cell formatter whose
 * width matches the headings, and the transient table is streamed to a sink, with a second
 * function collecting the pieces into one string. The channel expects create, then any number of
 * writes, then writesOk, which either keeps what was written since the last judgement or takes it
 * back.
 */
#include "engine/reports/report_file.h"

#include <algorithm>
#include <cstdio>

#include "engine/text/numtext.h"
#include "engine/files.h"

namespace {
std::string padLeft(std::string text, std::size_t width) {
  // Text already at the width or beyond is returned whole, never cut.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}
std::string column(std::string_view heading) { return padLeft(std::string(heading), 15); }

// On a bad character value may already hold the digits before it, so callers must not use it after
// false.
bool readNumber(std::string_view text, std::size_t from, std::size_t digits, int& value) {
  if (from + digits > text.size()) return false;
  value = 0;
  for (std::size_t i = from; i < from + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}
}  // namespace

bool parseReportClock(std::string_view text, ReportClock& clock) {
  ReportClock c;
  // The length is tested first, which keeps the fixed indexes after it in range.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':')
    return false;
  if (!readNumber(text, 0, 4, c.year) || !readNumber(text, 5, 2, c.month) || !readNumber(text, 8, 2, c.day) ||
      !readNumber(text, 11, 2, c.hour) || !readNumber(text, 14, 2, c.minute) || !readNumber(text, 17, 2, c.second))
    return false;
  // Assigned only once all six fields are read, so the caller's clock is untouched on false.
  clock = c;
  return true;
}

std::string tableNumber(Real x) {
  // A column keeps a blank before its number, so that a row always reads as
  // one number per column: a value too wide for that goes in exponent form
  // (" 1.23457E+0036"; 2 exponent digits and 2 more decimals in kolps).
  constexpr std::size_t widest = 14;
  // 1234.5 becomes 1234.500000000, 14 characters, and stays; 12345.5 needs 15 and goes to exponent
  // form.
  std::string text = fixedText(x, 9);
  // An exponent longer than the build's digits takes decimals instead.
  for (int decimals = static_cast<int>(widest) - 5 - scientificExponentDigits; text.size() > widest && decimals >= 1;
       --decimals) {
    // With 4 exponent digits the first try has 14 - 5 - 4 = 5 decimals; the 5 covers the sign,
    // leading digit, point, E and exponent sign.
    text = scientificText(x, decimals, scientificExponentDigits);
    if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  }
  return padLeft(text, 15);
}

std::string reportHeaderText(const ReportClock& c, std::string_view baseName, int nodes, int phases) {
  using std::to_string;
  std::string text = "*====* KOLP *====* Version 1.3a of 11/01/95 *====* ";
  // Fields are not padded with zeros: 09:07:02 is written as 9:7:2.
  text += to_string(c.day) + "/" + to_string(c.month) + "/" + to_string(c.year) + " " + to_string(c.hour) + ":" +
          to_string(c.minute) + ":" + to_string(c.second) + " *====*" + reportLineEnd;
  text += reportLineEnd;
  text += "Title: " + std::string(baseName) + reportLineEnd;
  text += reportLineEnd;
  text += "Nodes: " + to_string(nodes) + "; Phases: " + to_string(phases) + reportLineEnd;
  return text;
}

std::string frequencyTableText(const FrequencyTable& table) {
  std::string text = reportLineEnd;
  text += "Frequency response";
  text += reportLineEnd;
  text += "Numerator: " + table.numeratorLabel + "; Sw. frequency=" + FormatReal(table.samplingFrequency) +
          " Hz; Output: " + (table.sampleAndHold ? "S/H" : "Impulse");
  if (table.deviations) {
    text += table.statistical ? "; Statistical dev." : "; Deterministic dev.";
    text += "; Var=" + FormatReal(table.variability);
  }
  text += reportLineEnd;
  // The accuracy flags, only when raised.
  if (table.interpolationError > 0)
    text += "Accuracy: the polynomials are inaccurate, relative error " + FormatReal(table.interpolationError) + reportLineEnd;
  if (table.responseError > 0)
    text += "Accuracy: flagged values, relative error up to " + FormatReal(table.responseError) + reportLineEnd;
  text += reportLineEnd;
  text += column(table.hertz ? "Freq. (Hz)" : "Freq. (rd/s)") + column("Gain (dB)") + column("Phase (deg)");
  if (table.deviations)
    text += column("DevG (dB)") + column("DevP (deg)") + column("Gain-DevG (dB)") + column("Gain+DevG (dB)");
  text += reportLineEnd;
  text += reportLineEnd;
  // lastPoint is inclusive, and -1 or an empty frequency span gives no rows. Only the frequencies
  // bound the loop, so the other spans read must be at least as long.
  const int last = std::min<int>(table.lastPoint, static_cast<int>(table.frequencies.size()) - 1);
  for (int k = 0; k <= last; ++k) {
    const auto i = static_cast<std::size_t>(k);
    text += tableNumber(table.frequencies[i]) + tableNumber(table.gains[i]) + tableNumber(table.phases[i]);
    if (table.deviations) {
      const Real gain = table.gains[i];
      // Stored deviations are scaled by the variability here: 2 at 0.05 gives 0.1, so a gain of -3
      // is listed with -3.1 and -2.9.
      const Real devG = table.variability * table.gainDeviations[i];
      const Real devP = table.variability * table.phaseDeviations[i];
      text += tableNumber(devG) + tableNumber(devP) + tableNumber(gain - devG) + tableNumber(gain + devG);
    }
    text += reportLineEnd;
  }
  return text;
}

bool writeTransientTableText(const TransientTable& table, const std::function<bool(std::string_view)>& sink) {
  constexpr std::size_t pieceSize = 64 * 1024;
  std::string text = reportLineEnd;
  // The margin holds the row that crosses the limit, normally 3 * 15 + 2 = 47 bytes.
  text.reserve(pieceSize + 256);
  text += "Transient response:";
  text += reportLineEnd;
  text += "Input: " + FormatReal(table.amplitude) + " A ";
  if (table.input == 2) {
    text += "impulse";
  } else if (table.input == 3) {
    text += "sinusoid: " + FormatReal(table.sinFrequency) + " Hz, " + FormatReal(table.sinPhase) + " degrees";
  } else {
    // Any input other than 2 or 3 is labelled a step.
    text += "step";
  }
  text += reportLineEnd;
  text += "Numerator: " + table.numeratorLabel + "; Sw. frequency=" + FormatReal(table.samplingFrequency) + " Hz";
  text += reportLineEnd;
  text += reportLineEnd;
  text += column("Time (s)") + column("Vi (V)") + column("Vo (V)");
  text += reportLineEnd;
  text += reportLineEnd;
  const int last = std::min<int>(table.lastSample, static_cast<int>(table.times.size()) - 1);
  for (int k = 0; k <= last; ++k) {
    const auto i = static_cast<std::size_t>(k);
    text += tableNumber(table.times[i]);
    text += tableNumber(table.inputs[i]);
    text += tableNumber(table.outputs[i]);
    text += reportLineEnd;
    // Tested after a whole row, so no piece ends inside one.
    if (text.size() >= pieceSize) {
      if (!sink(text)) return false;
      // The buffer is reused, so the sink must not keep the view after it returns.
      text.clear();
    }
  }
  return text.empty() || sink(text);
}

std::string transientTableText(const TransientTable& table) {
  std::string text;
  writeTransientTableText(table, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

std::string messagesText(std::string_view logText) {
  std::string text = reportLineEnd;
  text += "Messages:";
  text += reportLineEnd;
  text += reportLineEnd;
  text += logText;
  return text;
}

bool ReportChannel::create(const std::string& path) {
  close();
  writeFailed_ = false;
  return file_.open(path);
}

bool ReportChannel::write(std::string_view text) {
  // Writing without an open file also counts as a failure.
  if (!writeFailed_ && (!file_.isOpen() || !file_.write(text))) writeFailed_ = true;
  return !writeFailed_;
}

bool ReportChannel::writesOk() {
  if (!file_.isOpen()) return false;
  // The first good judgement (the header) puts the new file in the old
  // one's place; a failed one cuts the file back to the last good one.
  const bool ok = !writeFailed_ && file_.commit();
  if (ok) {
    // Marks the point a later failed judgement cuts back to.
    file_.mark();
  } else {
    file_.rollBack();
  }
  // Cleared after either outcome, or one failure would block every later write.
  writeFailed_ = false;
  return ok;
}

void ReportChannel::close() { file_.close(); }
