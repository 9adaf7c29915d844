// The kolp Python module: the engine of the 80-bit program behind a small
// Pythonic API; each subject's bindings are in a file of their own.
#include "module.h"

using namespace kolp_python;

PYBIND11_MODULE(kolp, m) {
  m.doc() = R"(z-domain analysis of switched-current and switched-capacitor filters.

Read a netlist, analyse it into network functions (one common denominator in
z and numerators in powers of w = z^(1/P) for P clock phases), and evaluate
them: coefficients, poles and zeros, frequency response, sensitivities and
deviations, output spectrum and transient response; dlti() gives a partial
function as a scipy.signal system in z. The computations are those of the
kolp program (80-bit arithmetic); results are float64 and complex128 numpy
arrays. A frequency in Hz needs the sampling frequency: fs of the call, or
of read(), which the circuit then carries.

Every failure raises a subclass of kolp.Error carrying the program's
message, its hint and the netlist line (e.message, e.hint, e.line, e.text).
Objects may be used from several threads at once; long computations release
the GIL, and Ctrl-C stops them with KeyboardInterrupt.

    >>> import kolp
    >>> c = kolp.read("examples/biquad.net", phases=2, fs=8000.0)
    >>> f = c.analyze(output_node=9)
    >>> T = f.frequency_response([100.0, 1000.0])
    >>> sys = f.dlti(input_phase=1, output_phase=2)
)";

  bindErrors(m);
  m.attr("variant") = "kolp";
  m.attr("__version__") = KOLP_VERSION;
  mainThreadIdent();

  // Every class before any method, so that signatures name them.
  py::class_<Mosfet>(m, "Mosfet");
  py::class_<PyCircuit>(m, "Circuit");
  py::class_<PyRoots>(m, "Roots");
  py::class_<PyFunctions>(m, "Functions");

  bindCircuit(m);
  bindRoots(m);
  bindFunctions(m);
  bindResponses(m);
  bindBatch(m);
  bindMeasure(m);
  bindNoise(m);
}
