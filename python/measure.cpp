// Measurements of a function (Functions.measure()), the selection of the
// elements of a sensitivity request by name and group, and the reader's
// notes as warnings.
#include "module.h"

#include "engine/responses/measure.h"

namespace kolp_python {

void warnNetlistNotes(const std::vector<std::string>& listing) {
  for (const std::string& line : listing) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // that never scans the rest of the line.
    if (line.rfind("* line ", 0) != 0) continue;
    // A nonzero return means a Python exception is pending, as when a warning filter turns
    // warnings into errors. Throwing hands that exception on, and the remaining notes are not
    // issued.
    if (PyErr_WarnEx(errorClass("NetlistWarning").ptr(), line.substr(2).c_str(), 2) != 0)
      throw py::error_already_set();
  }
}

namespace {

// The size is tested first, so an empty text is refused before letter[0] is read. "A" and "ab" are
// refused too.
char groupLetter(const std::string& letter) {
  if (letter.size() != 1 || !(letter[0] == '*' || (letter[0] >= 'a' && letter[0] <= 'z')))
    fail("ParameterError", "Invalid group " + letter + " (a..z, or * for uncorrelated)");
  return letter[0];
}

}  // namespace

// Edits a copy, so the circuit that f holds keeps its own flags and groups. Names are applied
// before groups, which makes the two add up: elements ["g1"] with groups {"a": ["g2", "g3"]}
// selects all three. Without elements, the flags copied from the circuit are the starting point.
Circuit selectionFor(const Functions& f, const std::optional<std::vector<std::string>>& elements,
                     const std::optional<py::dict>& groups) {
  Circuit c = f.circuit();
  if (elements) {
    // Elements count from 1, so entry 0 is left alone. An empty list still clears every flag.
    for (int e = 1; e <= c.elementCount; ++e) c.elements[static_cast<std::size_t>(e)].selected = false;
    for (const std::string& name : *elements) c.elements[elementNumber(c, name)].selected = true;
  }
  if (groups) {
    // Entries apply in dict order, and a later one replaces the letter: {"a": ["g1"], "g1": "b"}
    // leaves g1 selected, in group b.
    for (const auto& [key, value] : *groups) {
      const std::string k = key.cast<std::string>();
      if (py::isinstance<py::str>(value)) {
        // {name: letter}: the element's group, whether or not it varies.
        c.elements[elementNumber(c, k)].group = groupLetter(value.cast<std::string>());
      } else {
        // {letter: [names]}: the members vary, correlated.
        const char letter = groupLetter(k);
        for (const std::string& name : value.cast<std::vector<std::string>>()) {
          Element& e = c.elements[elementNumber(c, name)];
          e.selected = true;
          e.group = letter;
        }
      }
    }
  }
  // Checked last because groups can select elements even after an empty name list.
  bool any = false;
  for (int e = 1; e <= c.elementCount; ++e) any = any || c.elements[static_cast<std::size_t>(e)].selected;
  if (!any) fail("ParameterError", "No element selected for sensitivity");
  return c;
}

