// The kolp Python module: the engine of the 80-bit program behind a small
// Pythonic API. Every object owns its own engine state, so objects can be
// used from several threads at once (calls on one object take turns); long
// computations run without the GIL and look at Ctrl-C now and then.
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
#include <numbers>
#include <optional>
#include <string>
#include <vector>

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

namespace {

// ---------------------------------------------------------------- errors

// A failure with the program's own message and the Python class it raises.
struct KolpFailure {
  // Has to name one of the classes that the module's set-up creates, since errorClass() looks the
  // class up by it. A bare pointer is enough because the callers pass string literals, which live
  // as long as the program.
  const char* kind;  // "FileError", "NetlistError", "AnalysisError", "ParameterError"
  std::string message;
};
[[noreturn]] void fail(const char* kind, std::string message) { throw KolpFailure{kind, std::move(message)}; }

// Thrown from inside an engine computation when Ctrl-C was seen; the
// KeyboardInterrupt is already set in Python.
struct Interrupted {};

py::object errorClass(const char* kind) { return py::module_::import("kolp").attr(kind); }

// The thread that receives signals (Python runs its handlers there only).
unsigned long mainThreadIdent = 0;

// Asks Python for pending signals now and then (every 20 ms at most), taking
// the GIL briefly; only in the main thread, so the others never wait for
// the GIL in the middle of a computation.
class SignalPoll {
 public:
  // The thread is compared once, at construction, so a SignalPoll must be made in the thread that
  // runs the computation. The clock starts here too, so the first look at Python comes no sooner
  // than 20 ms later.
  SignalPoll() : main_(PyThread_get_thread_ident() == mainThreadIdent), last_(std::chrono::steady_clock::now()) {}
  bool interrupted() {
    // seen_ stays set. Once a signal handler has raised, later calls answer true without going to
    // Python again, and the exception stays pending until the caller throws error_already_set.
    if (seen_) return true;
    // Outside the main thread this ends at once. In the main thread 63 of 64 calls cost little
    // more than an increment; the clock is read at the 64th, the 128th and so on, and the GIL is
    // taken if 20 ms have passed as well.
    if (!main_ || ++calls_ % 64 != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(20)) return false;
    last_ = now;
    py::gil_scoped_acquire gil;
    // PyErr_CheckSignals runs the Python handlers and returns non-zero when one of them raised.
    // The exception is then set in this thread's Python state and outlasts the GIL guard.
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
Real typed(double x) {
  // NaN and infinity have no decimal digits to read back, so they pass through as they are.
  if (!std::isfinite(x)) return x;
  char text[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same double, so
  // 0.1 becomes "0.1" and not 0.1000000000000000055. The longest such text has 24 characters and
  // fits into the buffer.
  const auto written = std::to_chars(text, text + sizeof text, x);
  // from_chars leaves value untouched when it reports an error, so the plain conversion is what
  // remains in that case.
  Real value = x;
  std::from_chars(text, written.ptr, value);  // no locale, unlike strtold
  return value;
}

// ---------------------------------------------------------------- names

std::string lowerCase(std::string text) {
  // Handles ASCII letters by hand, so the result does not depend on the locale. Other bytes, such
  // as those of accented letters in UTF-8, stay as they are and match only themselves.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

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

// ---------------------------------------------------------------- circuit

struct Mosfet {
  bool proportionalCapacitances = false;
  double cgs = 1.0;
  double cgd = 0.01;
  bool proportionalGds = false;
  double gds = 0.01;

  // Copies the flags and passes the three numbers through typed(), so that the default cgd = 0.01
  // reaches the reader as the decimal 0.01 in Real. The numbers are handed over even when their
  // flag is false.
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
};

// Element number of a name, case ignored; ParameterError when none.
std::size_t elementNumber(const Circuit& circuit, const std::string& name) {
  // Elements are stored from index 1 and the first match wins: of two names that differ only in
  // case, such as R1 and r1, the earlier one is found. The search is linear and lowers the stored
  // names anew on each call.
  const std::string wanted = lowerCase(name);
  for (int e = 1; e <= circuit.elementCount; ++e)
    if (lowerCase(circuit.elements[static_cast<std::size_t>(e)].name) == wanted) return static_cast<std::size_t>(e);
  fail("ParameterError", "No element " + name);
}

struct PyCircuit {
  // Shared and const: copies of a PyCircuit point to one CircuitData, and analyze() and
  // with_values() copy the data before they change or keep it.
  std::shared_ptr<const CircuitData> data;

  const Circuit& circuit() const { return data->circuit; }
};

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
  // The reading is not used again, so its circuit and lines are moved and not copied. The data can
  // still be changed here; from the return on it is reached through a pointer to const.
  data->circuit = std::move(reading.circuit);
  data->circuit.netlistBaseName = baseName;
  data->listing = std::move(reading.lines);
  return PyCircuit{std::move(data)};
}

PyCircuit readFile(const std::string& path, int phases, const std::optional<Mosfet>& mosfet) {
  // The completed name serves for the test, the opening, the message and the base name, so an
  // error names the file that was really looked for: "biquad" is reported as "File biquad.net not
  // found".
  const std::string name = completeNetlistName(path);
  std::error_code error;
  std::string text;
  // The overload with an error_code gives false instead of throwing when the path is missing or
  // cannot be examined, and a directory gives false as well. These cases all end in the same
  // FileError.
  bool ok = std::filesystem::is_regular_file(name, error);
  if (ok) {
    std::ifstream file(name, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A stream that could not be opened has its fail bit set and eof() false, so ok becomes false.
    // Reading through the buffer iterators does not set the stream's own bits, so an empty file
    // passes as empty text.
    ok = static_cast<bool>(file) || file.eof();
  }
  if (!ok) fail("FileError", "File " + name + " not found");
  return readCircuit(text, phases, mosfet, netlistBaseNameOf(name));
}

py::dict elementDict(const Element& e) {
  py::dict d;
  d["name"] = e.name;
  d["kind"] = kindName(e.kind);
  // The length of nodes depends on the kind: four for a transconductor (its two nodes, then the
  // control pair) and for an amplifier (its two nodes, then the input pair), two for the others. A
  // user has to look at kind before unpacking it.
  switch (e.kind) {
    case ElementKind::Transconductor:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.controlPlus, e.controlMinus);
      break;
    case ElementKind::Amplifier:
      d["nodes"] = py::make_tuple(e.node1, e.node2, e.inputPlus, e.inputMinus);
      break;
    default: d["nodes"] = py::make_tuple(e.node1, e.node2);
  }
  // Voltage sources and amplifiers report their slot number; for the other kinds Python gets None.
  // Both branches are wrapped in py::object because the conditional operator needs one common
  // type.
  d["source_slot"] = e.kind == ElementKind::VoltageSource || e.kind == ElementKind::Amplifier
                         ? py::object(py::int_(e.sourceSlot))
                         : py::object(py::none());
  d["value"] = static_cast<double>(e.value);
  return d;
}

// ---------------------------------------------------------------- functions

// The network functions of one analysis with everything needed to evaluate
// them; one computation at a time.
struct Functions {
  // The analysis keeps its own copy of the circuit, so it does not depend on the Circuit object it
  // was made from.
  CircuitData data;
  CountedMemory memory;
  PolynomialStore store;
  LinearSystem system;
  AnalysisInputs inputs;
  std::vector<std::string> log;
  // Guards store and direct, which an evaluation changes: numeratorCoefficients() rewrites the
  // current numerator, and a response may use the direct solver. The methods that do this lock it
  // through takeTurn().
  std::mutex busy;
  // Solves the circuit at the points where the coefficients cannot carry the function.
  DirectPoint direct;

  const Circuit& circuit() const { return data.circuit; }
};

struct PyFunctions {
  // A shared pointer, since Functions holds a mutex and cannot be copied, while analyze() returns
  // a PyFunctions by value.
  std::shared_ptr<Functions> f;
};

// Takes an object's turn with the GIL given up meanwhile: a thread that
// holds the object and briefly asks for the GIL (to look at Ctrl-C) must
// never wait on a thread that holds the GIL and waits for the object.
std::unique_lock<std::mutex> takeTurn(Functions& f) {
  // The return value is built before released is destroyed, so the caller gets the GIL back with
  // the lock already held.
  py::gil_scoped_release released;
  return std::unique_lock<std::mutex>(f.busy);
}

NumeratorChoice makeChoice(const Functions& f, std::optional<int> node, const std::string& kind, int inputPhase,
                           int outputPhase, const std::string& network) {
  NumeratorChoice choice;
  // Without a node the one of the adjoint excitation is used, and the range test below covers this
  // default too. An output may be a source slot as well as a node, hence the limit slotCount and
  // not the node count.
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
  // typed(fs) makes this the quotient of the decimals the user wrote: with f = 0.3 and fs = 1.2,
  // Real divides 0.3 by 1.2 without first taking over the rounding of the two doubles. Callers
  // pass f through typed() for the same reason.
  Real theta = f / typed(fs);
  if (u == "hz") theta *= twoPi;
  return theta;
}

void checkSampling(double fs) {
  // fs is a divisor in angleOf() and in the time step of transient(), so 0 is refused here.
  // isfinite() turns away NaN and the infinities.
  if (fs == 0 || !std::isfinite(fs)) fail("ParameterError", "Invalid sampling frequency");
}

// The response point as the program computes it (responseAt): N(w) / D(z)
// / n, the hold, the guard that turns an exact zero into about -220 dB, and
// a direct solve where the coefficients cannot carry the value.
struct PointValue {
  Complex T, N, D;
  EvaluationPoint at;
  Real error = 0;
  const DirectPoint* direct = nullptr;
};
PointValue responseAt(Functions& f, const ResponseFunction& function, Real theta, bool hold) {
  const ResponsePointValue r = responseAt(function, theta, hold, theta / f.circuit().phaseCount);
  return {r.T, r.N, r.D, EvaluationPoint{r.z, r.w}, r.error, r.direct ? &f.direct : nullptr};
}
// currentFunction() is given the store as it stands, so callers first assemble the numerator with
// numeratorCoefficients(), in the same turn. The address of f.direct goes in as well, so the
// function must not be used after f is gone.
ResponseFunction functionOf(Functions& f) { return currentFunction(f.circuit(), f.store, &f.direct); }

// The AccuracyWarning for values whose estimated error is beyond the
// tolerance, the zeros of the function (far below its largest) apart.
void warnInaccurate(const std::vector<Real>& errors, const std::vector<Real>& gains) {
  Real peak = -std::numeric_limits<Real>::infinity();
  for (Real g : gains) peak = std::fmax(peak, g);
  Real worst = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const Real e = flaggedError(errors[i], gains[i], peak);
    // A point counts when flaggedError() returns more than 0. If there is none, the function ends
    // below without a warning and without going to Python.
    if (!(e > 0)) continue;
    worst = std::fmax(worst, e);
    ++count;
  }
  const std::size_t total = errors.size();
  if (count == 0) return;
  char text[32];
  std::snprintf(text, sizeof text, "%.0E", static_cast<double>(std::fmin(worst, 1e99L)));
  const std::string message = std::string("Response inaccurate: relative error ") + text + " at " +
                              std::to_string(count) + " of " + std::to_string(total) + " points";
  // A non-zero result means that a warnings filter such as "error" has made the warning an
  // exception. It is already set in Python, and error_already_set picks it up; returning normally
  // would leave it pending behind a valid result.
  if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), message.c_str(), 1) != 0) throw py::error_already_set();
}

