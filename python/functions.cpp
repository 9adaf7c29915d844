// kolp.Functions: the polynomials of one analysis and the choice of one
// function among them.
#include "module.h"

namespace kolp_python {

// The mutex is not recursive, so a thread that already holds the object would wait for itself for
// ever. The constructor therefore compares owner with the calling thread before it locks, and
// raises an error instead. owner is read without the lock here, hence the load().
Turn::Turn(Functions& f) : f_(f) {
  if (f.owner.load() == std::this_thread::get_id()) {
    throw std::runtime_error(
        "kolp.Functions object called during its own computation in this thread (from a signal handler?); "
        "call it once that computation has returned");
  }
  // The GIL is given up before the wait for the lock. The thread that holds the object may need
  // the GIL to finish, so waiting with the GIL held could stop both. The GIL is taken again when
  // the constructor ends, with the lock already held.
  py::gil_scoped_release released;
  lock_ = std::unique_lock<std::mutex>(f.busy);
  // Written once the lock is held, so a thread that is still queueing does not appear as the
  // owner.
  f.owner = std::this_thread::get_id();
}

TakenTurn takeTurn(Functions& f) { return std::make_unique<Turn>(f); }

// Turns the Python arguments into a checked choice: node falls back to the analysis's output node,
// the words are compared without regard to case, and what is not accepted ends in a
// ParameterError. The store is not touched.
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
  // The phases are checked for a partial function alone. With two phases, input_phase = 9 is
  // refused for "partial" but passes for "global".
  if (choice.partial) {
    const int P = f.circuit().phaseCount;
    if (inputPhase < 1 || inputPhase > P || outputPhase < 1 || outputPhase > P) fail("ParameterError", "Invalid phase");
  }
  choice.inputPhase = inputPhase;
  choice.outputPhase = outputPhase;
  return choice;
}

// Gives the angle of z in radians. In Hz, f = 0.25 with fs = 1 gives 2 pi * 0.25 = pi / 2; in
// rad/s the quotient f / fs is the angle already.
Real angleOf(Real f, double fs, const std::string& unit) {
  const std::string u = lowerCase(unit);
  if (u != "hz" && u != "rad/s") fail("ParameterError", "Invalid frequency unit " + unit);
  Real theta = f / typed(fs);
  if (u == "hz") theta *= twoPi;
  return theta;
}

void checkSampling(double fs) {
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // too. Zero, negative, subnormal and infinite values fail as well. The lowest accepted value is
  // the smallest normal double, about 2.2e-308, so later divisions by fs do not meet a zero.
  if (!(fs >= std::numeric_limits<double>::min() && fs <= std::numeric_limits<double>::max()))
    fail("ParameterError", "Invalid sampling frequency");
}

double samplingOf(const CircuitData& data, std::optional<double> fs) {
  if (!fs) {
    if (data.fs > 0) return data.fs;
    fail("ParameterError", "No sampling frequency: give fs (Hz) here or to kolp.read()");
  }
  checkSampling(*fs);
  return *fs;
}

namespace {

// f / fs is taken times 2 pi, the phases and a few factors more.
bool frequencyUsable(double f, double fs) {
  // The margin of 1e6 leaves room for the later factors: a ratio just under the limit can still be
  // multiplied by 2 pi and a phase count without overflowing Real. The cast comes before the
  // division, since 1e300 / 1e-300 is 1e600, which a double cannot hold.
  const Real largestRatio = std::numeric_limits<Real>::max() / 1e6L;
  return std::isfinite(f) && std::fabs(static_cast<Real>(f)) / fs <= largestRatio;
}

}  // namespace

void checkFrequency(double f, double fs, const std::string& refusal) {
  if (!frequencyUsable(f, fs)) fail("ParameterError", refusal);
}

void checkFrequencies(const std::vector<double>& freqs, double fs) {
  for (std::size_t i = 0; i < freqs.size(); ++i) {
    if (!frequencyUsable(freqs[i], fs)) {
      fail("ParameterError",
           "Invalid frequency at index " + std::to_string(i) + ": " + py::str(py::float_(freqs[i])).cast<std::string>());
    }
  }
}

void checkFinite(double x, const char* refusal) {
  if (!std::isfinite(x)) fail("ParameterError", refusal);
}