void bindMeasure(py::module_& m) {
  // Run with the module's own dict as globals, so the class statement itself creates the attribute
  // that the next statement reads.
  py::exec(R"(
class NetlistWarning(UserWarning):
    """A netlist line that is read, but with text after its last field that
    looks like a unit or another value ("line 5: "pF" ignored: values take
    no units, ...")."""
)",
           m.attr("__dict__"));
  m.attr("NetlistWarning").attr("__module__") = "kolp";

  // Looks up the class by its attribute, so it must already be registered on the module.
  auto functions = classOf<PyFunctions>(m, "Functions");
  functions.def(
      "measure",
      [](const PyFunctions& p, std::optional<double> fsGiven, std::optional<std::pair<double, double>> band, std::optional<double> delay,
         const std::string& unit, bool hold, std::optional<int> node, const std::string& kind, int ip, int op,
         const std::string& network) {
        const double fs = samplingOf(p.f->data, fsGiven);
        const std::string u = lowerCase(unit);
        angleOf(0, fs, unit);
        Functions& f = *p.f;
        // Held until the lambda returns: the settings point into f.store, which must not change
        // while the GIL is released below.
        auto turn = takeTurn(f);
        const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, network);
        // The returned vector is dropped; the call must come before s.numerator is filled from the
        // store's current numerator.
        numeratorCoefficients(f, choice);
        MeasureSettings s;
        s.samplingFrequency = typed(fs);
        s.hertz = u == "hz";
        s.sampleAndHold = hold;
        s.phases = f.circuit().phaseCount;
        s.numerator = {f.store.currentNumerator, f.store.currentNumeratorDegree};
        s.denominator = &f.store.denominator;
        if (band) {
          s.bandLow = typed(band->first);
          s.bandHigh = typed(band->second);
        }
        if (delay) s.delayFrequency = typed(*delay);
        MeasureOutcome out;
        {
          // The inner block takes the GIL back before any Python object is built; out is declared
          // outside it to outlive the block.
          py::gil_scoped_release released;
          out = measureFunction(s);
        }
        // Drops the first two characters of the refusal, which must therefore be at least two
        // long.
        if (!out.refusal.empty()) fail("ParameterError", out.refusal.substr(2));
        const Measurements& r = out.values;
        auto d = [](Real x) { return static_cast<double>(x); };
        py::dict result;
        result["dc_gain"] = d(r.dcGain);
        result["peak_gain"] = d(r.peakGain);
        result["peak_frequency"] = d(r.peakFrequency);
        std::vector<double> cutoffs;
        for (Real x : r.halfPowerFrequencies) cutoffs.push_back(d(x));
        result["half_power_frequencies"] = toArray(cutoffs);
        const double nan = std::nan("");
        // Subtracts in Real and narrows afterwards: a band gain from -0.5 to 0.25 gives a ripple
        // of 0.75.
        result["ripple"] = r.rippleMeasured ? d(r.rippleMaximum - r.rippleMinimum) : nan;
        result["band_gain"] = r.rippleMeasured ? py::make_tuple(d(r.rippleMinimum), d(r.rippleMaximum))
                                               : py::make_tuple(nan, nan);
        result["group_delay"] = r.delayMeasured ? d(r.groupDelay) : nan;
        std::vector<double> f0, q;
        // The comma keeps both pushes in the loop body, so equal indexes in the two arrays belong
        // to the same pair.
        for (const PolePair& pair : r.polePairs) f0.push_back(d(pair.naturalFrequency)), q.push_back(d(pair.q));
        result["pole_f0"] = toArray(f0);
        result["pole_q"] = toArray(q);
        const std::string label = numeratorLabel(choice, false, f.circuit().nodeCount);
        result["log"] = measurementLines(r, label, s.hertz);
        return result;
      },
      py::kw_only(), py::arg("fs") = py::none(), py::arg("band") = py::none(), py::arg("delay") = py::none(),
      py::arg("unit") = "Hz", py::arg("hold") = true, KOLP_FUNCTION_ARGS,
      doc(R"(Measurements of a function over the base band, 0 to fs/2, as the script
command measure writes them: a dict of "dc_gain" and "peak_gain" (dB),
"peak_frequency", "half_power_frequencies" (where the gain is 3.0103 dB
below the peak, ascending), "ripple" (dB, max - min over band) with
"band_gain" (min, max), "group_delay" (s, at the frequency delay),
"pole_f0" and "pole_q" (one per complex pole pair, s = fs ln z, ascending
f0) and "log" (the lines the program writes). Frequencies are in unit;
nan where band or delay is not given. Extrema come from the exact
derivative of ln T, not from a grid.

    fs: the sampling frequency in Hz.
    band: (low, high) within 0..fs/2; delay: a frequency within it.
    hold: with the sample-and-hold factor, as frequency_response().)")
          .c_str());
}

}  // namespace kolp_python
