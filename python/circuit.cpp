// Reading netlists: kolp.read(), kolp.Mosfet and kolp.Circuit, whose
// analyze() makes the network functions.
#include "module.h"

#include <cerrno>

#include "engine/analysis/parallel.h"
#include "engine/files.h"

namespace kolp_python {

// Gives the Real that the shortest decimal text of x reads as. Where Real is wider than double,
// 1.1 becomes the Real nearest to 1.1 instead of carrying over the double's rounding error. NaN
// and infinities come back unchanged, for the caller's checks to refuse.
Real typed(double x) {
  if (!std::isfinite(x)) return x;
  // Ample room: the shortest text that gives a double back has at most 24 characters, as in
  // -1.7976931348623157e+308.
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, x);
  // Starts as x because from_chars leaves its target alone when it fails.
  Real value = x;
  std::from_chars(text, written.ptr, value);  // no locale, unlike strtold
  return value;
}

// Changes only A to Z, whatever the locale. Other bytes, such as those of UTF-8 letters, pass
// through and so compare exactly.
std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

namespace {

// These words are what Python sees under "kind". The switch has no default, so a compiler can warn
// when a new kind lacks a case; the last return serves values outside the enumeration.
const char* kindName(ElementKind kind) {
  switch (kind) {
    case ElementKind::Resistor: return "resistor";
    case ElementKind::CurrentSource: return "current source";
    case ElementKind::VoltageSource: return "voltage source";
    case ElementKind::Capacitor: return "capacitor";
    case ElementKind::Transconductor: return "transconductor";
    case ElementKind::Amplifier: return "amplifier";
  }
  return "element";
}

py::dict elementDict(const Element& e) {
  py::dict d;
  d["name"] = e.name;
  d["kind"] = kindName(e.kind);
  // The second pair of nodes is kept in different fields for each kind: the control pair for a
  // transconductor, the input pair for an amplifier. The other kinds have two nodes only.
  switch (e.kind) {
    case ElementKind::Transconductor:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.controlPlus, e.controlMinus);
      break;
    case ElementKind::Amplifier:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.inputPlus, e.inputMinus);
      break;
    default: d["nodes"] = py::make_tuple(e.node1, e.node2);
  }
  // Only voltage sources and amplifiers report a slot; the rest give None. Both arms are made
  // py::object because the conditional needs one common type.
  d["source_slot"] = e.kind == ElementKind::VoltageSource || e.kind == ElementKind::Amplifier
                         ? py::object(py::int_(e.sourceSlot))
                         : py::object(py::none());
  d["value"] = static_cast<double>(e.value);
  return d;
}

}  // namespace

// Searches in element order, ignoring the case of ASCII letters, so "gm_m1" finds "Gm_M1". The
// first match wins, and the number returned starts at 1, ready to index circuit.elements. An
// unknown name raises, so callers need no "not found" value.
std::size_t elementNumber(const Circuit& circuit, const std::string& name) {
  const std::string wanted = lowerCase(name);
  for (int e = 1; e <= circuit.elementCount; ++e)
    if (lowerCase(circuit.elements[static_cast<std::size_t>(e)].name) == wanted) return static_cast<std::size_t>(e);
  fail("ParameterError", "No element " + name);
}