// The values as given; typed() turns each into the program's Real where
// the GIL is not held.
std::vector<double> doublesOf(const py::array_t<double, py::array::c_style | py::array::forcecast>& values) {
  return std::vector<double>(values.data(), values.data() + values.size());
}

PyFunctions analyze(const PyCircuit& c, double radius, double dispersion, double minNonZero, int outputNode,
                    std::optional<int> complexity) {
  // The object is filled in place and returned on success alone. If something below throws, the
  // last pointer to it goes and the half-filled object with it.
  auto f = std::make_shared<Functions>();
  f->data = *c.data;
  f->inputs.radius = typed(radius);
  f->inputs.dispersion = typed(dispersion);
  f->inputs.minimumNonZero = typed(minNonZero);
  f->inputs.complexityEstimate = complexity.value_or(f->circuit().complexityOrder);
  f->inputs.sensitivityOutput = outputNode;
  // Written as !(x > 0) so that NaN is refused as well as 0 and negative numbers. The test for the
  // dispersion follows the same pattern.
  if (!(radius > 0)) fail("ParameterError", "Invalid interpolation circle radius");
  if (!(dispersion > 0)) fail("ParameterError", "Invalid polynomial dispersion factor");
  if (outputNode < 1 || outputNode > f->circuit().slotCount) fail("ParameterError", "Invalid output node");
  if (f->inputs.complexityEstimate < 0) fail("ParameterError", "Invalid complexity order");
  AnalysisFailure failure = AnalysisFailure::None;
  bool interrupted = false;
  {
    // From here to the end of the block Python objects must not be touched; the poll takes the GIL
    // itself. The outcome travels out in failure and interrupted, and the exceptions are thrown
    // further down, with the GIL held again.
    py::gil_scoped_release released;
    switch (obtainNumeratorStorage(f->store, f->circuit().equationCount, f->circuit().phaseCount, f->memory)) {
      case NumeratorStorageResult::Obtained: break;
      case NumeratorStorageResult::NoNormalMemory: failure = AnalysisFailure::NoMemory; break;
      case NumeratorStorageResult::NoAdjointMemory: failure = AnalysisFailure::NoMemory; break;
    }
    SignalPoll poll;
    std::string pending;
    // The engine writes through two sinks: whole lines go to the log with the contents of pending
    // in front, and loose text collects in pending until a CR LF closes it. "ab", then "c", CR LF
    // and "d" logs "abc" and keeps "d", which is put before the next whole line.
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
        failure = sampleNetwork(f->circuit(), f->inputs, f->store, f->system, f->memory, io);
        if (failure == AnalysisFailure::None) interpolateAll(f->circuit(), f->inputs, f->store, io);
      } catch (const Interrupted&) {
        // The throw skips the rest of the computation, so the linear system's storage is given
        // back here.
        releaseSystem(f->system);
        interrupted = true;
      }
    }
    // Text that no CR LF has closed would otherwise be lost; it becomes the last line of the log.
    if (!pending.empty()) f->log.push_back(pending);
  }
  // The signal handler set the Python exception inside poll.interrupted(), and error_already_set
  // fetches it from there. This needs the GIL, which is why the catch above only sets a flag.
  if (interrupted) throw py::error_already_set();
  if (failure != AnalysisFailure::None) fail("AnalysisError", failureMessage(failure));
  // The log's warnings (an inaccurate interpolation) as Python warnings.
  for (const std::string& line : f->log) {
    // rfind with position 0 tests the start of the line only. A line marked "* " becomes a warning
    // without these two characters: "* Interpolation inaccurate" is shown as "Interpolation
    // inaccurate". The line itself stays in the log.
    if (line.rfind("* ", 0) != 0) continue;
    if (PyErr_WarnEx(errorClass("AccuracyWarning").ptr(), line.substr(2).c_str(), 1) != 0)
      throw py::error_already_set();
  }
  return PyFunctions{f};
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