PointValue responseAt(Functions& f, const ResponseFunction& function, Real theta, bool hold) {
  // The last argument is the angle of w, since w = z^(1/P) has a P-th of z's angle. The call picks
  // the overload that takes a ResponseFunction first, so this function does not call itself.
  const ResponsePointValue r = responseAt(function, theta, hold, theta / f.circuit().phaseCount);
  // The pointer is set for a point that was solved directly and is null otherwise. It points into
  // f, so the result must not be used once f is gone.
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
  // The cap comes before the cast, so a huge Real does not become infinity as a double. For worst
  // = 0.0234 the text is 2E-02, and with two flagged points of ten the message ends in "2E-02 at 2
  // of 10 points".
  std::snprintf(text, sizeof text, "%.0E", static_cast<double>(std::fmin(worst, 1e99L)));
  const std::string message = std::string("Response inaccurate: relative error ") + text + " at " +
                              std::to_string(count) + " of " + std::to_string(errors.size()) + " points";
  if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), message.c_str(), 1) != 0) throw py::error_already_set();
}

// c_style and forcecast let pybind11 turn lists, integers or strided arrays into one contiguous
// block of doubles, so data() to data() + size() covers the whole array whatever its shape. The
// copy can then be read without the GIL.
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

void requireDeviations(const Functions& f, const NumeratorChoice& choice) {
  if (choice.adjoint || choice.outputNode != f.inputs.sensitivityOutput)
    fail("ParameterError", "Deviations not available for the current output node");
}

