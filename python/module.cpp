// The kolp Python module: the engine of the 80-bit program behind a small
// Pythonic API; each subject's bindings are in a file of their own.
#include "module.h"

using namespace kolp_python;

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


  bindErrors(m);
  m.attr("variant") = "kolp";
  mainThreadIdent = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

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