// Coefficients of the chosen numerator in powers of w (assembled as the
// program does, the highest ones below "Minimum non zero value" trimmed).
std::vector<double> numeratorCoefficients(Functions& f, const NumeratorChoice& choice) {
  // The returned vector is a copy and stays valid after the turn. The store's current numerator
  // does not, as the next call replaces it. Callers that need just the store filled ignore the
  // result.
  assembleCurrentNumerator(f.circuit(), choice, f.inputs.minimumNonZero, f.store);
  return {f.store.currentNumerator.begin(), f.store.currentNumerator.begin() + f.store.currentNumeratorDegree + 1};
}

// ---------------------------------------------------------------- roots

struct PyRoots {
  // naturalFrequency and q go element by element with z. In a global problem w and z pair up as
  // well; otherwise their lengths can differ, since a shift adds roots in w alone.
  py::array_t<std::complex<double>> w, z;
  py::array_t<double> naturalFrequency, q;
  std::vector<std::string> log;
};

// Solves the problem (in z, or in w when it is global) and gives both
// planes; a record's factor w^shift adds that many roots at w = 0.
PyRoots rootsOf(Functions& f, const RootProblem& problem, int shift, const RootParameters& parameters, double fs) {
  RootSet found;
  RootOutcome outcome;
  std::vector<std::string> log;
  SignalPoll poll;
  ComputationIo io{[&](std::string_view line) { log.emplace_back(line); }, TextSink{}};
  io.keyWaiting = [&] { return poll.interrupted(); };
  {
    py::gil_scoped_release released;
    outcome = findRootsOf(problem, parameters, found, io);
  }
  // Tested before the roots are used, because found may be incomplete after an interruption. The
  // GIL is held again at this point, which the throw needs.
  if (poll.seen()) throw py::error_already_set();
  const int P = f.circuit().phaseCount;
  std::vector<std::complex<double>> w, z;
  auto asComplex = [](Complex r) { return std::complex<double>(static_cast<double>(r.re), static_cast<double>(r.im)); };
  if (problem.isGlobal) {
    if (outcome == RootOutcome::Found) {
      // Roots are stored from index 1, so the loop includes count. In this branch they are roots
      // in w, and z is their P-th power. With P = 2 the roots 0.5 and -0.5 both give z = 0.25, so
      // z can hold one value several times.
      for (int i = 1; i <= found.count; ++i) {
        w.push_back(asComplex(found.root[static_cast<std::size_t>(i)]));
        z.push_back(std::pow(w.back(), P));
      }
    }
  } else {
    // A constant other than 0 has no roots of its own, but the factor w^shift still has: with
    // shift = 3 the result is three roots at w = 0 and none in z. With shift = 0, or a polynomial
    // that is zero, both lists stay empty.
    const bool constant = outcome == RootOutcome::NothingToCompute && problem.degree == 0 && problem.coefficients[0] != 0;
    if (outcome == RootOutcome::Found || (constant && shift > 0)) {
      if (outcome != RootOutcome::Found) found.count = 0;
      for (int i = 1; i <= found.count; ++i) z.push_back(asComplex(found.root[static_cast<std::size_t>(i)]));
      RootSet inW = found;
      rootsToW(inW, shift, P);
      for (int i = 1; i <= inW.count; ++i) w.push_back(asComplex(inW.root[static_cast<std::size_t>(i)]));
    }
  }
  std::vector<double> f0, q;
  for (const auto& r : z) {
    // A root whose imaginary part is within the error tolerance counts as real. It gets nan in
    // both lists and not a gap, so they stay aligned with z. The same goes for r = 0, whose
    // logarithm is infinite.
    if (std::fabs(r.imag()) <= static_cast<double>(parameters.errorTolerance) || r == 0.0) {
      f0.push_back(std::nan(""));
      q.push_back(std::nan(""));
      continue;
    }
    // s is the equivalent continuous root. For r = 0.9 e^(j pi/6) and fs = 1, s = -0.1054 +
    // 0.5236j and |s| = 0.5341, which gives a natural frequency of 0.5341 / (2 pi) = 0.0850 Hz and
    // Q = 0.5341 / 0.2107 = 2.53.
    const std::complex<double> s = fs * std::log(r);
    f0.push_back(std::abs(s) / (2 * std::numbers::pi));
    q.push_back(std::abs(s) / (-2 * s.real()));
  }
  return PyRoots{toComplexArray(w), toComplexArray(z), toArray(f0), toArray(q), std::move(log)};
}