ZSystem zSystemOf(Functions& f, const NumeratorChoice& choice) {
  ZSystem z;
  const Polynomial& d = f.store.denominator;
  // Coefficients are stored with the constant first. Going degree + 1 back from rend() lands on
  // the leading one, so the copy runs from the highest power down and leaves out unused places:
  // d0, d1, d2 becomes d2, d1, d0.
  z.a.assign(d.coef.rend() - d.degree - 1, d.coef.rend());
  const Polynomial* record = chosenPolynomial(f.circuit(), f.store, choice, choice.outputPhase, choice.inputPhase);
  if (record == nullptr) {
    z.b = {0.0};
  } else {
    // N(w) = w^shift R(z) = z^(-delay) z^e R(z): e whole periods more, less
    // the fraction of one by which the output phase comes later.
    const int P = f.circuit().phaseCount;
    // Splits w^shift into a whole power of z and a delay of less than one period. With P = 3 and
    // shift = 4, r = 1 and e = 2, so the delay is 2/3 and z^2 z^(-2/3) = z^(4/3) = w^4. With r = 0
    // there is no delay.
    const int r = record->shift % P;
    const int e = record->shift / P + (r > 0 ? 1 : 0);
    z.b.assign(record->coef.rend() - record->degree - 1, record->coef.rend());
    // In descending order a zero at the end raises the power of the other coefficients by one, so
    // e zeros multiply by z^e.
    z.b.insert(z.b.end(), static_cast<std::size_t>(e), 0.0);
    z.delay = r > 0 ? static_cast<double>(P - r) / P : 0.0;
  }
  // The shorter list is filled up with leading zeros, which leave its polynomial unchanged. With
  // equal lengths the two lists give the same quotient in powers of z and of 1/z.
  const std::size_t n = std::max(z.a.size(), z.b.size());
  z.b.insert(z.b.begin(), n - z.b.size(), 0.0);
  z.a.insert(z.a.begin(), n - z.a.size(), 0.0);
  return z;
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
      .def_property_readonly("phases", [](const PyFunctions& p) { return p.f->circuit().phaseCount; }, "P, the clock phases.")
      .def_property_readonly(
          "fs", [](const PyFunctions& p) { return p.f->data.fs > 0 ? std::optional<double>(p.f->data.fs) : std::nullopt; },
          "The sampling frequency in Hz that the circuit carries (read(fs=...)), or None.")
      .def_property_readonly("output_node", [](const PyFunctions& p) { return p.f->inputs.sensitivityOutput; },
                             "The node of the adjoint excitation: the default node of every evaluation.")
      .def_property_readonly("interpolation_degree", [](const PyFunctions& p) { return p.f->store.interpolationCount; },
                             "N, the number of interpolation points.")
      .def_property_readonly("denominator_scale",
                             [](const PyFunctions& p) { return static_cast<double>(p.f->store.denominatorScale); },
                             "The denominator's leading coefficient as sampled, which every polynomial is divided by.")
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
          R"(D(z) in ascending powers of z: element i multiplies z**i; monic.

The common denominator of every function.)")
      .def(
          "numerator",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            auto turn = takeTurn(*p.f);
            return toArray(numeratorCoefficients(*p.f, makeChoice(*p.f, node, kind, ip, op, network)));
          },
          KOLP_FUNCTION_ARGS,
          doc(R"(N(w) in ascending powers of w = z^(1/P): element j multiplies w**j.

The chosen numerator, assembled as the program lists it; the function is
T = N(w) / (P D(z)). A partial numerator holds the powers of w of one
residue modulo P only; dlti() gives it as a system in z.)").c_str())
      .def(
          "transfer_function",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            auto turn = takeTurn(*p.f);
            const std::vector<double> n = numeratorCoefficients(*p.f, makeChoice(*p.f, node, kind, ip, op, network));
            const int P = p.f->circuit().phaseCount;
            const Polynomial& d = p.f->store.denominator;
            // top is the higher of the two degrees in w. A power z^i is w^(i P), so D's
            // coefficients land P places apart. With P = 2, a numerator of degree 3 and D of
            // degree 2, top = 4: b holds 0, n3, n2, n1, n0 and a holds d2, 0, d1, 0, d0, before
            // the factor 1/P in b.
            const int top = std::max<int>(static_cast<int>(n.size()) - 1, d.degree * P);
            std::vector<double> b(static_cast<std::size_t>(top + 1)), a(static_cast<std::size_t>(top + 1));
            for (std::size_t j = 0; j < n.size(); ++j) b[static_cast<std::size_t>(top) - j] = n[j] / P;
            for (int i = 0; i <= d.degree; ++i) a[static_cast<std::size_t>(top - i * P)] = d.coef[static_cast<std::size_t>(i)];
            return py::make_tuple(toArray(b), toArray(a));
          },
          KOLP_FUNCTION_ARGS,
          doc(R"((b, a) of T(w) in descending powers of w = z^(1/P), the factor 1/P included.

scipy.signal.freqz(b, a, worN=theta / P) gives T without the hold, as
frequency_response(hold=False) does. For a system in z (scipy.signal,
python-control) take dlti() instead.)")
              .c_str())
      .def(
          "z_transfer_function",
          [](const PyFunctions& p, std::optional<int> node, int ip, int op, const std::string& network) {
            auto turn = takeTurn(*p.f);
            const ZSystem z = zSystemOf(*p.f, makeChoice(*p.f, node, "partial", ip, op, network));
            return py::make_tuple(toArray(z.b), toArray(z.a), z.delay);
          },
          py::arg("node") = py::none(), py::arg("input_phase") = 1, py::arg("output_phase") = 1,
          py::arg("network") = "normal",
          R"((b, a, delay) of one partial function's H(z) in descending powers of z, without the 1/P.

b and a have one length, so they read alike in powers of z and of 1/z:
scipy.signal.freqz(b, a, worN=theta), lfilter(b, a, x) and
control.tf(b, a, 1 / fs) all take them. H relates the input samples of
input_phase (one per period) to the output samples of output_phase, which
come delay periods later (0 <= delay < 1: (output_phase - input_phase) / P
modulo 1 in the normal network, the opposite in the adjoint one, which
runs backwards in time):

    T = h * numpy.exp(-1j * theta * delay) / P

is frequency_response(hold=False) of the partial function, and
lfilter(b, a, x) gives transient()'s output samples of output_phase for
input samples x of input_phase.)")
      .def(
          "dlti",
          [](const PyFunctions& p, std::optional<int> node, int ip, int op, const std::string& network,
             std::optional<double> fsGiven) {
            const double fs = rootSampling(p.f->data, fsGiven);
            ZSystem z;
            {
              // The turn ends with this block. z is a copy, and the code below runs Python
              // modules, which need not hold up other threads that wait for the object.
              auto turn = takeTurn(*p.f);
              z = zSystemOf(*p.f, makeChoice(*p.f, node, "partial", ip, op, network));
            }
            // Leading zeros off, as scipy keeps them.
            std::size_t first = 0;
            while (first + 1 < z.b.size() && z.b[first] == 0) ++first;
            // The search stops at the last coefficient at the latest, so a zero numerator keeps
            // one 0: {0, 0, 3} gives {3} and {0, 0} gives {0}.
            const std::vector<double> b(z.b.begin() + static_cast<std::ptrdiff_t>(first), z.b.end());
            // scipy takes dt = True to mean a discrete system whose sampling time is not
            // specified.
            const py::object dt = fs > 0 ? py::object(py::float_(1 / fs)) : py::object(py::bool_(true));
            // scipy warns of a zero numerator as of leading zeros; a function
            // that is zero is no fault here.
            const py::object quiet = py::module_::import("warnings").attr("catch_warnings")();
            // __enter__ saves the warning filters, so it has to come before simplefilter() changes
            // them. __exit__ puts them back, on the failure path too, before the exception goes
            // on.
            quiet.attr("__enter__")();
            py::module_::import("warnings").attr("simplefilter")("ignore");
            py::object system;
            try {
              system = py::module_::import("scipy.signal").attr("dlti")(toArray(b), toArray(z.a), py::arg("dt") = dt);
            } catch (...) {
              quiet.attr("__exit__")(py::none(), py::none(), py::none());
              throw;
            }
            quiet.attr("__exit__")(py::none(), py::none(), py::none());
            system.attr("delay") = z.delay;
            return system;
          },
          py::arg("node") = py::none(), py::arg("input_phase") = 1, py::arg("output_phase") = 1,
          py::arg("network") = "normal", py::kw_only(), py::arg("fs") = py::none(),
          R"(H(z) of one partial function as a scipy.signal.dlti in descending powers of z, without the 1/P.

The system of z_transfer_function(), with its delay as the attribute
delay: dstep() and dimpulse() of it give transient()'s output samples of
output_phase, and theta, h = sys.freqresp(w=theta) gives
frequency_response(hold=False) as h * numpy.exp(-1j * theta * sys.delay) / P.
dt is 1 / fs (fs: the one given, else the circuit's; without either dt is
True).

    node: the output node (default: the analysis's output_node).
    network: "normal" or "adjoint".)")
      .def(
          "poles",
          [](const PyFunctions& p, double tolerance, double magnitudeTolerance, std::complex<double> start,
             std::optional<double> fs) {
            const RootParameters parameters = rootParameters(tolerance, magnitudeTolerance, start);
            auto turn = takeTurn(*p.f);
            const Polynomial& d = p.f->store.denominator;
            RootProblem problem{d.coef, d.degree, 0, 1, true, false};
            return rootsOf(*p.f, problem, 0, parameters, rootSampling(p.f->data, fs));
          },
          py::kw_only(), py::arg("tolerance") = 1e-11, py::arg("magnitude_tolerance") = 1e-11,
          py::arg("start") = std::complex<double>(0.9, 0.1), py::arg("fs") = py::none(),
          R"(The roots of the denominator (a Roots object) by the program's Newton
iteration with deflation; tolerance, magnitude_tolerance and start are its
"Error tolerance" (> 0), "Magnitude tol." and first approximation (each
part within 1E+60); fs (Hz, default: the circuit's) scales the natural
frequencies, which are nan without one. A search that needed a larger
tolerance warns (AccuracyWarning); one that does not converge raises
AnalysisError.)")
      .def(
          "zeros",
          [](const PyFunctions& p, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network, double tolerance, double magnitudeTolerance, std::complex<double> start,
             std::optional<double> fsGiven) {
            const RootParameters parameters = rootParameters(tolerance, magnitudeTolerance, start);
            const double fs = rootSampling(p.f->data, fsGiven);
            auto turn = takeTurn(*p.f);
            Functions& f = *p.f;
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, network);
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
          py::arg("start") = std::complex<double>(0.9, 0.1), py::arg("fs") = py::none(),
          doc("The roots of a numerator (a Roots object); see poles().").c_str());
}

}  // namespace kolp_python
