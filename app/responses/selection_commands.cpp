// Script commands that choose the elements of the sensitivity analysis by
// name, as the group canvas does with the pointer, and measure the current
// function:
//   select NAME...             the elements vary (their group letters stay)
//   deselect NAME...           they do not
//   group LETTER NAME...       they vary, in group LETTER ('a'..'z', or '*'
//                              for uncorrelated)
//   selection                  prints each selected element and its group
//   measure [band F1 F2] [delay F] [export FILE]
//                              writes the measurements of the current
//                              function to the log (and the report when one
//                              is open), with the ripple over the band and
//                              the group delay at F, and exports them
// A name is matched with case ignored; "all", or a name ending in '*' (such
// as C*), stands for every element it starts.
#include <optional>

#include "app/core/app.h"
#include <string>
#include <vector>

#include "app/core/log.h"
#include "app/core/params.h"
#include "app/core/script.h"
#include "app/core/session.h"
#include "app/core/windows.h"
#include "app/reports/export_actions.h"
#include "app/responses/program.h"
#include "engine/reports/export.h"
#include "engine/responses/measure.h"
#include "ui/fieldvalue.h"
#include "ui/windows.h"

namespace {

bool matches(const std::string& pattern, const std::string& name) {
  if (sameName(pattern, "all")) return true;
  if (!pattern.empty() && pattern.back() == '*') {
    const std::string prefix = pattern.substr(0, pattern.size() - 1);
    return name.size() >= prefix.size() && sameName(name.substr(0, prefix.size()), prefix);
  }
  return sameName(pattern, name);
}

}  // namespace

// Applies change to every element the names stand for; the error names the
// first name that stands for none.
template <typename Change>
std::string App::forNamedElements(const std::vector<std::string>& words, std::size_t first, Change change) {
  if (!flags.netlistRead) return "no netlist read";
  std::vector<std::string> names;
  for (int e = 1; e <= circuit.elementCount; ++e) names.push_back(circuit.elements[static_cast<std::size_t>(e)].name);
  for (std::size_t w = first; w < words.size(); ++w) {
    bool found = false;
    for (int e = 1; e <= circuit.elementCount; ++e) {
      Element& element = circuit.elements[static_cast<std::size_t>(e)];
      if (!matches(words[w], element.name)) continue;
      change(element);
      found = true;
    }
    if (!found) return "unknown element \"" + words[w] + "\"" + nearestNames(words[w], names);
  }
  // The next plot computes the deviations again, as after a click.
  flags.frequencyResponseValid = false;
  // A list on the screen shows the new letters, as after reading a group file.
  if (toolkit.topWindow == sensitivityFrame) {
    CloseWindow(sensitivityFrame);
    OpenWindow(sensitivityFrame);
  }
  return "";
}

std::string App::selectCommand(const std::vector<std::string>& words) {
  if (words.size() < 2) return "usage: select NAME...";
  return forNamedElements(words, 1, [](Element& e) { e.selected = true; });
}

std::string App::deselectCommand(const std::vector<std::string>& words) {
  if (words.size() < 2) return "usage: deselect NAME...";
  return forNamedElements(words, 1, [](Element& e) { e.selected = false; });
}

std::string App::groupCommand(const std::vector<std::string>& words) {
  const char* usage = "usage: group a..z|* NAME...";
  if (words.size() < 3 || words[1].size() != 1) return usage;
  const char letter = words[1][0];
  if (letter != '*' && (letter < 'a' || letter > 'z')) return usage;
  return forNamedElements(words, 2, [letter](Element& e) {
    e.selected = true;
    e.group = letter;
  });
}

std::string App::selectionCommand(const std::vector<std::string>& words) {
  if (words.size() != 1) return "usage: selection";
  if (!flags.netlistRead) return "no netlist read";
  std::string text = "selection:";
  int count = 0;
  for (int e = 1; e <= circuit.elementCount; ++e) {
    const Element& element = circuit.elements[static_cast<std::size_t>(e)];
    if (!element.selected) continue;
    text += std::string(count++ == 0 ? " " : ", ") + element.name + " " + element.group;
  }
  scriptEcho(text + (count == 0 ? " none\n" : "\n"));
  return "";
}