RootParameters rootParameters(double tolerance, double magnitudeTolerance, std::complex<double> start) {
  RootParameters p;
  p.errorTolerance = typed(tolerance);
  p.magnitudeTolerance = typed(magnitudeTolerance);
  p.start = {typed(start.real()), typed(start.imag())};
  return p;
}

// ---------------------------------------------------------------- sensitivity

// The circuit's selection for one request: the named elements (default:
// every transconductor, as after a reading) and their groups.
Circuit selectionOf(const Functions& f, const std::optional<std::vector<std::string>>& elements,
                    const std::optional<std::map<std::string, std::string>>& groups) {
  // Works on a copy, so the selection of one request leaves the analysis's circuit as it was.
  // SensitivityPoint later takes the copy's address, so the caller has to keep it alive while it
  // evaluates.
  Circuit c = f.circuit();
  if (elements) {
    // A list replaces the selection as a whole: the marks are cleared first, so an empty list
    // leaves nothing selected. Without a list the marks of the circuit stay as they are.
    for (int e = 1; e <= c.elementCount; ++e) c.elements[static_cast<std::size_t>(e)].selected = false;
    for (const std::string& name : *elements) c.elements[elementNumber(c, name)].selected = true;
  }
  if (groups) {
    for (const auto& [name, letter] : *groups) {
      // A group is a single character, a lower-case letter or '*'. The size is tested first, so an
      // empty or longer string is refused without a look at letter[0].
      if (letter.size() != 1 || !(letter[0] == '*' || (letter[0] >= 'a' && letter[0] <= 'z')))
        fail("ParameterError", "Invalid group " + letter);
      c.elements[elementNumber(c, name)].group = letter[0];
    }
  }
  return c;
}

void requireDeviations(const Functions& f, const NumeratorChoice& choice) {
  // The adjoint network was excited at sensitivityOutput, so its records serve that node alone.
  // makeChoice() has to run before this check, as it puts in the default node when none was given.
  if (choice.adjoint || choice.outputNode != f.inputs.sensitivityOutput)
    fail("ParameterError", "Deviations not available for the current output node");
}

// ---------------------------------------------------------------- module

#define KOLP_FUNCTION_ARGS                                                                                    \
  py::arg("node") = py::none(), py::arg("kind") = "global", py::arg("input_phase") = 1,                        \
      py::arg("output_phase") = 1, py::arg("network") = "normal"

const char* const functionArgsDoc = R"(

    node: the output node (a slot number; default: the analysis's output_node).
    kind: "global" (the sum over every input and output phase) or "partial"
        (the input of input_phase only, seen in output_phase only).
    network: "normal" or "adjoint".)";

