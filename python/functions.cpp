// kolp.Functions: the polynomials of one analysis and the choice of one
// function among them.
#include "module.h"

namespace kolp_python {

std::unique_lock<std::mutex> takeTurn(Functions& f) {
  py::gil_scoped_release released;
  return std::unique_lock<std::mutex>(f.busy);
}

NumeratorChoice makeChoice(const Functions& f, std::optional<int> node, const std::string& kind, int inputPhase,
                           int outputPhase, const std::string& network) {
  NumeratorChoice choice;
  choice.outputNode = node.value_or(f.inputs.sensitivityOutput);
  if (choice.outputNode < 1 || choice.outputNode > f.circuit().slotCount) fail("ParameterError", "Invalid output node");
  const std::string k = lowerCase(kind), n = lowerCase(network);
  if (k != "global" && k != "partial") fail("ParameterError", "Invalid numerator type " + kind);
  if (n != "normal" && n != "adjoint") fail("ParameterError", "Invalid network " + network);
  choice.partial = k == "partial";
  choice.adjoint = n == "adjoint";
  if (choice.partial) {
    const int P = f.circuit().phaseCount;
    if (inputPhase < 1 || inputPhase > P || outputPhase < 1 || outputPhase > P) fail("ParameterError", "Invalid phase");
  }
  choice.inputPhase = inputPhase;
  choice.outputPhase = outputPhase;
  return choice;
}

Real angleOf(Real f, double fs, const std::string& unit) {
  const std::string u = lowerCase(unit);
  if (u != "hz" && u != "rad/s") fail("ParameterError", "Invalid frequency unit " + unit);
  Real theta = f / typed(fs);
  if (u == "hz") theta *= twoPi;
  return theta;
}

void checkSampling(double fs) {
  if (fs == 0 || !std::isfinite(fs)) fail("ParameterError", "Invalid sampling frequency");
}

PointValue responseAt(Functions& f, const ResponseFunction& function, Real theta, bool hold) {
  const ResponsePointValue r = responseAt(function, theta, hold, theta / f.circuit().phaseCount);
  return {r.T, r.N, r.D, EvaluationPoint{r.z, r.w}, r.error, r.direct ? &f.direct : nullptr};
}

ResponseFunction functionOf(Functions& f) { return currentFunction(f.circuit(), f.store, &f.direct); }

void warnInaccurate(const std::vector<Real>& errors, const std::vector<Real>& gains) {
  Real peak = -std::numeric_limits<Real>::infinity();
  for (Real g : gains) peak = std::fmax(peak, g);
  Real worst = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const Real e = flaggedError(errors[i], gains[i], peak);
    if (!(e > 0)) continue;
    worst = std::fmax(worst, e);
    ++count;
  }
  if (count == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.0E", static_cast<double>(std::fmin(worst, 1e99L)));
  const std::string message = std::string("Response inaccurate: relative error ") + text + " at " +
                              std::to_string(count) + " of " + std::to_string(errors.size()) + " points";
  if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), message.c_str(), 1) != 0) throw py::error_already_set();
}

std::vector<double> doublesOf(const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
  return std::vector<double>(values.data(), values.data() + values.size());
}