// The measurements as a table: one row per quantity.
ExportTable App::measurementsTable(const Measurements& m, const std::string& label) {
  const std::string unit = unitIsHertz() ? "Hz" : "rad/s";
  ExportTable table;
  table.title = "measurements";
  table.facts.emplace_back("netlist", circuit.netlistBaseName);
  table.facts.emplace_back("phases", Real(circuit.phaseCount));
  table.facts.emplace_back("sampling frequency (Hz)", samplingFrequency());
  table.facts.emplace_back("function", label);
  table.facts.emplace_back("output sampling", outputSampleAndHold() ? "S/H" : "impulse");
  table.addColumn("quantity");
  table.addColumn("value");
  table.addColumn("unit");
  auto row = [&](const std::string& name, Real value, const std::string& u) { table.rows.push_back({name, value, u}); };
  row("dc gain", m.dcGain, "dB");
  row("peak gain", m.peakGain, "dB");
  row("peak frequency", m.peakFrequency, unit);
  for (Real f : m.halfPowerFrequencies) row("-3 dB frequency", f, unit);
  if (m.rippleMeasured) {
    row("band low", m.bandLow, unit);
    row("band high", m.bandHigh, unit);
    row("ripple", m.rippleMaximum - m.rippleMinimum, "dB");
    row("band minimum gain", m.rippleMinimum, "dB");
    row("band maximum gain", m.rippleMaximum, "dB");
  }
  if (m.delayMeasured) {
    row("delay frequency", m.delayFrequency, unit);
    row("group delay", m.groupDelay, "s");
  }
  for (const PolePair& p : m.polePairs) {
    row("pole pair f0", p.naturalFrequency, unit);
    row("pole pair q", p.q, "");
  }
  return table;
}

namespace {

bool frequencyWord(const std::string& word, Real& value) { return ParseReal(word, value) == 0; }

}  // namespace

std::string App::measureCommand(const std::vector<std::string>& words) {
  const char* usage = "usage: measure [band F1 F2] [delay F] [export FILE]";
  MeasureSettings settings;
  std::optional<std::string> exportPath;
  for (std::size_t w = 1; w < words.size();) {
    Real a = 0, b = 0;
    if (sameName(words[w], "band") && w + 2 < words.size() && frequencyWord(words[w + 1], a) &&
        frequencyWord(words[w + 2], b)) {
      settings.bandLow = a;
      settings.bandHigh = b;
      w += 3;
    } else if (sameName(words[w], "delay") && w + 1 < words.size() && frequencyWord(words[w + 1], a)) {
      settings.delayFrequency = a;
      w += 2;
    } else if (sameName(words[w], "export") && w + 1 < words.size()) {
      exportPath = words[w + 1];
      w += 2;
    } else {
      return usage;
    }
  }
  if (!requireAnalysis() || !samplingFrequencyUsable()) return "";
  assembleCurrentNumerator();
  settings.samplingFrequency = samplingFrequency();
  settings.hertz = unitIsHertz();
  settings.sampleAndHold = outputSampleAndHold();
  settings.phases = circuit.phaseCount;
  settings.numerator = {store.currentNumerator, store.currentNumeratorDegree};
  settings.denominator = &store.denominator;
  const MeasureOutcome outcome = measureFunction(settings);
  if (!outcome.refusal.empty()) {
    logLine(outcome.refusal);
    return "";
  }
  const std::string label = ::numeratorLabel(currentNumeratorChoice(), false, circuit.nodeCount);
  std::string reportText;
  for (const std::string& line : measurementLines(outcome.values, label, settings.hertz)) {
    logLine(line);
    reportText += line + "\r\n";
  }
  if (reportIsOpen()) {
    reportWrite(reportText);
    if (!reportWritesOk()) logLine("* Failure in writting file");
  }
  if (exportPath) {
    const ExportTable table = measurementsTable(outcome.values, label);
    const ExportFormat format = exportFormatOf(*exportPath);
    if (format == ExportFormat::Unknown) {
      logLine("* Export file name must end in .csv or .json");
    } else if (!writeFileReplacing(*exportPath, format == ExportFormat::Csv ? exportCsv(table) : exportJson(table))) {
      logLine("* File " + *exportPath + " not written");
    } else {
      logLine("Measurements exported to file " + *exportPath);
    }
  }
  return "";
}

void App::registerSelectionScriptCommands() {
  registerScriptCommand("select", [this](const std::vector<std::string>& words) { return selectCommand(words); });
  registerScriptCommand("deselect", [this](const std::vector<std::string>& words) { return deselectCommand(words); });
  registerScriptCommand("group", [this](const std::vector<std::string>& words) { return groupCommand(words); });
  registerScriptCommand("selection", [this](const std::vector<std::string>& words) { return selectionCommand(words); });
  registerScriptCommand("measure", [this](const std::vector<std::string>& words) { return measureCommand(words); });
}