std::string doc(const std::string& text) { return text + functionArgsDoc; }

}  // namespace

PYBIND11_MODULE(kolp, m) {
  m.doc() = R"(z-domain analysis of switched-current and switched-capacitor filters.

Read a netlist, analyse it into network functions (one common denominator in
z and numerators in powers of w = z^(1/P) for P clock phases), and evaluate
them: coefficients, poles and zeros, frequency response, sensitivities and
deviations, output spectrum and transient response. The computations are
those of the kolp program (80-bit arithmetic); results are float64 and
complex128 numpy arrays.

Every failure raises a subclass of kolp.Error carrying the program's message.
Objects may be used from several threads at once; long computations release
the GIL, and Ctrl-C stops them with KeyboardInterrupt.

    >>> import kolp
    >>> c = kolp.read("examples/biquad.net", phases=2)
    >>> f = c.analyze(output_node=9)
    >>> T = f.frequency_response([0.01, 0.1], unit="Hz", fs=1.0)
)";

  // Runs in the module's dictionary, so the classes become attributes of kolp. Their second bases
  // let a script catch FileNotFoundError, ValueError or ArithmeticError without naming kolp.
  // AccuracyWarning is no kolp.Error, because it accompanies a result and does not replace it.
  py::exec(R"(
class Error(Exception):
    """Every failure of KOLP; str() is the program's own message."""

class FileError(Error, FileNotFoundError):
    """A netlist that cannot be read ("File <name> not found")."""

class NetlistError(Error, ValueError):
    """A structural error or an exceeded limit of the netlist, or a number
    field that is not a number ("<line>: Invalid node", "Invalid numerical
    format", "The maximum number of effective elements is 400", ...)."""

class AnalysisError(Error, ArithmeticError):
    """A failed analysis ("System determinant too small", "The maximum
    degree is 31", ...)."""

class AccuracyWarning(UserWarning):
    """The analysis's results are kept but its accuracy check failed
    ("Interpolation inaccurate: relative error 1E+00 at order 1")."""

class ParameterError(Error, ValueError):
    """A request the program would refuse ("Invalid sampling frequency",
    "Deviations not available for the current output node", ...)."""
)",
           m.attr("__dict__"));
  for (const char* name : {"Error", "FileError", "NetlistError", "AnalysisError", "ParameterError", "AccuracyWarning"})
    m.attr(name).attr("__module__") = "kolp";

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const KolpFailure& e) {
      PyErr_SetString(errorClass(e.kind).ptr(), e.message.c_str());
    }
  });

  m.attr("variant") = "kolp";
  // Asked of threading.main_thread() and not taken from the current thread, so the number is right
  // even when kolp is first imported in another thread.
  mainThreadIdent = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  py::class_<Mosfet>(m, "Mosfet", R"(The MOSFET parameters that shape the expansion of an M line.

    proportional_capacitances: False gives Cgs = 1 and no Cgd ("1,0");
        True gives Cgs = cgs * Gm and Cgd = cgd * Gm.
    proportional_gds: False takes Gds as read; True gives Gds = gds * Gm.)")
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

  py::class_<PyCircuit>(m, "Circuit", R"(A circuit read from a netlist. It never changes: with_values() makes a
new one, so a circuit may be shared between threads.)")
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
            // The copy is changed and the original is not. Names are looked up in the original,
            // whose numbering the copy shares. If a name is unknown, elementNumber() throws and
            // the copy is dropped, so either all the values are replaced or none.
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

  py::class_<PyRoots>(m, "Roots", R"(Roots of a polynomial.

    w: the roots in the w = z^(1/P) plane, as the program lists them.
    z: the roots in the z plane (z = w**P).
    natural_frequency, q: for each z root of a complex pair, the natural
        frequency in Hz and the quality factor of the equivalent continuous
        root s = fs ln z (Q > 0 inside the unit circle); nan for real roots.
    log: convergence reports of the iteration, if any.)")
      .def_readonly("w", &PyRoots::w)
      .def_readonly("z", &PyRoots::z)
      .def_readonly("natural_frequency", &PyRoots::naturalFrequency)
      .def_readonly("q", &PyRoots::q)
      .def_readonly("log", &PyRoots::log)
      .def("__len__", [](const PyRoots& r) { return r.w.size(); })
      .def("__repr__", [](const PyRoots& r) { return "<kolp.Roots " + std::to_string(r.w.size()) + " in w>"; });

  py::class_<PyFunctions>(m, "Functions", R"(The network functions of one analysis: the common denominator D(z) and,
for every node and phase, the numerators of the normal and the adjoint
network. A function is T(w) = N(w) / (P D(w^P)) with w = z^(1/P) and z on
the unit circle at angle theta = 2 pi f / fs (f in Hz).)")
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
            // The lock needs a name: as a temporary it would open again at the end of this
            // statement. It has to last until the numerator has been copied out of the store.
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
            // b and a get one length, so that position k means w^(top - k) in both. With P = 2, N
            // = 3 and D = z + 0.5, top is 2: b holds 0, 0, 1.5 and a holds 1, 0, 0.5.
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
              // A pair of phases without a record gives a Roots object with empty arrays and not
              // an error.
              if (r == nullptr) return PyRoots{toComplexArray({}), toComplexArray({}), toArray({}), toArray({}), {}};
              // Solved in z; the shift's roots at w = 0 come with the w roots.
              RootProblem problem{r->coef, r->degree, 0, 1, false, false};
              return rootsOf(f, problem, r->shift, parameters, fs);
            }
            // Called for its effect: it leaves the assembled global numerator in the store, where
            // the next statement reads it. The returned copy is dropped.
            numeratorCoefficients(f, choice);
            RootProblem problem{f.store.currentNumerator, f.store.currentNumeratorDegree, 0, f.circuit().phaseCount,
                                false, true};
            return rootsOf(f, problem, 0, parameters, fs);
          },
          KOLP_FUNCTION_ARGS, py::kw_only(), py::arg("tolerance") = 1e-11, py::arg("magnitude_tolerance") = 1e-11,
          py::arg("start") = std::complex<double>(0.9, 0.1), py::arg("fs") = 1.0,
          doc("The roots of a numerator (a Roots object); see poles().").c_str())
      .def(
          "frequency_response",
          [](const PyFunctions& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
             std::optional<int> node, const std::string& kind, int ip, int op, const std::string& network,
             const std::string& unit, double fs, bool hold) {
            checkSampling(fs);
            Functions& f = *p.f;
            // The frequencies are copied while the GIL is held, because the loop below runs
            // without it and must not touch freqs.
            const std::vector<double> fr = doublesOf(freqs);
            std::vector<std::complex<double>> out(fr.size());
            SignalPoll poll;
            std::vector<Real> errors(fr.size()), gains(fr.size());
            {
              // This block bounds the turn. The signal check, the warning and the copying into the
              // result come after it, when other threads can already use the object.
              auto turn = takeTurn(f);
              numeratorCoefficients(f, makeChoice(f, node, kind, ip, op, network));
              // The result is dropped. The call is there to check the unit, so that an unknown one
              // raises even for an empty list of frequencies.
              angleOf(0, fs, unit);
              // Declared after turn and so destroyed before it: the GIL is taken back while the
              // object is still held. That cannot lock up, because takeTurn() waits for the object
              // without the GIL.
              py::gil_scoped_release released;
              const ResponseFunction function = functionOf(f);
              // The poll is asked before each point. After a signal the rest of out stays at zero,
              // but such a result does not reach the user, since seen() leads to a throw below.
              for (std::size_t i = 0; i < fr.size() && !poll.interrupted(); ++i) {
                const PointValue v = responseAt(f, function, angleOf(typed(fr[i]), fs, unit), hold);
                out[i] = {static_cast<double>(v.T.re), static_cast<double>(v.T.im)};
                errors[i] = v.error;
                gains[i] = ToGainPhase(v.T.re, v.T.im).gain;
              }
              // Gives back what the direct solves hold, once after the last point and while the
              // object is still held.
              releaseDirectPoint(f.direct);
            }
            if (poll.seen()) throw py::error_already_set();
            warnInaccurate(errors, gains);
            // The result takes the shape of the input. out follows the C order in which
            // doublesOf() read the values, so a 2 by 3 array comes back with each response in the
            // place of its frequency.
            py::array_t<std::complex<double>> result(freqs.request().shape);
            std::copy(out.begin(), out.end(), result.mutable_data());
            return result;
          },
          py::arg("freqs"), KOLP_FUNCTION_ARGS, py::arg("unit") = "Hz", py::arg("fs") = 1.0, py::arg("hold") = true,
          doc(R"(The complex response T at each frequency, as the program computes its
points: N(w) / D(z) / P, times the sample-and-hold factor (1 - e^(-jx)) / (jx)
with x = theta / P when hold is true (the "S/H" output).

    freqs: frequencies in the unit ("Hz" or "rad/s"); any shape.
    fs: the sampling frequency in Hz.
gain_db() and phase_deg() turn T into the program's gain and phase.)")
              .c_str())
      .def(
          "sensitivities",
          [](const PyFunctions& p, double freq, std::optional<std::vector<std::string>> elements,
             std::optional<int> node, const std::string& kind, int ip, int op, const std::string& unit, double fs) {
            checkSampling(fs);
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
            requireDeviations(f, choice);
            const Circuit selection = selectionOf(f, elements, std::nullopt);
            numeratorCoefficients(f, choice);
            // Evaluated without the hold. Its factor depends on the angle and on no element value,
            // so it would drop out of d ln T / d ln x.
            const PointValue v = responseAt(f, functionOf(f), angleOf(typed(freq), fs, unit), false);
            // The caches are cleared after the response and before the first sensitivity, so that
            // values cached earlier are not taken for this point.
            for (auto& r : f.store.normalNumerators) clearRecordCache(r);
            for (auto& r : f.store.adjointNumerators) clearRecordCache(r);
            clearRecordCache(f.store.denominator);
            // The point borrows selection and the store, so both must outlive it. N and D go in
            // together with the z and w they were computed at, and with the solver if the point
            // was solved directly.
            SensitivityPoint point{&selection, &f.store, selection.phaseCount, v.N, v.D, v.at, v.direct};
            py::dict result;
            for (int e = 1; e <= selection.elementCount; ++e) {
              const Element& element = selection.elements[static_cast<std::size_t>(e)];
              if (!element.selected) continue;
              const Complex S = SensitivityOf(point, element);
              result[py::str(element.name)] = std::complex<double>(static_cast<double>(S.re), static_cast<double>(S.im));
            }
            return result;
          },
          py::arg("freq"), py::arg("elements") = py::none(), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz",
          py::arg("fs") = 1.0,
          R"(dLn T / dLn x of each selected element at one frequency, by the adjoint
method, as a dict name -> complex: the real part is the relative change of
|T|, the imaginary part the change of the phase in radians. elements: names
(default: every transconductor). Only for the normal network's functions of
the analysis's output_node (global, or partial with kind, input_phase and
output_phase).)")
      .def(
          "deviations",
          [](const PyFunctions& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& freqs,
             bool statistical, std::optional<std::map<std::string, std::string>> groups,
             std::optional<std::vector<std::string>> elements, std::optional<int> node, const std::string& kind,
             int ip, int op, const std::string& unit, double fs) {
            checkSampling(fs);
            Functions& f = *p.f;
            const std::vector<double> fr = doublesOf(freqs);
            std::vector<double> gain(fr.size()), phase(fr.size());
            SignalPoll poll;
            {
              auto turn = takeTurn(f);
              const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
              requireDeviations(f, choice);
              const Circuit selection = selectionOf(f, elements, groups);
              numeratorCoefficients(f, choice);
              const std::string u = lowerCase(unit);
              angleOf(0, fs, unit);
              py::gil_scoped_release released;
              const ResponseFunction function = functionOf(f);
              for (std::size_t i = 0; i < fr.size() && !poll.interrupted(); ++i) {
                // The formula of angleOf(), written out with the unit already lowered: f = 0.1 and
                // fs = 1 give 0.628 in Hz and 0.1 in rad/s.
                const PointValue v = responseAt(f, function, typed(fr[i]) / typed(fs) * (u == "hz" ? twoPi : 1), false);
                SensitivityPoint point{&selection, &f.store, selection.phaseCount, v.N, v.D, v.at, v.direct};
                const PointDeviations d = deviationsAtPoint(point, statistical, false, ComputationIo{});
                gain[i] = static_cast<double>(d.gain);
                phase[i] = static_cast<double>(d.phase);
              }
              releaseDirectPoint(f.direct);
            }
            if (poll.seen()) throw py::error_already_set();
            py::array_t<double> gains(freqs.request().shape), phases(freqs.request().shape);
            std::copy(gain.begin(), gain.end(), gains.mutable_data());
            std::copy(phase.begin(), phase.end(), phases.mutable_data());
            return py::make_tuple(gains, phases);
          },
          py::arg("freqs"), py::arg("statistical") = true, py::arg("groups") = py::none(),
          py::arg("elements") = py::none(), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz", py::arg("fs") = 1.0,
          R"((gain, phase): the deviations in dB and degrees per unit of variability of
the selected elements, as the program draws them. statistical: uncorrelated
elements add in quadrature and the members of a group add first; otherwise
every sensitivity adds with its sign. groups: {name: "a".."z" or "*"}.
elements: names (default: every transconductor). kind, input_phase and
output_phase choose the function as for frequency_response(), of the normal
network and the analysis's output_node.)")
      .def(
          "spectrum",
          [](const PyFunctions& p, double fin, double fmin, double fmax, std::optional<int> node, const std::string& kind,
             int ip, int op, const std::string& unit, double fs, bool hold) {
            checkSampling(fs);
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, "normal");
            angleOf(0, fs, unit);
            numeratorCoefficients(f, choice);
            SpectrumSettings settings;
            settings.inputFrequency = fin;
            settings.samplingFrequency = typed(fs);
            settings.hertz = lowerCase(unit) == "hz";
            settings.sampleAndHold = hold;
            settings.minimumFrequency = typed(fmin);
            settings.maximumFrequency = typed(fmax);
            settings.outputNode = choice.outputNode;
            // The settings hold bare pointers into f, so the turn has to last until
            // spectrumComponents() has returned.
            settings.circuit = &f.circuit();
            settings.store = &f.store;
            std::vector<SpectrumComponent> components;
            {
              py::gil_scoped_release released;
              components = spectrumComponents(settings);
            }
            std::vector<Real> errors, gains;
            for (const SpectrumComponent& c : components) {
              errors.push_back(c.error);
              gains.push_back(c.gain);
            }
            warnInaccurate(errors, gains);
            py::dict fields;
            const auto n = static_cast<py::ssize_t>(components.size());
            py::array_t<int> i(n), s(n);
            py::array_t<double> fc(n), gain(n), phase(n);
            for (py::ssize_t k = 0; k < n; ++k) {
              const SpectrumComponent& c = components[static_cast<std::size_t>(k)];
              // Image and sign together say where a component comes from. With fin = 0.1 and a
              // sampling frequency of 1, image 1 and sign -1 belong to the component at 1 - 0.1 =
              // 0.9.
              i.mutable_at(k) = c.i;
              s.mutable_at(k) = c.s;
              fc.mutable_at(k) = c.frequency;
              gain.mutable_at(k) = static_cast<double>(c.gain);
              phase.mutable_at(k) = static_cast<double>(c.phase);
            }
            py::dict result;
            result["image"] = i;
            result["sign"] = s;
            result["frequency"] = fc;
            result["gain"] = gain;
            result["phase"] = phase;
            return result;
          },
          py::arg("fin"), py::arg("fmin"), py::arg("fmax"), py::arg("node") = py::none(), py::arg("kind") = "global",
          py::arg("input_phase") = 1, py::arg("output_phase") = 1, py::arg("unit") = "Hz", py::arg("fs") = 1.0,
          py::arg("hold") = true,
          R"(The output spectrum for a sinusoid of frequency fin: the components at
image * F + sign * fin (F the sampling frequency in the unit) between fmin
and fmax, as a dict of arrays "image", "sign", "frequency", "gain" (dB) and
"phase" (degrees). The hold is taken at each component's own frequency.)")
      .def(
          "transient",
          [](const PyFunctions& p, const std::string& input, int steps, double amplitude, double frequency,
             double phaseDegrees, double fs, std::optional<int> node, const std::string& kind, int ip, int op,
             const std::string& network) {
            checkSampling(fs);
            Functions& f = *p.f;
            auto turn = takeTurn(f);
            const NumeratorChoice choice = makeChoice(f, node, kind, ip, op, network);
            const std::string in = lowerCase(input);
            TransientRun run;
            // 0 stands for an unknown word and becomes an error on the next line, so the constants
            // of the three kinds must be other than 0.
            run.source.kind = in == "step" ? StepInput : in == "impulse" ? ImpulseInput : in == "sinusoid" ? SinusoidInput : 0;
            if (run.source.kind == 0) fail("ParameterError", "Invalid input " + input);
            // steps counts clock phases and not periods: the default of 79 with two phases covers
            // samples 0 to 79, which are 80 samples or 40 periods.
            if (steps < 1 || steps > maxTransientSteps) fail("ParameterError", "Invalid number of phase steps");
            const int m = f.circuit().phaseCount;
            run.steps = steps;
            run.dt = 1 / (m * typed(fs));
            run.source.amplitude = typed(amplitude);
            run.source.frequency = typed(frequency);
            run.source.phaseDegrees = typed(phaseDegrees);
            run.source.phases = m;
            run.function.phases = m;
            run.function.denominator = &f.store.denominator;
            // For a phase and a slot the map gives the index of the records in the store. The
            // adjoint network is looked up through the row map, the normal one through the column
            // map.
            const SlotMap& map = choice.adjoint ? f.circuit().RowMap : f.circuit().ColumnMap;
            for (int q = 1; q <= m; ++q) {
              if (choice.partial && q != choice.outputPhase) continue;
              const int idx = map[static_cast<std::size_t>(q)][static_cast<std::size_t>(choice.outputNode)];
              // With index 0 the node has no records in this phase, so the row is left as it was
              // and the next phase is tried.
              if (idx == 0) continue;
              for (int j = 1; j <= m; ++j) {
                if (choice.partial && j != choice.inputPhase) continue;
                // The first index is the output phase and the second the input phase. A partial
                // choice fills at most one entry, a global one fills the m by m square except for
                // the phases skipped above.
                run.function.records[static_cast<std::size_t>(q)][static_cast<std::size_t>(j)] =
                    choice.adjoint ? &f.store.adjoint(idx, j) : &f.store.normal(idx, j);
              }
            }
            TransientState state;
            SignalPoll poll;
            {
              py::gil_scoped_release released;
              // The first callback lets Ctrl-C stop the run. The second one takes a number and
              // does nothing with it.
              runTransient(run, state, [&] { return poll.interrupted(); }, [](int) {});
            }
            if (poll.seen()) throw py::error_already_set();
            const auto n = static_cast<py::ssize_t>(state.lastSample + 1);
            py::array_t<double> t(n), vi(n), vo(n);
            py::array_t<int> ph(n);
            for (py::ssize_t k = 0; k < n; ++k) {
              t.mutable_at(k) = state.timeSamples[static_cast<std::size_t>(k)];
              vi.mutable_at(k) = state.inputSamples[static_cast<std::size_t>(k)];
              vo.mutable_at(k) = state.outputSamples[static_cast<std::size_t>(k)];
              // Phases count from 1 and repeat: with m = 3 the samples 0, 1, 2, 3 belong to phases
              // 1, 2, 3, 1.
              ph.mutable_at(k) = static_cast<int>(k % m) + 1;
            }
            py::dict result;
            result["time"] = t;
            result["phase"] = ph;
            result["input"] = vi;
            result["output"] = vo;
            return result;
          },
          py::arg("input") = "step", py::arg("steps") = 79, py::arg("amplitude") = 1.0, py::arg("frequency") = 0.1,
          py::arg("phase") = 0.0, py::arg("fs") = 1.0, KOLP_FUNCTION_ARGS,
          doc(R"(The transient response, one sample per clock phase, by the difference
equation of the function: a dict of arrays "time" (s), "phase" (1..P),
"input" and "output" for samples 0..steps (steps 1 to 400).

    input: "step", "impulse" (one clock period long) or "sinusoid"
        (amplitude * sin(2 pi frequency t + phase degrees)).)")
              .c_str())
      .def("__repr__", [](const PyFunctions& p) {
        return "<kolp.Functions of " + std::to_string(p.f->circuit().phaseCount) + " phases, output node " +
               std::to_string(p.f->inputs.sensitivityOutput) + ">";
      });

  // One helper serves gain_db() and phase_deg(): wantGain picks which half of ToGainPhase()'s
  // result is kept. frequency_response() uses the same conversion for the gains it passes to
  // warnInaccurate().
  auto gainPhase = [](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T,
                      bool wantGain) {
    py::array_t<double> out(T.request().shape);
    // Both raw pointers are taken while the GIL is held. The loop then runs without it on the two
    // buffers, which T and out keep alive.
    const std::complex<double>* in = T.data();
    double* o = out.mutable_data();
    const py::ssize_t n = T.size();
    py::gil_scoped_release released;
    for (py::ssize_t i = 0; i < n; ++i) {
      const GainPhase gp = ToGainPhase(in[i].real(), in[i].imag());
      o[i] = static_cast<double>(wantGain ? gp.gain : gp.phase);
    }
    return out;
  };
  // The helper is captured by value, since pybind11 keeps these lambdas after the module's set-up
  // has returned.
  m.def("gain_db", [gainPhase](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T) {
    return gainPhase(T, true);
  }, py::arg("T"), "The program's gain in dB of complex responses: 4.342944819 ln |T|^2.");
  m.def("phase_deg", [gainPhase](const py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>& T) {
    return gainPhase(T, false);
  }, py::arg("T"), "The program's phase in degrees of complex responses, in [-180, 180).");
}
