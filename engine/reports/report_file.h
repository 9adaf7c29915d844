#pragma once
// The report file: a text file with CR LF line ends that starts with a
// header and grows by tables and message listings. The texts are built
// here from plain inputs; the channel detects failed writes.
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/build.h"
#include "engine/files.h"

// Date and time of the header, as the caller reads its clock.
struct ReportClock {
  int day = 1, month = 1, year = 1970;
  int hour = 0, minute = 0, second = 0;
};
// Reads "YYYY-MM-DD HH:MM:SS"; false when the text is not of that form.
bool parseReportClock(std::string_view text, ReportClock& clock);

inline constexpr const char* reportLineEnd = "\r\n";

// Fixed point with 9 decimals, right-aligned in 15 characters; a value of
// more than 14 characters so in exponent form, so that a blank parts it
// from the column before.
std::string tableNumber(Real x);

std::string reportHeaderText(const ReportClock& clock, std::string_view baseName, int nodes, int phases);

struct FrequencyTable {
  std::string numeratorLabel;
  Real samplingFrequency = 1;
  bool sampleAndHold = true;
  bool hertz = false;
  bool deviations = false;   // deviationsShown
  bool statistical = true;
  Real variability = 0;
  int lastPoint = -1;        // computedCount
  std::span<const StoredReal> frequencies, gains, phases, gainDeviations, phaseDeviations;
  // Above 0: the largest estimated relative error of the flagged values
  // (of the sweep) and of the polynomials (of the analysis).
  Real responseError = 0;
  Real interpolationError = 0;
};
std::string frequencyTableText(const FrequencyTable& table);

struct TransientTable {
  int input = 1;  // 1 step, 2 impulse, 3 sinusoid
  Real amplitude = 1, sinFrequency = 0, sinPhase = 0;
  std::string numeratorLabel;
  Real samplingFrequency = 1;
  int lastSample = -1;
  std::span<const StoredReal> times, inputs, outputs;
};
std::string transientTableText(const TransientTable& table);
// The same text handed to the sink in pieces of some tens of kilobytes, the
// rows formatted as they go: a long run's table is never held whole. False
// when the sink refused a piece (and nothing more was formatted).
bool writeTransientTableText(const TransientTable& table, const std::function<bool(std::string_view)>& sink);

// The log's text as stored, behind its heading.
std::string messagesText(std::string_view logText);

// A report channel. Failures are sticky until writesOk() judges them: it
// answers whether every write since the last judgement reached the file, and
// starts a new judgement. The file is written beside the old one and takes
// its place at the first good judgement (the header), so a failed "Open"
// leaves the old file as it was; a failed judgement later cuts the file back
// to what the good ones wrote.
class ReportChannel {
 public:
  ReportChannel() = default;
  ~ReportChannel() { close(); }
  ReportChannel(const ReportChannel&) = delete;
  ReportChannel& operator=(const ReportChannel&) = delete;

  bool isOpen() const { return file_.isOpen(); }
  // Opens the new file; false when it cannot be created.
  bool create(const std::string& path);
  // True while every write since the last judgement reached the file;
  // after a failure nothing more is written until the judgement, so that a
  // table written in pieces stops at its first failed one.
  bool write(std::string_view text);
  bool writesOk();
  // Closes the channel; a file never judged good is removed, the old one kept.
  void close();

 private:
  PendingFile file_;
  bool writeFailed_ = false;
};