py::array_t<double> toArray(const std::vector<double>& values) {
  py::array_t<double> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

py::array_t<std::complex<double>> toComplexArray(const std::vector<std::complex<double>>& values) {
  py::array_t<std::complex<double>> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

std::vector<double> numeratorCoefficients(Functions& f, const NumeratorChoice& choice) {
  assembleCurrentNumerator(f.circuit(), choice, f.inputs.minimumNonZero, f.store);
  return {f.store.currentNumerator.begin(), f.store.currentNumerator.begin() + f.store.currentNumeratorDegree + 1};
}

Circuit selectionOf(const Functions& f, const std::optional<std::vector<std::string>>& elements,
                    const std::optional<std::map<std::string, std::string>>& groups) {
  Circuit c = f.circuit();
  if (elements) {
    for (int e = 1; e <= c.elementCount; ++e) c.elements[static_cast<std::size_t>(e)].selected = false;
    for (const std::string& name : *elements) c.elements[elementNumber(c, name)].selected = true;
  }
  if (groups) {
    for (const auto& [name, letter] : *groups) {
      if (letter.size() != 1 || !(letter[0] == '*' || (letter[0] >= 'a' && letter[0] <= 'z')))
        fail("ParameterError", "Invalid group " + letter);
      c.elements[elementNumber(c, name)].group = letter[0];
    }
  }
  return c;
}

void requireDeviations(const Functions& f, const NumeratorChoice& choice) {
  if (choice.adjoint || choice.outputNode != f.inputs.sensitivityOutput)
    fail("ParameterError", "Deviations not available for the current output node");
}

namespace {

const char* const functionArgsDoc = R"(

    node: the output node (a slot number; default: the analysis's output_node).
    kind: "global" (the sum over every input and output phase) or "partial"
        (the input of input_phase only, seen in output_phase only).
    network: "normal" or "adjoint".)";


}  // namespace

std::string doc(const std::string& text) { return text + functionArgsDoc; }

void bindFunctions(py::module_& m) {
  auto functions = classOf<PyFunctions>(m, "Functions");
  functions.doc() = R"(The network functions of one analysis: the common denominator D(z) and,
for every node and phase, the numerators of the normal and the adjoint
network. A function is T(w) = N(w) / (P D(w^P)) with w = z^(1/P) and z on
the unit circle at angle theta = 2 pi f / fs (f in Hz).)";
  functions
      .def_property_readonly("phases", [](const PyFunctions& p) { return p.f->circuit().phaseCount; })
      .def_property_readonly("output_node", [](const PyFunctions& p) { return p.f->inputs.sensitivityOutput; })
      .def_property_readonly("interpolation_degree", [](const PyFunctions& p) { return p.f->store.interpolationCount; },
                             "N, the number of interpolation points.")
      .def_property_readonly("denominator_scale",
                             [](const PyFunctions& p) { return static_cast<double>(p.f->store.denominatorScale); })
      .def_property_readonly("log", [](const PyFunctions& p) { return p.f->log; },
                             "The analysis's lines of the message log.")
      .def_property_readonly(
          "interpolation_error", [](const PyFunctions& p) { return static_cast<double>(p.f->store.interpolationError); },
          "The largest relative difference between the interpolated functions and a direct solve at the check "
          "points; above 1e-3 the log warns that the interpolation is inaccurate.")
      .def_property_readonly(
          "denominator",
          [](const PyFunctions& p) {
            const Polynomial& d = p.f->store.denominator;
            return toArray({d.coef.begin(), d.coef.begin() + d.degree + 1});
          },
          "Coefficients of D in ascending powers of z (element i is z**i); monic.")
      .def(
          "numerator",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            auto turn = takeTurn(*p.f);
            return toArray(numeratorCoefficients(*p.f, makeChoice(*p.f, node, kind, ip, op, network)));
          },
          KOLP_FUNCTION_ARGS,
          doc("Coefficients of N in ascending powers of w = z^(1/P) (element j is w**j).").c_str())
      .def(
          "transfer_function",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            auto turn = takeTurn(*p.f);
            const std::vector<double> n = numeratorCoefficients(*p.f, makeChoice(*p.f, node, kind, ip, op, network));
            const int P = p.f->circuit().phaseCount;
            const Polynomial& d = p.f->store.denominator;
            const int top = std::max<int>(static_cast<int>(n.size()) - 1, d.degree * P);
            std::vector<double> b(static_cast<std::size_t>(top + 1)), a(static_cast<std::size_t>(top + 1));
            for (std::size_t j = 0; j < n.size(); ++j) b[static_cast<std::size_t>(top) - j] = n[j] / P;
            for (int i = 0; i <= d.degree; ++i) a[static_cast<std::size_t>(top - i * P)] = d.coef[static_cast<std::size_t>(i)];
            return py::make_tuple(toArray(b), toArray(a));
          },
          KOLP_FUNCTION_ARGS,
          doc(R"((b, a) in descending powers of w (ascending powers of 1/w), the factor 1/P
included: scipy.signal.freqz(b, a, worN=theta / P) gives T without the hold.)")
              .c_str())
      .def(
          "poles",
          [](const PyFunctions& p, double tolerance, double magnitudeTolerance, std::complex<double> start, double fs) {
            auto turn = takeTurn(*p.f);
            const Polynomial& d = p.f->store.denominator;
            RootProblem problem{d.coef, d.degree, 0, 1, true, false};
            return rootsOf(*p.f, problem, 0, rootParameters(tolerance, magnitudeTolerance, start), fs);
          },
          py::kw_only(), py::arg("tolerance") = 1e-11, py::arg("magnitude_tolerance") = 1e-11,
          py::arg("start") = std::complex<double>(0.9, 0.1), py::arg("fs") = 1.0,
          R"(The roots of the denominator (a Roots object) by the program's Newton
iteration with deflation; tolerance, magnitude_tolerance and start are its
"Error tolerance", "Magnitude tol." and first approximation; fs (Hz) scales
the natural frequencies.)")
      .def(
          "zeros",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network, double tolerance, double magnitudeTolerance, std::complex<double> start,
             double fs) {
            auto turn = takeTurn(*p.f);
            Functions& f = *p.f;
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, network);
            const RootParameters parameters = rootParameters(tolerance, magnitudeTolerance, start);
            if (choice.partial) {
              const Polynomial* r = chosenPolynomial(f.circuit(), f.store, choice, op, ip);
              if (r == nullptr) return PyRoots{toComplexArray({}), toComplexArray({}), toArray({}), toArray({}), {}};
              // Solved in z; the shift's roots at w = 0 come with the w roots.
              RootProblem problem{r->coef, r->degree, 0, 1, false, false};
              return rootsOf(f, problem, r->shift, parameters, fs);
            }
            numeratorCoefficients(f, choice);
            RootProblem problem{f.store.currentNumerator, f.store.currentNumeratorDegree, 0, f.circuit().phaseCount,
                                false, true};
            return rootsOf(f, problem, 0, parameters, fs);
          },
          KOLP_FUNCTION_ARGS, py::kw_only(), py::arg("tolerance") = 1e-11, py::arg("magnitude_tolerance") = 1e-11,
          py::arg("start") = std::complex<double>(0.9, 0.1), py::arg("fs") = 1.0,
          doc("The roots of a numerator (a Roots object); see poles().").c_str());
}

}  // namespace kolp_python
