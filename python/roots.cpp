// Poles and zeros: the engine's root finder on the functions' polynomials.
#include "module.h"

namespace kolp_python {

// Runs the root finder without the interpreter lock, sorts its roots into the w and z lists and
// derives frequency and Q from the z roots. An outcome without roots is no exception: the lists
// come back empty, together with the log.
PyRoots rootsOf(Functions& f, const RootProblem& problem, int shift, const RootParameters& parameters, double fs) {
  RootSet found;
  RootOutcome outcome;
  std::vector<std::string> log;
  SignalPoll poll;
  // Log lines are collected as C++ strings because the finder runs without the lock. The key test
  // of the engine is used to pass on a Python interrupt.
  ComputationIo io{[&](std::string_view line) { log.emplace_back(line); }, TextSink{}};
  io.keyWaiting = [&] { return poll.interrupted(); };
  {
    py::gil_scoped_release released;
    outcome = findRootsOf(problem, parameters, found, io);
  }
  if (poll.seen()) throw py::error_already_set();
  const int P = f.circuit().phaseCount;
  std::vector<std::complex<double>> w, z;
  auto asComplex = [](Complex r) { return std::complex<double>(static_cast<double>(r.re), static_cast<double>(r.im)); };
  if (problem.isGlobal) {
    if (outcome == RootOutcome::Found) {
      // A global numerator is a polynomial in w: its zeros have no z-plane
      // images unless w is z (one phase).
      for (int i = 1; i <= found.count; ++i) {
        w.push_back(asComplex(found.root[static_cast<std::size_t>(i)]));
        if (P == 1) z.push_back(w.back());
      }
    }
  } else {
    // A nonzero constant has no roots of its own, but the factor w^shift in front of it still puts
    // zeros at w = 0.
    const bool constant = outcome == RootOutcome::NothingToCompute && problem.degree == 0 && problem.coefficients[0] != 0;
    if (outcome == RootOutcome::Found || (constant && shift > 0)) {
      if (outcome != RootOutcome::Found) found.count = 0;
      for (int i = 1; i <= found.count; ++i) z.push_back(asComplex(found.root[static_cast<std::size_t>(i)]));
      // rootsToW changes its argument in place, so it works on a copy and found keeps the z roots.
      RootSet inW = found;
      rootsToW(inW, shift, P);
      for (int i = 1; i <= inW.count; ++i) w.push_back(asComplex(inW.root[static_cast<std::size_t>(i)]));
    }
  }
  std::vector<double> f0, q;
  for (const auto& r : z) {
    // Real roots get nan, which keeps both lists as long as z; the test for 0 also keeps zero away
    // from the logarithm.
    if (std::fabs(r.imag()) <= static_cast<double>(parameters.errorTolerance) || r == 0.0) {
      f0.push_back(std::nan(""));
      q.push_back(std::nan(""));
      continue;
    }
    // With fs = 1000 and z = 0.5i, s is about -693 + 1571i, so |s| is about 1717, the natural
    // frequency 273 Hz and Q 1717 / 1386 = 1.24.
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

void bindRoots(py::module_& m) {
  auto roots = classOf<PyRoots>(m, "Roots");
  roots.doc() = R"(Roots of a polynomial.

    w: the roots in the w = z^(1/P) plane, as the program lists them.
    z: the roots in the z plane, where they exist: the poles, and the zeros
        of a partial numerator (a power of w times a polynomial in z). A
        global numerator of P > 1 phases is a polynomial in w, not in z: its
        zeros have no z-plane images and z is empty (a w root at -1 is the
        frequency fs, not DC); use w.
    natural_frequency, q: for each z root of a complex pair, the natural
        frequency in Hz and the quality factor of the equivalent continuous
        root s = fs ln z (Q > 0 inside the unit circle); nan for real roots.
    log: convergence reports of the iteration, if any.)";
  // The length counts the w roots, so it is right even where z is empty.
  roots
      .def_readonly("w", &PyRoots::w)
      .def_readonly("z", &PyRoots::z)
      .def_readonly("natural_frequency", &PyRoots::naturalFrequency)
      .def_readonly("q", &PyRoots::q)
      .def_readonly("log", &PyRoots::log)
      .def("__len__", [](const PyRoots& r) { return r.w.size(); })
      .def("__repr__", [](const PyRoots& r) { return "<kolp.Roots " + std::to_string(r.w.size()) + " in w>"; });
}

}  // namespace kolp_python