namespace {


// The text of line `line` (from 1), without its line end.
std::string lineOf(const std::string& text, int line) {
  std::size_t start = 0;
  for (int k = 1; k < line && start != std::string::npos; ++k) {
    start = text.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  // A text with fewer lines than asked for gives an empty string.
  if (start == std::string::npos || start > text.size()) return "";
  // On a last line without '\n', find() gives npos; the count is then huge and substr() stops at
  // the end of the text.
  std::string out = text.substr(start, text.find('\n', start) - start);
  if (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

// The common path of read(), read_text() and unpickling. It checks the arguments, parses without
// the GIL, and either raises NetlistError or wraps the finished data, so a half-read circuit never
// reaches Python.
PyCircuit readCircuit(const std::string& text, int phases, const std::optional<Mosfet>& mosfet,
                      const std::string& baseName, std::optional<double> fs) {
  if (phases < 1 || phases > maxPhases) fail("ParameterError", "Invalid number of phases");
  // Only a given frequency is checked. A missing one is stored below as 0, which the fs property
  // shows as None.
  if (fs) checkSampling(*fs);
  if (text.size() > largestNetlist) fail("NetlistError", "The text is too large for a netlist");
  const MosfetOptions options = mosfet.value_or(Mosfet{}).options();
  // The factors multiply Gm: the products must stay values the analysis can take.
  const std::pair<Real, const char*> factors[] = {{options.cgsForUnitGm, "Invalid Cgs for Gm=1"},
                                                  {options.cgdForUnitGm, "Invalid Cgd for Gm=1"},
                                                  {options.gdsForUnitGm, "Invalid Gds for Gm=1"}};
  // The factors are tried in order, and the first unusable one raises the text paired with it.
  for (const auto& [factor, refusal] : factors)
    if (!elementValueUsable(factor)) fail("ParameterError", refusal);
  NetlistReading reading;
  {
    // Parsing works on C++ strings and structures alone, so other Python threads may run
    // meanwhile.
    py::gil_scoped_release released;
    reading = readNetlistText(text, phases, options);
  }
  if (reading.end != ReadingEnd::Complete) {
    FailureDetails details;
    details.hint = reading.hint;
    details.line = reading.errorLine;
    // A line number of 0 means that no line is to blame; the source line is then not quoted.
    if (details.line > 0) details.text = lineOf(text, details.line);
    // Only a fatal error brings its own message. Any other incomplete end is reported as a bad
    // number.
    fail("NetlistError", reading.end == ReadingEnd::FatalError ? reading.fatalMessage : "Invalid numerical format",
         std::move(details));
  }
  auto data = std::make_shared<CircuitData>();
  data->circuit = std::move(reading.circuit);
  data->circuit.netlistBaseName = baseName;
  data->listing = std::move(reading.lines);
  data->fs = fs.value_or(0);
  // The whole text is kept because pickling sends it and the receiver reads it again, with the
  // same phases and MOSFET parameters.
  data->text = text;
  data->mosfet = mosfet.value_or(Mosfet{});
  warnNetlistNotes(data->listing);
  return PyCircuit{std::move(data)};
}

// The file as the program reads it: a regular file, up to the program's bound.
PyCircuit readFile(const py::object& given, int phases, const std::optional<Mosfet>& mosfet,
                   std::optional<double> fs) {
  // fsencode() takes str, bytes or a path object and gives the bytes the file system uses, so
  // names that are not valid text still work.
  const py::object named = py::module_::import("os").attr("fsencode")(given);
  const std::string path = named.cast<std::string>();
  // System calls end a name at the first NUL, so without this check a different, shorter name
  // would be opened.
  if (path.find('\0') != std::string::npos) fail("ParameterError", "Invalid file name: it holds a NUL character");
  // Completed before the read, so that the messages and the exception's filename show the name
  // that was really tried.
  const std::string name = completeNetlistName(path);
  std::string text;
  bool truncated = false;
  // Cleared first so that an older error is not taken for this one, and saved right after the read
  // because later library calls may overwrite it.
  errno = 0;
  const FileRead outcome = readRegularFile(name, largestNetlist, text, truncated);
  const int openError = errno;
  FailureDetails details;
  details.filename = name;
  std::error_code error;
  switch (outcome) {
    case FileRead::Read:
      // A file cut off at the bound is not parsed, since its beginning could pass for a shorter,
      // valid netlist. fail() does not return, so no case runs into the next.
      if (!truncated) return readCircuit(text, phases, mosfet, netlistBaseNameOf(name), fs);
      details.errorNumber = EFBIG;
      fail("FileError", "File " + name + " cannot be read: it is too large for a netlist", std::move(details));
    case FileRead::NotFound:
      details.errorNumber = ENOENT;
      fail("FileError", "File " + name + " not found", std::move(details));
    case FileRead::NotRegular:
      // This form of is_directory() reports trouble through error instead of throwing. Whatever is
      // neither a regular file nor a directory gives ENODEV.
      details.errorNumber = std::filesystem::is_directory(name, error) ? EISDIR : ENODEV;
      fail("FileError", "File " + name + " not found", std::move(details));
    case FileRead::Failed:
      break;
  }
  // Only FileRead::Failed arrives here. EIO stands in when the read left no errno, so the
  // exception always has a nonzero number.
  details.errorNumber = openError != 0 ? openError : EIO;
  fail("FileError", "File " + name + " cannot be read", std::move(details));
}

// Copies the circuit into a new Functions object, checks the settings, then samples the network
// and interpolates with the GIL released. Problems found in that part are only noted, and raised
// once the GIL is held again.
PyFunctions analyze(const PyCircuit& c, double radius, double dispersion, double minNonZero, int outputNode,
                    std::optional<int> complexity, int threads) {
  auto f = std::make_shared<Functions>();
  // A full copy, so the functions do not depend on the circuit object they came from. It has to
  // come before the lines below that read f->circuit().
  f->data = *c.data;
  f->inputs.radius = typed(radius);
  f->inputs.dispersion = typed(dispersion);
  f->inputs.minimumNonZero = typed(minNonZero);
  f->inputs.complexityEstimate = complexity.value_or(f->circuit().complexityOrder);
  f->inputs.sensitivityOutput = outputNode;
  // The program's ranges: the radius is raised to powers up to 31, which
  // stay within the double that stores the samples for 1E-4..1E+4.
  if (!(radius >= 1e-4 && radius <= 1e4)) fail("ParameterError", "Invalid interpolation circle radius");
  // Below 1 every coefficient, the largest too, would be cut to zero.
  if (!(dispersion >= 1 && std::isfinite(dispersion))) fail("ParameterError", "Invalid polynomial dispersion factor");
  // Zero is allowed here, while NaN fails the comparison and infinity the second test.
  if (!(minNonZero >= 0 && std::isfinite(minNonZero))) fail("ParameterError", "Invalid minimum non zero value");
  if (outputNode < 1 || outputNode > f->circuit().slotCount) fail("ParameterError", "Invalid output node");
  if (f->inputs.complexityEstimate < 0) fail("ParameterError", "Invalid complexity order");
  if (threads < 0) fail("ParameterError", "Invalid thread count: give 0 (one per core, at most 8) or more");
  // 0 leaves the count to the machine, and a larger request is cut to 64, so 100 gives 64.
  f->inputs.threads = threads == 0 ? analysisThreadsOfMachine() : std::min(threads, 64);
  // These two carry the outcome out of the block below, where no Python exception may be raised.
  AnalysisFailure failure = AnalysisFailure::None;
  bool interrupted = false;
  {
    py::gil_scoped_release released;
    // Storage comes first because sampling writes into it. If either part cannot be had, the noted
    // failure skips the computation.
    switch (obtainNumeratorStorage(f->store, f->circuit().equationCount, f->circuit().phaseCount)) {
      case NumeratorStorageResult::Obtained: break;
      case NumeratorStorageResult::NoNormalMemory: failure = AnalysisFailure::NoMemory; break;
      case NumeratorStorageResult::NoAdjointMemory: failure = AnalysisFailure::NoMemory; break;
    }
    SignalPoll poll;
    // Holds the start of a log line whose end has not arrived yet; both callbacks add to it.
    std::string pending;
    ComputationIo io{[&](std::string_view line) { f->log.push_back(pending + std::string(line)); pending.clear(); },
                     [&](std::string_view text) {
                       // The count-down of the points: a chance to stop.
                       if (poll.interrupted()) throw Interrupted{};
                       pending += text;
                       std::size_t end;
                       // Text comes in pieces, and only what ends in "\r\n" is a finished line.
                       // "abc" followed by "\r\nde" logs "abc" and leaves "de" pending. Searching
                       // the joined text also finds a line end that was split between two pieces.
                       while ((end = pending.find("\r\n")) != std::string::npos) {
                         f->log.push_back(pending.substr(0, end));
                         pending.erase(0, end + 2);
                       }
                     }};
    if (failure == AnalysisFailure::None) {
      try {
        // Interpolation works on the samples in f->store, so it runs only after sampling has
        // succeeded.
        failure = sampleNetwork(f->circuit(), f->inputs, f->store, f->system, io);
        if (failure == AnalysisFailure::None) interpolateAll(f->circuit(), f->inputs, f->store, io);
        // A script may keep many analyses: none keeps threads waiting.
        f->store.workers.reset();
      } catch (const Interrupted&) {
        // The exception jumps past the reset above, so the threads are ended here too and the
        // half-used system is released.
        f->store.workers.reset();
        releaseSystem(f->system);
        interrupted = true;
      }
    }
    // Keeps a last line that came without a line end.
    if (!pending.empty()) f->log.push_back(pending);
  }
  // The GIL is held again, and the Python error behind the interrupt is still pending; this throws
  // it on to the caller.
  if (interrupted) throw py::error_already_set();
  if (failure == AnalysisFailure::DeterminantTooSmall) {
    FailureDetails details;
    details.hint = determinantHint(f->circuit(), f->system);
    details.equation = f->system.failedColumn;
    // The first phase, and in it the node, whose unknown the equation is.
    const Circuit& circuit = f->circuit();
    // Both loops stop as soon as details.node is set, so it must begin at 0. If the failed column
    // is 5 and ColumnMap[2][3] is the first entry equal to 5, the result is node 3, phase 2. An
    // unknown that belongs to no node leaves both fields as they were, since only nodes are
    // searched, not source slots.
    for (int q = 1; q <= circuit.phaseCount && details.node == 0; ++q) {
      for (int s = 1; s <= circuit.nodeCount && details.node == 0; ++s) {
        if (circuit.ColumnMap[static_cast<std::size_t>(q)][static_cast<std::size_t>(s)] == details.equation) {
          details.node = s;
          details.phase = q;
        }
      }
    }
    fail("AnalysisError", failureMessage(failure), std::move(details));
  }
  if (failure != AnalysisFailure::None) fail("AnalysisError", failureMessage(failure));
  // The log's warnings (an inaccurate interpolation) as Python warnings.
  for (const std::string& line : f->log) {
    // The mark "* " at the start of a log line is what makes it a warning; it is cut off before
    // the text is shown.
    if (line.rfind("* ", 0) != 0) continue;
    // Nonzero means that the user's warning filters turned the warning into an exception, which is
    // now pending. Throwing it gives up the finished functions, as Python expects of such a
    // filter.
    if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), line.substr(2).c_str(), 1) != 0)
      throw py::error_already_set();
  }
  return PyFunctions{f};
}

}  // namespace

