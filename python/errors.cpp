// The module's exceptions: the program's messages as Python errors.
#include "module.h"

namespace kolp_python {

void fail(const char* kind, std::string message) { throw KolpFailure{kind, std::move(message)}; }

// The class is looked up by name on each call, so kind must be spelled exactly like one of the
// classes that bindErrors() defines.
py::object errorClass(const char* kind) { return py::module_::import("kolp").attr(kind); }

unsigned long mainThreadIdent = 0;

void bindErrors(py::module_& m) {
  // The classes are created in the module's own dictionary, which makes them attributes that
  // errorClass() can find. A base has to stand before the classes derived from it.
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
  // With this name, tracebacks show the classes as kolp.Error and so on.
  for (const char* name : {"Error", "FileError", "NetlistError", "AnalysisError", "ParameterError", "AccuracyWarning"})
    m.attr(name).attr("__module__") = "kolp";

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      // KolpFailure alone is handled here. Another exception type leaves the translator, and
      // pybind11 offers it to the next one registered.
      if (p) std::rethrow_exception(p);
    } catch (const KolpFailure& e) {
      PyErr_SetString(errorClass(e.kind).ptr(), e.message.c_str());
    }
  });
}

}  // namespace kolp_python
