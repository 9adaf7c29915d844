// Reading netlists: kolp.read(), kolp.Mosfet and kolp.Circuit, whose
// analyze() makes the network functions.
#include "module.h"

namespace kolp_python {

Real typed(double x) {
  if (!std::isfinite(x)) return x;
  char text[64];
  const auto written = std::to_chars(text, text + sizeof text, x);
  Real value = x;
  std::from_chars(text, written.ptr, value);  // no locale, unlike strtold
  return value;
}

std::string lowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

namespace {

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
  switch (e.kind) {
    case ElementKind::Transconductor:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.controlPlus, e.controlMinus);
      break;
    case ElementKind::Amplifier:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.inputPlus, e.inputMinus);
      break;
    default: d["nodes"] = py::make_tuple(e.node1, e.node2);
  }
  d["source_slot"] = e.kind == ElementKind::VoltageSource || e.kind == ElementKind::Amplifier
                         ? py::object(py::int_(e.sourceSlot))
                         : py::object(py::none());
  d["value"] = static_cast<double>(e.value);
  return d;
}

}  // namespace

std::size_t elementNumber(const Circuit& circuit, const std::string& name) {
  const std::string wanted = lowerCase(name);
  for (int e = 1; e <= circuit.elementCount; ++e)
    if (lowerCase(circuit.elements[static_cast<std::size_t>(e)].name) == wanted) return static_cast<std::size_t>(e);
  fail("ParameterError", "No element " + name);
}

namespace {


PyCircuit readCircuit(const std::string& text, int phases, const std::optional<Mosfet>& mosfet,
                      const std::string& baseName) {
  if (phases < 1 || phases > maxPhases) fail("ParameterError", "Invalid number of phases");
  NetlistReading reading;
  {
    py::gil_scoped_release released;
    reading = readNetlistText(text, phases, mosfet.value_or(Mosfet{}).options());
  }
  if (reading.end == ReadingEnd::FatalError) fail("NetlistError", reading.fatalMessage);
  if (reading.end == ReadingEnd::InvalidNumber) fail("NetlistError", "Invalid numerical format");
  auto data = std::make_shared<CircuitData>();
  data->circuit = std::move(reading.circuit);
  data->circuit.netlistBaseName = baseName;
  data->listing = std::move(reading.lines);
  data->text = text;
  data->mosfet = mosfet.value_or(Mosfet{});
  warnNetlistNotes(data->listing);
  return PyCircuit{std::move(data)};
}

PyCircuit readFile(const std::string& path, int phases, const std::optional<Mosfet>& mosfet) {
  const std::string name = completeNetlistName(path);
  std::error_code error;
  std::string text;
  bool ok = std::filesystem::is_regular_file(name, error);
  if (ok) {
    std::ifstream file(name, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    ok = static_cast<bool>(file) || file.eof();
  }
  if (!ok) fail("FileError", "File " + name + " not found");
  return readCircuit(text, phases, mosfet, netlistBaseNameOf(name));
}


PyFunctions analyze(const PyCircuit& c, double radius, double dispersion, double minNonZero, int outputNode,
                    std::optional<int> complexity) {
  auto f = std::make_shared<Functions>();
  f->data = *c.data;
  f->inputs.radius = typed(radius);
  f->inputs.dispersion = typed(dispersion);
  f->inputs.minimumNonZero = typed(minNonZero);
  f->inputs.complexityEstimate = complexity.value_or(f->circuit().complexityOrder);
  f->inputs.sensitivityOutput = outputNode;
  if (!(radius > 0)) fail("ParameterError", "Invalid interpolation circle radius");
  if (!(dispersion > 0)) fail("ParameterError", "Invalid polynomial dispersion factor");
  if (outputNode < 1 || outputNode > f->circuit().slotCount) fail("ParameterError", "Invalid output node");
  if (f->inputs.complexityEstimate < 0) fail("ParameterError", "Invalid complexity order");
  AnalysisFailure failure = AnalysisFailure::None;
  bool interrupted = false;
  {
    py::gil_scoped_release released;
    switch (obtainNumeratorStorage(f->store, f->circuit().equationCount, f->circuit().phaseCount)) {
      case NumeratorStorageResult::Obtained: break;
      case NumeratorStorageResult::NoNormalMemory: failure = AnalysisFailure::NoMemory; break;
      case NumeratorStorageResult::NoAdjointMemory: failure = AnalysisFailure::NoMemory; break;
    }
    SignalPoll poll;
    std::string pending;
    ComputationIo io{[&](std::string_view line) { f->log.push_back(pending + std::string(line)); pending.clear(); },
                     [&](std::string_view text) {
                       // The count-down of the points: a chance to stop.
                       if (poll.interrupted()) throw Interrupted{};
                       pending += text;
                       std::size_t end;
                       while ((end = pending.find("\r\n")) != std::string::npos) {
                         f->log.push_back(pending.substr(0, end));
                         pending.erase(0, end + 2);
                       }
                     }};
    if (failure == AnalysisFailure::None) {
      try {
        failure = sampleNetwork(f->circuit(), f->inputs, f->store, f->system, io);
        if (failure == AnalysisFailure::None) interpolateAll(f->circuit(), f->inputs, f->store, io);
      } catch (const Interrupted&) {
        releaseSystem(f->system);
        interrupted = true;
      }
    }
    if (!pending.empty()) f->log.push_back(pending);
  }
  if (interrupted) throw py::error_already_set();
  if (failure != AnalysisFailure::None) fail("AnalysisError", failureMessage(failure));
  // The log's warnings (an inaccurate interpolation) as Python warnings.
  for (const std::string& line : f->log) {
    if (line.rfind("* ", 0) != 0) continue;
    if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), line.substr(2).c_str(), 1) != 0)
      throw py::error_already_set();
  }
  return PyFunctions{f};
}

}  // namespace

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
      .def_readwrite("proportional_capacitances", &Mosfet::proportionalCapacitances)
      .def_readwrite("cgs", &Mosfet::cgs)
      .def_readwrite("cgd", &Mosfet::cgd)
      .def_readwrite("proportional_gds", &Mosfet::proportionalGds)
      .def_readwrite("gds", &Mosfet::gds)
      .def("__repr__", [](const Mosfet& x) {
        return "kolp.Mosfet(proportional_capacitances=" + std::string(x.proportionalCapacitances ? "True" : "False") +
               ", cgs=" + std::to_string(x.cgs) + ", cgd=" + std::to_string(x.cgd) +
               ", proportional_gds=" + (x.proportionalGds ? "True" : "False") + ", gds=" + std::to_string(x.gds) + ")";
      });

  m.def("read", &readFile, py::arg("path"), py::arg("phases") = 2, py::arg("mosfet") = py::none(),
        R"(Reads a netlist file (".net" is added to a name without '.') read with the
number of clock phases (1 to 16). Raises FileError or NetlistError.)");
  m.def("read_text", [](const std::string& text, int phases, const std::optional<Mosfet>& mosfet) {
          return readCircuit(text, phases, mosfet, "");
        },
        py::arg("text"), py::arg("phases") = 2, py::arg("mosfet") = py::none(),
        "Reads a netlist given as text (LF or CR LF line ends); see read().");

  auto circuit = classOf<PyCircuit>(m, "Circuit");
  circuit.doc() = R"(A circuit read from a netlist. It never changes: with_values() makes a