// Registers Mosfet, the two readers and Circuit. The py::arg names are matched to the C++
// parameters by position, so a parameter added to readFile() or analyze() needs its name at the
// same place here.
void bindCircuit(py::module_& m) {
  auto mosfet = classOf<Mosfet>(m, "Mosfet");
  mosfet.doc() = R"(The MOSFET parameters that shape the expansion of an M line.

    proportional_capacitances: False gives Cgs = 1 and no Cgd ("1,0");
        True gives Cgs = cgs * Gm and Cgd = cgd * Gm.
    proportional_gds: False takes Gds as read; True gives Gds = gds * Gm.)";
  mosfet
      .def(py::init([](bool pc, double cgs, double cgd, bool pg, double gds) { return Mosfet{pc, cgs, cgd, pg, gds}; }),
           py::kw_only(), py::arg("proportional_capacitances") = false, py::arg("cgs") = 1.0, py::arg("cgd") = 0.01,
           py::arg("proportional_gds") = false, py::arg("gds") = 0.01)
      .def_readwrite("proportional_capacitances", &Mosfet::proportionalCapacitances, "Cgs and Cgd proportional to Gm.")
      .def_readwrite("cgs", &Mosfet::cgs, "Cgs for Gm = 1 (when proportional).")
      .def_readwrite("cgd", &Mosfet::cgd, "Cgd for Gm = 1 (when proportional).")
      .def_readwrite("proportional_gds", &Mosfet::proportionalGds, "Gds proportional to Gm.")
      .def_readwrite("gds", &Mosfet::gds, "Gds for Gm = 1 (when proportional).")
      .def("__repr__", [](const Mosfet& x) {
        // Writes the flags as True and False so that the text looks like a Python constructor
        // call.
        return "kolp.Mosfet(proportional_capacitances=" + std::string(x.proportionalCapacitances ? "True" : "False") +
               ", cgs=" + std::to_string(x.cgs) + ", cgd=" + std::to_string(x.cgd) +
               ", proportional_gds=" + (x.proportionalGds ? "True" : "False") + ", gds=" + std::to_string(x.gds) + ")";
      });

  // None arrives as an empty optional, which readCircuit() replaces with a default Mosfet.
  m.def("read", &readFile, py::arg("path"), py::arg("phases") = 2, py::arg("mosfet") = py::none(), py::kw_only(),
        py::arg("fs") = py::none(),
        R"(Reads a netlist file (".net" is added to a name without '.') with the
number of clock phases (1 to 16).

    path: a str or os.PathLike; a regular file of at most 16 MiB.
    mosfet: the parameters that expand M lines (default: kolp.Mosfet()).
    fs: the sampling frequency in Hz that the circuit carries: every
        evaluation that takes fs uses it when given none.
Raises FileError (errno and filename set) or NetlistError (with the line,
its text and the program's hint).)");
  m.def("read_text",
        [](const std::string& text, int phases, const std::optional<Mosfet>& mosfet, std::optional<double> fs) {
          // There is no file, so the base name is empty.
          return readCircuit(text, phases, mosfet, "", fs);
        },
        py::arg("text"), py::arg("phases") = 2, py::arg("mosfet") = py::none(), py::kw_only(),
        py::arg("fs") = py::none(), "Reads a netlist given as text (LF or CR LF line ends); see read().");

  auto circuit = classOf<PyCircuit>(m, "Circuit");
  circuit.doc() = R"(A circuit read from a netlist. It never changes: with_values() makes a
new one, so a circuit may be shared between threads.)";
  circuit
      .def_property_readonly("nodes", [](const PyCircuit& c) { return c.circuit().nodeCount; }, "N, nodes 1..N.")
      .def_property_readonly("phases", [](const PyCircuit& c) { return c.circuit().phaseCount; },
                             "P, the clock phases the netlist was read with.")
      .def_property_readonly("variables", [](const PyCircuit& c) { return c.circuit().slotCount; },
                             "Nodes plus source slots: the highest valid output node.")
      .def_property_readonly("equations", [](const PyCircuit& c) { return c.circuit().equationCount; },
                             "Equations in the resulting system (all phases).")
      .def_property_readonly("complexity_order", [](const PyCircuit& c) { return c.circuit().complexityOrder; },
                             "The estimated complexity order analyze() takes by default.")
      .def_property_readonly("name", [](const PyCircuit& c) { return c.circuit().netlistBaseName; },
                             "The netlist's file name up to its first '.' (\"\" for read_text()).")
      .def_property_readonly(
          "fs", [](const PyCircuit& c) { return c.data->fs > 0 ? std::optional<double>(c.data->fs) : std::nullopt; },
          "The sampling frequency in Hz given to read(), or None.")
      .def_property_readonly("listing", [](const PyCircuit& c) { return c.data->listing; },
                             "The circuit description the program writes while reading.")
      .def_property_readonly(
          "elements",
          [](const PyCircuit& c) {
            // Built afresh at each access. A script that changes the list or its dicts does not
            // change the circuit.
            py::list list;
            for (int e = 1; e <= c.circuit().elementCount; ++e)
              list.append(elementDict(c.circuit().elements[static_cast<std::size_t>(e)]));
            return list;
          },
          "The stored elements in order: dicts of name, kind, nodes, source_slot and value.")
      .def(
          "with_values",
          [](const PyCircuit& c, const std::map<std::string, double>& values) {
            // All changes go to a private copy, which reaches Python only when every value has
            // passed. A refusal halfway drops the copy and leaves the original as it was.
            auto data = std::make_shared<CircuitData>(*c.data);
            for (const auto& [name, value] : values) {
              // The number is looked up in the original and used in the copy, which has the same
              // elements in the same order. Keys that differ only in case name one element: "R1"
              // sorts before "r1", so the value under "r1" stays.
              Element& e = data->circuit.elements[elementNumber(c.circuit(), name)];
              // The reader's checks, with its messages.
              const Real v = typed(value);
              if (!elementValueUsable(v))
                fail("ParameterError", e.name + ": " + std::string(valueOutOfRange));
              // Zero is a usable value for other elements, so a resistor needs this test of its
              // own.
              if (e.kind == ElementKind::Resistor && v == 0)
                fail("ParameterError", e.name + ": Zero resistance (a short circuit: merge the nodes or give a value)");
              e.value = v;
            }
            return PyCircuit{std::move(data)};
          },
          py::arg("values"), R"(A copy with some element values replaced: {"Gm_M1": 1.02, ...}, names
case-insensitive. A resistor's value is its resistance. The reader's checks
apply: a value 0 or of magnitude 1E-60 to 1E+60, a resistance not 0
(ParameterError with the reader's message). The copy keeps fs.)")
      .def("analyze", &analyze, py::kw_only(), py::arg("radius") = 1.1, py::arg("dispersion") = 1e6,
           py::arg("min_nonzero") = 1e-10, py::arg("output_node") = 1, py::arg("complexity") = py::none(),
           py::arg("threads") = 0,
           R"(Computes the network functions by interpolation on a circle.

    radius: the interpolation circle radius (> 0).
    dispersion: coefficients more than this factor below the largest one of
        their polynomial become 0 (at least 1).
    min_nonzero: the solver's threshold and the smallest leading coefficient.
    output_node: where the adjoint network is excited: sensitivities and
        deviations exist for this node only; also the default node of the
        evaluations.
    complexity: the estimated complexity order (default: the circuit's).
    threads: threads of the analysis, 0 for one per core (at most 8); any
        count gives the same results.
Raises AnalysisError ("System determinant too small", ...).)")
      .def("__repr__", [](const PyCircuit& c) {
        return "<kolp.Circuit " + c.circuit().netlistBaseName + ": " + std::to_string(c.circuit().nodeCount) +
               " nodes, " + std::to_string(c.circuit().phaseCount) + " phases, " +
               std::to_string(c.circuit().elementCount) + " elements>";
      });
}

}  // namespace kolp_python
