"""Writes the type stub of the built kolp module from its own signatures:
python3 stubgen.py <directory holding kolp/> <stub file>."""
import inspect
import re
import sys

TYPES = [
    (r"numpy\.ndarray\[numpy\.(\w+)\]", r"numpy.typing.NDArray[numpy.\1]"),
    (r"\bkolp\.", ""),
]


def stub_type(text):
    for pattern, replacement in TYPES:
        text = re.sub(pattern, replacement, text)
    return text


def split_top(text):
    """The comma-separated parts of text outside brackets and quotes."""
    parts, depth, quote, current = [], 0, None, ""
    for ch in text:
        if quote:
            quote = None if ch == quote else quote
        elif ch in "'\"":
            quote = ch
        elif ch in "([{":
            depth += 1
        elif ch in ")]}":
            depth -= 1
        elif ch == "," and depth == 0:
            parts.append(current.strip())
            current = ""
            continue
        current += ch
    if current.strip():
        parts.append(current.strip())
    return parts


def signature_lines(name, doc, method):
    """def lines for each signature a pybind11 docstring starts with."""
    lines = []
    for line in (doc or "").splitlines():
        m = re.match(rf"^(?:\d+\. )?{re.escape(name)}\((.*)\) -> (.+)$", line)
        if not m:
            continue
        params = []
        for k, part in enumerate(split_top(m.group(1))):
            if part == "*":
                params.append("*")
                continue
            if method and k == 0:
                params.append("self")
                continue
            pname, _, rest = part.partition(":")
            annotation, has_default, _ = rest.partition("=")
            param = f"{pname.strip()}: {stub_type(annotation.strip())}"
            params.append(param + (" = ..." if has_default else ""))
        lines.append(f"def {name}({', '.join(params)}) -> {stub_type(m.group(2).strip())}: ...")
    if len(lines) > 1:
        lines = ["@overload\n" + line for line in lines]
    return lines


def indent(lines):
    return ["    " + l.replace("\n", "\n    ") for l in lines]


def class_stub(name, cls):
    body = []
    for attr, value in cls.__dict__.items():
        if attr.startswith("_") and attr not in ("__init__", "__len__", "__repr__", "__getstate__",
                                                 "__setstate__", "__reduce__"):
            continue
        if isinstance(value, property):
            returns = re.search(r"\) -> (.+)$", (value.fget.__doc__ or "").splitlines()[0] if value.fget else "")
            body.append(f"{attr}: {stub_type(returns.group(1)) if returns else 'object'}")
        elif callable(value) and type(value).__name__ == "instancemethod":
            body.extend(signature_lines(attr, value.__doc__, True))
        elif callable(value) and hasattr(value, "__doc__") and "(self:" in (value.__doc__ or ""):
            body.extend(signature_lines(attr, value.__doc__, True))
    return [f"class {name}:"] + indent(body or ["..."])


ERROR_FIELDS = ["message: str", "hint: Optional[str]", "line: Optional[int]", "text: Optional[str]",
                "equation: Optional[int]", "node: Optional[int]", "phase: Optional[int]"]


def main(where, out):
    sys.path.insert(0, where)
    import kolp

    lines = ['"""Type stub of the kolp module, written from its signatures."""',
             "from typing import Any, Dict, List, Optional, Tuple, overload", "",
             "import numpy", "import numpy.typing", "",
             f"__version__: str", f"variant: str", ""]
    for name, value in vars(kolp).items():
        if name.startswith("_"):
            continue
        if inspect.isclass(value) and issubclass(value, BaseException):
            bases = ", ".join(b.__name__ if b.__module__ in ("builtins", "kolp") else f"{b.__module__}.{b.__name__}"
                              for b in value.__bases__)
            body = []
            if value is kolp.Error:
                body = ERROR_FIELDS + ["def __init__(self, message: str, **details: Any) -> None: ..."]
            elif value is kolp.FileError:
                body = ["errno: Optional[int]", "filename: Optional[str]"]
            lines += [f"class {name}({bases}):"] + indent(body or ["..."]) + [""]
        elif inspect.isclass(value):
            lines += class_stub(name, value) + [""]
        elif callable(value):
            lines += signature_lines(name, value.__doc__, False) + [""]
    text = "\n".join(lines).rstrip() + "\n"
    with open(out, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