new one, so a circuit may be shared between threads.)";
  circuit
      .def_property_readonly("nodes", [](const PyCircuit& c) { return c.circuit().nodeCount; }, "N, nodes 1..N.")
      .def_property_readonly("phases", [](const PyCircuit& c) { return c.circuit().phaseCount; })
      .def_property_readonly("variables", [](const PyCircuit& c) { return c.circuit().slotCount; },
                             "Nodes plus source slots: the highest valid output node.")
      .def_property_readonly("equations", [](const PyCircuit& c) { return c.circuit().equationCount; })
      .def_property_readonly("complexity_order", [](const PyCircuit& c) { return c.circuit().complexityOrder; })
      .def_property_readonly("name", [](const PyCircuit& c) { return c.circuit().netlistBaseName; })
      .def_property_readonly("listing", [](const PyCircuit& c) { return c.data->listing; },
                             "The circuit description the program writes while reading.")
      .def_property_readonly(
          "elements",
          [](const PyCircuit& c) {
            py::list list;
            for (int e = 1; e <= c.circuit().elementCount; ++e)
              list.append(elementDict(c.circuit().elements[static_cast<std::size_t>(e)]));
            return list;
          },
          "The stored elements in order: dicts of name, kind, nodes, source_slot and value.")
      .def(
          "with_values",
          [](const PyCircuit& c, const std::map<std::string, double>& values) {
            auto data = std::make_shared<CircuitData>(*c.data);
            for (const auto& [name, value] : values)
              data->circuit.elements[elementNumber(c.circuit(), name)].value = typed(value);
            return PyCircuit{std::move(data)};
          },
          py::arg("values"), R"(A copy with some element values replaced: {"Gm_M1": 1.02, ...}, names
case-insensitive. A resistor's value is its resistance.)")
      .def("analyze", &analyze, py::kw_only(), py::arg("radius") = 1.1, py::arg("dispersion") = 1e6,
           py::arg("min_nonzero") = 1e-10, py::arg("output_node") = 1, py::arg("complexity") = py::none(),
           R"(Computes the network functions by interpolation on a circle.

    radius: the interpolation circle radius (> 0).
    dispersion: coefficients more than this factor below the largest one of
        their polynomial become 0 (> 0).
    min_nonzero: the solver's threshold and the smallest leading coefficient.
    output_node: where the adjoint network is excited: sensitivities and
        deviations exist for this node only; also the default node of the
        evaluations.
    complexity: the estimated complexity order (default: the circuit's).
Raises AnalysisError ("System determinant too small", ...).)")
      .def("__repr__", [](const PyCircuit& c) {
        return "<kolp.Circuit " + c.circuit().netlistBaseName + ": " + std::to_string(c.circuit().nodeCount) +
               " nodes, " + std::to_string(c.circuit().phaseCount) + " phases, " +
               std::to_string(c.circuit().elementCount) + " elements>";
      });
}

}  // namespace kolp_python
