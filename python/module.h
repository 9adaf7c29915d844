// Shared by the files of the kolp Python module: the wrapper types and the
// helpers that the bindings of several subjects use. Every object owns its
// own engine state, so objects can be used from several threads at once
// (calls on one object take turns); long computations run without the GIL
// and look at Ctrl-C now and then.
#pragma once

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/eval.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "engine/analysis/direct_point.h"
#include "engine/analysis/interpolation.h"
#include "engine/analysis/kernel.h"
#include "engine/analysis/polynomial.h"
#include "engine/circuit/circuit.h"
#include "engine/circuit/numerators.h"
#include "engine/circuit/reader.h"
#include "engine/io.h"
#include "engine/memory.h"
#include "engine/responses/frequency.h"
#include "engine/responses/response_point.h"
#include "engine/responses/sensitivity.h"
#include "engine/responses/spectrum.h"
#include "engine/responses/transient.h"
#include "engine/roots/rootfinder.h"

namespace py = pybind11;

// Hidden as pybind11's own types are, whose objects the wrappers hold.
namespace kolp_python __attribute__((visibility("hidden"))) {

// ---------------------------------------------------------------- errors

// What the program says beside its message: where the failure is and how
// to mend it. Each becomes an attribute of the exception (0 or "": None).
struct FailureDetails {
  std::string hint;
  int line = 0;            // netlist line, from 1
  std::string text;        // that line as written
  int equation = 0, node = 0, phase = 0;
  int errorNumber = 0;     // FileError: errno
  std::string filename;    // FileError
};

// A failure with the program's own message and the Python class it raises.
struct KolpFailure {
  const char* kind;  // "FileError", "NetlistError", "AnalysisError", "ParameterError"
  std::string message;
  FailureDetails details;
};
[[noreturn]] void fail(const char* kind, std::string message, FailureDetails details = {});

// Thrown from inside an engine computation when Ctrl-C was seen; the
// KeyboardInterrupt is already set in Python.
struct Interrupted {};

py::object errorClass(const char* kind);

// A text of the netlist as a str, whatever its bytes (a Latin-1 name too).
py::str readable(const std::string& text);

// The thread that receives signals (Python runs its handlers there only).
// Known from the module's import on (the first call must hold the GIL).
unsigned long mainThreadIdent();

// Asks Python for pending signals now and then (every 20 ms at most), taking
// the GIL briefly; only in the main thread, so the others never wait for
// the GIL in the middle of a computation.
class SignalPoll {
 public:
  SignalPoll() : main_(PyThread_get_thread_ident() == mainThreadIdent()), last_(std::chrono::steady_clock::now()) {}
  bool interrupted() {
    if (seen_) return true;
    if (!main_ || ++calls_ % 64 != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(20)) return false;
    last_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) seen_ = true;
    return seen_;
  }
  bool seen() const { return seen_; }

 private:
  bool main_;
  std::chrono::steady_clock::time_point last_;
  unsigned calls_ = 0;
  bool seen_ = false;
};

// ---------------------------------------------------------------- numbers

// The Real a user gets by typing the number: the shortest decimal of the
// double read in the build's precision, so that 0.1 is the program's 0.1.
Real typed(double x);

std::string lowerCase(std::string text);

// ---------------------------------------------------------------- circuit

struct Mosfet {
  bool proportionalCapacitances = false;
  double cgs = 1.0;
  double cgd = 0.01;
  bool proportionalGds = false;
  double gds = 0.01;

  MosfetOptions options() const {
    MosfetOptions mos;
    mos.capacitancesProportional = proportionalCapacitances;
    mos.cgsForUnitGm = typed(cgs);
    mos.cgdForUnitGm = typed(cgd);
    mos.gdsProportional = proportionalGds;
    mos.gdsForUnitGm = typed(gds);
    return mos;
  }
};

// A circuit read from a netlist; never changed once made, so it is shared
// freely between threads.
struct CircuitData {
  Circuit circuit;
  std::vector<std::string> listing;
  double fs = 0;  // Hz; 0 when read() was given none
  std::string text;  // the netlist as read, and its MOSFET parameters
  Mosfet mosfet;
};

// Element number of a name, case ignored; ParameterError when none.
std::size_t elementNumber(const Circuit& circuit, const std::string& name);

struct PyCircuit {
  std::shared_ptr<const CircuitData> data;

  const Circuit& circuit() const { return data->circuit; }
};

// ---------------------------------------------------------------- functions

// The network functions of one analysis with everything needed to evaluate
// them; one computation at a time.
struct Functions {
  CircuitData data;
  CountedMemory memory;
  PolynomialStore store{memory};
  LinearSystem system{memory};
  AnalysisInputs inputs;
  std::vector<std::string> log;
  std::mutex busy;
  // Solves the circuit at the points where the coefficients cannot carry the function.
  DirectPoint direct;
  // The thread whose turn it is: a call from that thread (a signal handler
  // run while it polls for Ctrl-C) is refused instead of waiting for itself.
  std::atomic<std::thread::id> owner{};

  const Circuit& circuit() const { return data.circuit; }
};

struct PyFunctions {
  std::shared_ptr<Functions> f;
};

