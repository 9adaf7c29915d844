// The module's exceptions: the program's messages as Python errors.
#include "module.h"

namespace kolp_python {

void fail(const char* kind, std::string message, FailureDetails details) {
  throw KolpFailure{kind, std::move(message), std::move(details)};
}

py::str readable(const std::string& text) {
  return py::reinterpret_steal<py::str>(
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "backslashreplace"));
}

py::object errorClass(const char* kind) { return py::module_::import("kolp").attr(kind); }

unsigned long mainThreadIdent() {
  // Asked first while the module is imported, with the GIL; fixed from then on.
  static const unsigned long ident =
      py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  return ident;
}

void bindErrors(py::module_& m) {
  py::exec(R"(
class Error(Exception):
    """Every failure of KOLP.

    message: the program's own message ("C1: 2(a),7: Invalid node").
    hint: the line the program writes after it: where the failure is and
        how to mend it ("line 3: node 7 is beyond the 3 nodes ..."), or None.
    line, text: the netlist line (from 1) and its text, or None.
    equation, node, phase: for "System determinant too small", the equation
        whose pivot failed, its node and phase; otherwise None.
    str() gives the message, the hint and the line, one a line."""

    def __init__(self, message, *, hint=None, line=None, text=None, equation=None, node=None, phase=None):
        super().__init__(message)
        self.message = message
        self.hint = hint
        self.line = line
        self.text = text
        self.equation = equation
        self.node = node
        self.phase = phase

    def __str__(self):
        parts = [self.message]
        if self.hint:
            parts.append(self.hint)
        if self.line is not None and self.text is not None:
            parts.append(f"{self.line:5} | {self.text}")
        return "\n".join(parts)

    def __reduce__(self):
        return (_rebuild_error, (type(self), self.message, dict(self.__dict__)))


def _rebuild_error(cls, message, state):
    error = cls.__new__(cls, message)
    Error.__init__(error, message)
    error.__dict__.update(state)
    return error


class FileError(Error, FileNotFoundError):
    """A netlist that cannot be read ("File <name> not found", "File <name>
    cannot be read: it is too large for a netlist"); errno and filename are
    set as for OSError."""

    def __init__(self, message, *, errno=None, filename=None, **details):
        Error.__init__(self, message, **details)
        self.errno = errno
        self.strerror = message
        self.filename = filename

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
      const FailureDetails& d = e.details;
      py::dict kw;
      auto text = [](const std::string& s) { return s.empty() ? py::object(py::none()) : py::object(readable(s)); };
      auto number = [](int n) { return n == 0 ? py::object(py::none()) : py::object(py::int_(n)); };
      kw["hint"] = text(d.hint);
      kw["line"] = number(d.line);
      kw["text"] = d.line == 0 ? py::object(py::none()) : py::object(readable(d.text));
      kw["equation"] = number(d.equation);
      kw["node"] = number(d.node);
      kw["phase"] = number(d.phase);
      if (std::string_view(e.kind) == "FileError") {
        kw["errno"] = number(d.errorNumber);
        kw["filename"] = text(d.filename);
      }
      const py::object error = errorClass(e.kind)(readable(e.message), **kw);
      PyErr_SetObject(error.get_type().ptr(), error.ptr());
    }
  });
}

}  // namespace kolp_python
