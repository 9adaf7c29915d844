// Batches and distribution: Circuit.monte_carlo(), a whole Monte Carlo run
// on the engine's thread pool with the GIL released once; and pickling of
// circuits and functions (by netlist text, settings and values), so that
// they travel to the worker processes of a cluster.
#include "module.h"

#include "engine/batch/monte_carlo.h"

namespace kolp_python {

namespace {

// Turns the Python arguments that pick a network function into a NumeratorChoice. A given node
// wins over outputNode, and kind and network match in any letter case, so "Global" is taken as
// "global". fail() raises and does not come back, so a choice that is returned has passed every
// check here.
NumeratorChoice circuitChoice(const Circuit& c, std::optional<int> node, int outputNode, const std::string& kind,
                              int inputPhase, int outputPhase, const std::string& network) {
  NumeratorChoice choice;
  choice.outputNode = node.value_or(outputNode);
  if (choice.outputNode < 1 || choice.outputNode > c.slotCount) fail("ParameterError", "Invalid output node");
  const std::string k = lowerCase(kind), n = lowerCase(network);
  if (k != "global" && k != "partial") fail("ParameterError", "Invalid numerator type " + kind);
  if (n != "normal" && n != "adjoint") fail("ParameterError", "Invalid network " + network);
  choice.partial = k == "partial";
  choice.adjoint = n == "adjoint";
  // Only a partial numerator has its phases checked. For a global one the two numbers are copied
  // as they come. With phaseCount 2 a partial numerator takes phases 1 and 2, and 0 or 3 is
  // refused.
  if (choice.partial && (inputPhase < 1 || inputPhase > c.phaseCount || outputPhase < 1 || outputPhase > c.phaseCount))
    fail("ParameterError", "Invalid phase");
  choice.inputPhase = inputPhase;
  choice.outputPhase = outputPhase;
  return choice;
}

// Works in three stages: check the arguments and fill the settings with the GIL held, run the
// engine without it, then copy the plain C++ results into numpy arrays with the GIL held again.
// Anything that can raise a Python error therefore belongs before or after the run, not inside it.
py::dict monteCarlo(const PyCircuit& pc, int samples, double sigma, std::uint64_t seed,
                    const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
                    std::optional<double> fsGiven, int threads, std::optional<std::vector<std::string>> elements, std::int64_t start,
                    const std::string& unit, bool hold, double radius, double dispersion, double minNonZero,
                    int outputNode, std::optional<int> complexity, std::optional<int> node, const std::string& kind,
                    int ip, int op, const std::string& network) {
  const Circuit& c = pc.circuit();
  if (samples < 0) fail("ParameterError", "Invalid number of samples");
  if (threads < 0) fail("ParameterError", "Invalid number of threads");
  if (start < 0) fail("ParameterError", "Invalid first sample");
  // The comparison is negated so that NaN, which compares false with everything, is refused too.
  // Sigma 0 is allowed and makes every factor 1 + 0 * g equal to 1.
  if (!(sigma >= 0) || !std::isfinite(sigma)) fail("ParameterError", "Invalid sigma");
  const double fs = samplingOf(*pc.data, fsGiven);
  if (!(radius > 0)) fail("ParameterError", "Invalid interpolation circle radius");
  if (!(dispersion > 0)) fail("ParameterError", "Invalid polynomial dispersion factor");
  if (outputNode < 1 || outputNode > c.slotCount) fail("ParameterError", "Invalid output node");
  MonteCarloSettings s;
  // The settings keep a pointer, not a copy. That holds because c lives until this function
  // returns, after the run has ended.
  s.circuit = &c;
  s.inputs.radius = typed(radius);
  s.inputs.dispersion = typed(dispersion);
  s.inputs.minimumNonZero = typed(minNonZero);
  s.inputs.complexityEstimate = complexity.value_or(c.complexityOrder);
  // The analysis is excited at outputNode even when node names another one; node only changes
  // which output the choice below evaluates.
  s.inputs.sensitivityOutput = outputNode;
  if (s.inputs.complexityEstimate < 0) fail("ParameterError", "Invalid complexity order");
  s.choice = circuitChoice(c, node, outputNode, kind, ip, op, network);
  py::list names;
  if (elements) {
    // Names are looked up in any letter case, and an unknown one raises. The order given is kept,
    // and a name listed twice is pushed twice.
    for (const std::string& name : *elements) s.varied.push_back(static_cast<int>(elementNumber(c, name)));
  } else {
    // Element numbers start at 1, so the loop includes elementCount itself.
    for (int e = 1; e <= c.elementCount; ++e)
      if (c.elements[static_cast<std::size_t>(e)].selected) s.varied.push_back(e);
  }
  // Reached both when no element is marked as selected and when the caller passes an empty list.
  if (s.varied.empty()) fail("ParameterError", "No element selected for sensitivity");
  // The names come from the circuit, so the result shows the netlist's spelling rather than the
  // caller's.
  for (int e : s.varied) names.append(c.elements[static_cast<std::size_t>(e)].name);
  s.sigma = typed(sigma);
  s.seed = seed;
  s.first = start;
  s.samples = samples;
  s.sampleAndHold = hold;
  // The result is dropped. Unlike the loop below, this call happens even when freqs is empty, so
  // fs and unit pass through angleOf() in every run.
  angleOf(0, fs, unit);
  for (double f : doublesOf(freqs)) s.angles.push_back(angleOf(typed(f), fs, unit));
  s.threads = threads;
  // Declared outside the released block because the lambda refers to it during the run and seen()
  // is asked afterwards.
  SignalPoll poll;
  s.stopWanted = [&] { return poll.interrupted(); };
  MonteCarloResult r;
  {
    // The GIL is free only inside this block, so nothing in it may touch a Python object. The
    // closing brace takes it back before the arrays are made.
    py::gil_scoped_release released;
    r = runMonteCarlo(s);
  }
  // error_already_set picks up the Python error that is pending, so this comes before any other
  // Python call. The results of an interrupted run are dropped.
  if (poll.seen()) throw py::error_already_set();

  const auto n = static_cast<py::ssize_t>(r.samples), m = static_cast<py::ssize_t>(r.frequencies);
  py::array_t<double> values({n, static_cast<py::ssize_t>(r.varied)});
  // One straight copy is enough because both sides are row by row: with 3 varying elements, the
  // second element of row 2 is at 2 * 3 + 1 = 7.
  std::copy(r.values.begin(), r.values.end(), values.mutable_data());
  py::array_t<std::complex<double>> response({n, m});
  auto* out = response.mutable_data();
  // The engine stores real and imaginary parts in turn. With 4 frequencies, row 1 and frequency 2
  // give i = 6, which reads doubles 12 and 13.
  for (std::size_t i = 0; i < static_cast<std::size_t>(n * m); ++i) out[i] = {r.response[2 * i], r.response[2 * i + 1]};
  py::array_t<bool> failed(n), inaccurate(n);
  py::list messages;
  for (py::ssize_t i = 0; i < n; ++i) {
    const SampleOutcome o = r.outcomes[static_cast<std::size_t>(i)];
    // An unusable value counts as failed, with a fixed text as its message. An inaccurate sample
    // is not failed: it sets only its own flag and its message stays None.
    failed.mutable_at(i) = o == SampleOutcome::Failed || o == SampleOutcome::ValueUnusable;
    inaccurate.mutable_at(i) = o == SampleOutcome::Inaccurate;
    if (o == SampleOutcome::Failed)
      messages.append(failureMessage(r.failures[static_cast<std::size_t>(i)]));
    else if (o == SampleOutcome::ValueUnusable)
      messages.append(std::string(valueOutOfRange));
    else
      messages.append(py::none());
  }
  py::dict result;
  result["elements"] = names;
  result["values"] = values;
  result["response"] = response;
  result["failed"] = failed;
  result["inaccurate"] = inaccurate;
  result["messages"] = messages;
  result["error"] = toArray(r.errors);
  // Row i is sample start + i, so a part begun at 100 has sample 105 in row 5. The caller needs
  // this number to put parts back in order.
  result["first"] = start;
  return result;
}

// A circuit's state: its netlist text, phases, MOSFET parameters and name,
// the value of every element (as read, unless with_values changed it) and
// the sampling frequency read() was given (0 for none).
py::tuple circuitState(const PyCircuit& c) {
  py::list values;
  for (int e = 1; e <= c.circuit().elementCount; ++e)
    values.append(static_cast<double>(c.circuit().elements[static_cast<std::size_t>(e)].value));
  const Mosfet& x = c.data->mosfet;
  // circuitFromState() reads these seven entries by position and expects the leading 1, so the two
  // functions must change together.
  return py::make_tuple(1, c.data->text, c.circuit().phaseCount,
                        py::make_tuple(x.proportionalCapacitances, x.cgs, x.cgd, x.proportionalGds, x.gds),
                        c.circuit().netlistBaseName, values, c.data->fs);
}

// Rebuilds a circuit by reading its netlist text again, then lays the saved name, sampling
// frequency and element values over the result.
PyCircuit circuitFromState(const py::tuple& state) {
  if (state.size() != 7 || state[0].cast<int>() != 1) fail("ParameterError", "Not a pickled kolp.Circuit");
  const py::tuple mos = state[3].cast<py::tuple>();
  const Mosfet mosfet{mos[0].cast<bool>(), mos[1].cast<double>(), mos[2].cast<double>(), mos[3].cast<bool>(),
                      mos[4].cast<double>()};
  // Goes through the Python function, so the text meets the same checks as any other netlist.
  // read_text() leaves the name empty and gets no fs here, which is why both are set from the
  // state below.
  py::object circuit =
      py::module_::import("kolp").attr("read_text")(state[1], py::arg("phases") = state[2], py::arg("mosfet") = mosfet);
  PyCircuit read = circuit.cast<PyCircuit>();
  // Edits a copy, since the data behind a PyCircuit may be shared and is not changed once made.
  auto data = std::make_shared<CircuitData>(*read.data);
  data->circuit.netlistBaseName = state[4].cast<std::string>();
  data->fs = state[6].cast<double>();
  const std::vector<double> values = state[5].cast<std::vector<double>>();
  if (static_cast<int>(values.size()) != data->circuit.elementCount) fail("ParameterError", "Not a pickled kolp.Circuit");
  // The saved list starts at 0 and the elements at 1: values[0] belongs to element 1. The count
  // check above keeps the index within both.
  for (std::size_t e = 1; e <= values.size(); ++e) {
    Real& value = data->circuit.elements[e].value;
    // A value as read stays the Real read; a changed one is its double.
    if (static_cast<double>(value) != values[e - 1]) value = typed(values[e - 1]);
  }
  return PyCircuit{std::move(data)};
}

}  // namespace

// Adds the batch method and pickling to the same Python names, "Circuit" and "Functions", that the
// other bindings use.
void bindBatch(py::module_& m) {
  auto circuit = classOf<PyCircuit>(m, "Circuit");
  // Argument names are matched to monteCarlo()'s parameters by position, so both lists must keep
  // one order. KOLP_FUNCTION_ARGS stands for the last five, from node to network.
  circuit.def(
      "monte_carlo", &monteCarlo, py::arg("n"), py::kw_only(), py::arg("sigma"), py::arg("seed") = 0,
      py::arg("freqs"), py::arg("fs") = py::none(), py::arg("threads") = 0, py::arg("elements") = py::none(),
      py::arg("start") = 0, py::arg("unit") = "Hz", py::arg("hold") = true, py::arg("radius") = 1.1,
      py::arg("dispersion") = 1e6, py::arg("min_nonzero") = 1e-10, py::arg("output_node") = 1,
      py::arg("complexity") = py::none(), KOLP_FUNCTION_ARGS,
      doc(R"(A Monte Carlo run of n samples on a pool of threads inside the engine
(the GIL is released once for the whole run). Sample i takes each varying
element's value times (1 + sigma * g), g a standard normal deviate drawn
from (seed, start + i) alone, analyses the circuit (radius, dispersion,
min_nonzero, output_node and complexity as for analyze()) and computes the
response T of the chosen function at freqs, as frequency_response() does.
The results depend on seed and the sample numbers only, never on threads
(0: one per core), so a run split into parts by start gives the same rows.

    elements: the names that vary (default: every transconductor).
    fs: the sampling frequency in Hz (default: the circuit's); unit: of freqs ("Hz" or "rad/s").
Returns a dict: "elements" (names), "values" (n x elements), "response"
(n x freqs, complex; nan where an analysis failed), "failed" and
"inaccurate" (per sample: the accuracy check failed, or a value's
estimated error is beyond 1e-6), "error" (the largest estimated relative
error of each sample's values), "messages" (the failure's text or None)
and "first" (start).)")
          .c_str());
  circuit.def(py::pickle([](const PyCircuit& c) { return circuitState(c); },
                         [](const py::tuple& state) { return circuitFromState(state); }));

  auto functions = classOf<PyFunctions>(m, "Functions");
  functions.def(py::pickle(
      [](const PyFunctions& p) {
        const AnalysisInputs& in = p.f->inputs;
        // Wraps a copy of the functions' own data as a circuit, so that circuitState() serves both
        // classes.
        PyCircuit c{std::make_shared<CircuitData>(p.f->data)};
        // Only the circuit and the settings are saved, not the computed coefficients. The thread
        // count is left out as well, so the receiving machine uses its own default.
        return py::make_tuple(1, circuitState(c), static_cast<double>(in.radius), static_cast<double>(in.dispersion),
                              static_cast<double>(in.minimumNonZero), in.sensitivityOutput, in.complexityEstimate);
      },
      [](const py::tuple& state) {
        if (state.size() != 7 || state[0].cast<int>() != 1) fail("ParameterError", "Not a pickled kolp.Functions");
        py::object circuit = py::cast(circuitFromState(state[1].cast<py::tuple>()));
        // The analysis again: the same circuit and settings give the same bits.
        return circuit.attr("analyze")(py::arg("radius") = state[2], py::arg("dispersion") = state[3],
                                       py::arg("min_nonzero") = state[4], py::arg("output_node") = state[5],
                                       py::arg("complexity") = state[6])
            .cast<PyFunctions>();
      }));
}

}  // namespace kolp_python