// Takes an object's turn with the GIL given up meanwhile: a thread that
// holds the object and briefly asks for the GIL (to look at Ctrl-C) must
// never wait on a thread that holds the GIL and waits for the object.
class Turn {
 public:
  explicit Turn(Functions& f);
  Turn(Turn&&) = delete;
  ~Turn() { f_.owner = std::thread::id{}; }

 private:
  Functions& f_;
  std::unique_lock<std::mutex> lock_;
};
using TakenTurn = std::unique_ptr<Turn>;
TakenTurn takeTurn(Functions& f);

NumeratorChoice makeChoice(const Functions& f, std::optional<int> node, const std::string& kind, int inputPhase,
                           int outputPhase, const std::string& network);
Real angleOf(Real f, double fs, const std::string& unit);
// "Invalid sampling frequency" unless fs is from the smallest normal double
// to the largest, as the program takes it.
void checkSampling(double fs);
// The sampling frequency of a request: the one given, else the circuit's;
// a ParameterError when there is neither, never a silent 1 Hz.
double samplingOf(const CircuitData& data, std::optional<double> fs);
// A frequency the program takes: finite, and within a millionth of the
// arithmetic's largest value times fs; ParameterError(refusal) otherwise.
void checkFrequency(double f, double fs, const std::string& refusal);
// checkFrequency for each; the refusal names the first bad one's index.
void checkFrequencies(const std::vector<double>& freqs, double fs);
// ParameterError(refusal) unless x is finite.
void checkFinite(double x, const char* refusal);


// The response point as the program computes it (responseAt): N(w) / D(z)
// / n, the hold, the guard that turns an exact zero into about -220 dB, and
// a direct solve where the coefficients cannot carry the value.
struct PointValue {
  Complex T, N, D;
  EvaluationPoint at;
  Real error = 0;
  const DirectPoint* direct = nullptr;
};
PointValue responseAt(Functions& f, const ResponseFunction& function, Real theta, bool hold);
ResponseFunction functionOf(Functions& f);
// The AccuracyWarning for values whose estimated error is beyond the
// tolerance, the zeros of the function (far below its largest) apart.
void warnInaccurate(const std::vector<Real>& errors, const std::vector<Real>& gains);

// The values as given; typed() turns each into the program's Real where
// the GIL is not held.
std::vector<double> doublesOf(const py::array_t<double, py::array::c_style | py::array::forcecast>& values);

py::array_t<double> toArray(const std::vector<double>& values);
py::array_t<std::complex<double>> toComplexArray(const std::vector<std::complex<double>>& values);

// Coefficients of the chosen numerator in powers of w (assembled as the
// program does, the highest ones below "Minimum non zero value" trimmed).
std::vector<double> numeratorCoefficients(Functions& f, const NumeratorChoice& choice);

// One partial function as a system in z: H(z) = b(z) / a(z), b and a in
// descending powers of z and of one length, without the 1/P; the output
// samples come delay periods after the input samples.
struct ZSystem {
  std::vector<double> b, a;
  double delay = 0;
};
ZSystem zSystemOf(Functions& f, const NumeratorChoice& choice);

void requireDeviations(const Functions& f, const NumeratorChoice& choice);

// ---------------------------------------------------------------- roots

struct PyRoots {
  py::array_t<std::complex<double>> w, z;
  py::array_t<double> naturalFrequency, q;
  std::vector<std::string> log;
};

// Solves the problem (in z, or in w when it is global) and gives both
// planes; a record's factor w^shift adds that many roots at w = 0.
PyRoots rootsOf(Functions& f, const RootProblem& problem, int shift, const RootParameters& parameters, double fs);
// The fs that scales natural frequencies: the one given, else the
// circuit's, else 0 (natural frequencies nan).
double rootSampling(const CircuitData& data, std::optional<double> fs);
// The root finder's parameters, refused with the program's messages.
RootParameters rootParameters(double tolerance, double magnitudeTolerance, std::complex<double> start);

// ---------------------------------------------------------------- bindings

#define KOLP_FUNCTION_ARGS                                                                                    \
  py::arg("node") = py::none(), py::arg("kind") = "global", py::arg("input_phase") = 1,                        \
      py::arg("output_phase") = 1, py::arg("network") = "normal"


// A docstring followed by the description of KOLP_FUNCTION_ARGS.
std::string doc(const std::string& text);

// The same class object wherever its methods are bound.
template <class T>
py::class_<T> classOf(py::module_& m, const char* name) {
  return py::class_<T>(py::object(m.attr(name)));
}

// One per subject, called in this order: a type is registered before any
// signature names it.
void bindErrors(py::module_& m);
void bindCircuit(py::module_& m);
void bindRoots(py::module_& m);
void bindFunctions(py::module_& m);
void bindResponses(py::module_& m);
void bindBatch(py::module_& m);
void bindMeasure(py::module_& m);
// Each reader note ("* line N: ...") of a listing as a kolp.NetlistWarning.
void warnNetlistNotes(const std::vector<std::string>& listing);
// The selection of a sensitivity request: elements (names that vary, each
// uncorrelated unless a group names it; default: every transconductor) and
// groups ({"a": [names]}, which also vary, or {name: "a"}); ParameterError
// "No element selected for sensitivity" when nothing varies.
Circuit selectionFor(const Functions& f, const std::optional<std::vector<std::string>>& elements,
                     const std::optional<py::dict>& groups);
void bindNoise(py::module_& m);

}  // namespace kolp_python
