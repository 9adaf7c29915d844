"""Random argument types and values into every entry point of the kolp
module. Each call must return, or raise a kolp.Error with a message, or
TypeError for arguments of the wrong type; anything else (another
exception, a crash, a sanitizer's report, a call that hangs) is a fault.

python3 fuzz_entries.py SECONDS [SEED]   (SEED also from KOLP_FUZZ_SEED; 1 by default)
Under AddressSanitizer the interpreter needs the runtime preloaded:
LD_PRELOAD=$(g++ -print-file-name=libasan.so) ASAN_OPTIONS=detect_leaks=0 ..."""
import inspect
import math
import os
import pathlib
import random
import re
import sys
import time
import warnings

import numpy as np

import kolp

SOURCE = pathlib.Path(os.environ.get("KOLP_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
NETLISTS = [(SOURCE / "examples" / name).read_text() for name in
            ("biquad.net", "integrator.net", "three_phase.net", "sc_lowpass.net")]
PHASES = [2, 2, 3, 2]
NODES = [9, 4, 5, 3]
NUMBERS = [0, 1, -1, 2, 3, 9, 16, 17, 31, 32, 400, 2**31, -2**31 - 1, 2**63, 0.5, 1.1, 1e-4, 1e4, 1e-310, 1e308,
           -1e308, 1e61, math.nan, math.inf, -math.inf, 0.1, 1000.0, 48000.0, True, False]
TEXTS = ["", "Hz", "hz", "rad/s", "kHz", "global", "partial", "total", "normal", "adjoint", "step", "impulse",
         "sinusoid", "\0", "C1", "gm_m1", "*", "a", "zz", "\udcff", "é" * 300]


def random_text(rng):
    """A netlist, cut and with bytes changed, or a random string."""
    if rng.random() < 0.3:
        return "".join(chr(rng.randrange(1, 0x250)) for _ in range(rng.randrange(0, 40)))
    text = list(rng.choice(NETLISTS))
    for _ in range(rng.randrange(0, 6)):
        at = rng.randrange(len(text))
        op = rng.random()
        if op < 0.4:
            text[at] = rng.choice("0123456789 .,-+eEpkM\n\r\tRCVIGEASMO*x")
        elif op < 0.7:
            del text[at:at + rng.randrange(1, 20)]
        else:
            text.insert(at, rng.choice(["1e999", " 0", "\n", "-1", "1p", "99", "S9 1 2 9\n"]))
    return "".join(text[:rng.randrange(len(text) + 1)] if rng.random() < 0.2 else text)


def random_value(rng, depth=0):
    kind = rng.random()
    if kind < 0.35:
        return rng.choice(NUMBERS)
    if kind < 0.5:
        return rng.choice(TEXTS)
    if kind < 0.55:
        return None
    if kind < 0.62:
        return complex(rng.choice(NUMBERS), rng.choice(NUMBERS))
    if kind < 0.75:
        shape = rng.choice([(0,), (1,), (7,), (3, 2), (200,)])
        values = np.array([rng.choice(NUMBERS) for _ in range(int(np.prod(shape)))], dtype=float).reshape(shape)
        return values.astype(rng.choice([float, complex, np.float32, object, int])) if rng.random() < 0.3 else values
    if kind < 0.82 and depth == 0:
        return [random_value(rng, 1) for _ in range(rng.randrange(4))]
    if kind < 0.9 and depth == 0:
        return {rng.choice(["C1", "Gm_M1", "R1", "nothing", "V1", "S1", ""]): random_value(rng, 1)
                for _ in range(rng.randrange(3))}
    if kind < 0.95:
        return kolp.Mosfet(proportional_capacitances=rng.random() < 0.5, cgs=rng.choice(NUMBERS) * 1.0)
    return object()


def parameters(function):
    """(name, annotation) of each parameter of a pybind11 function, from its
    signature line."""
    for line in (function.__doc__ or "").splitlines():
        m = re.match(r"^(?:\d+\. )?\w+\((.*)\) -> ", line)
        if m:
            found = []
            for part in re.split(r", (?![^\[]*\])", m.group(1)):
                name, _, rest = part.partition(":")
                if name.strip() and name.strip() not in ("*", "self"):
                    found.append((name.strip(), rest.split("=")[0].strip()))
            return found
    return []


INTS = [0, 1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 32, 401, -1, 2**31 - 1, -2**31]
FLOATS = [0.0, 1.0, -1.0, 0.1, 0.49, 1.1, 1e-4, 1e4, 1e-12, 1e-310, 1e300, 1e308, math.nan, math.inf, -math.inf,
          1000.0, 48000.0, 1e6]


def typed_value(rng, annotation):
    """A value of the annotated type, often a strange one; now and then any value."""
    if rng.random() < 0.1:
        return random_value(rng)
    if annotation.startswith("Optional["):
        return None if rng.random() < 0.3 else typed_value(rng, annotation[9:-1])
    if annotation == "int":
        return rng.choice(INTS)
    if annotation == "float":
        return rng.choice(FLOATS)
    if annotation == "bool":
        return rng.random() < 0.5
    if annotation == "str":
        return rng.choice(TEXTS)
    if annotation == "complex":
        return complex(rng.choice(FLOATS), rng.choice(FLOATS))
    if annotation.startswith("numpy.ndarray"):
        shape = rng.choice([(0,), (1,), (5,), (2, 3), (300,)])
        values = np.array([rng.choice(FLOATS) for _ in range(int(np.prod(shape)))]).reshape(shape)
        if "complex" in annotation:
            values = values + 1j * np.roll(values, 1)
        return values
    if annotation.startswith("List"):
        return [rng.choice(["C1", "C2", "Gm_M1", "gm_m2", "R1", "V1", "nothing", ""]) for _ in range(rng.randrange(4))]
    if annotation.startswith("Dict[str, str]"):
        return {rng.choice(["C1", "Gm_M1", "gm_m2", "nothing"]): rng.choice(["a", "b", "*", "", "ab", "A"])
                for _ in range(rng.randrange(3))}
    if annotation.startswith("Dict"):
        return {rng.choice(["C1", "C2", "Gm_M1", "Rd_M1", "R1", "V1", "nothing"]): rng.choice(FLOATS + [0, 2])
                for _ in range(rng.randrange(3))}
    if annotation.endswith("Mosfet"):
        return kolp.Mosfet(proportional_capacitances=rng.random() < 0.5, cgs=rng.choice(FLOATS),
                           proportional_gds=rng.random() < 0.5, gds=rng.choice(FLOATS))
    return random_value(rng)


class Subjects:
    """Circuits and analyses to call methods on, some made by the fuzzer."""

    def __init__(self, rng):
        self.rng = rng
        self.circuits = [kolp.read_text(t, phases=p, fs=1.0) for t, p in zip(NETLISTS, PHASES)]
        self.functions = [c.analyze(output_node=n) for c, n in zip(self.circuits, NODES)]

    def circuit(self):
        return self.rng.choice(self.circuits)

    def function(self):
        return self.rng.choice(self.functions)


def entries(subjects):
    """(name, callable target maker, pybind function) for every entry point."""
    out = [("read_text", lambda: kolp.read_text, kolp.read_text), ("read", lambda: kolp.read, kolp.read),
           ("gain_db", lambda: kolp.gain_db, kolp.gain_db), ("phase_deg", lambda: kolp.phase_deg, kolp.phase_deg),
           ("Mosfet", lambda: kolp.Mosfet, kolp.Mosfet.__init__)]
    for name in ("with_values", "analyze"):
        out.append((f"Circuit.{name}", lambda n=name: getattr(subjects.circuit(), n), getattr(kolp.Circuit, name)))
    for name, member in vars(kolp.Functions).items():
        if not name.startswith("_") and callable(member):
            out.append((f"Functions.{name}", lambda n=name: getattr(subjects.function(), n), member))
    return out


def call_once(rng, subjects, table):
    name, target, function = rng.choice(table)
    params = parameters(function)
    args, kwargs = [], {}
    # Some leading parameters by position, some others by name.
    positional = rng.randrange(0, len(params) + 1) if params else rng.randrange(0, 2)
    for k in range(positional):
        if k < len(params):
            name_k, annotation = params[k]
            if name == "read_text" and name_k == "text" and rng.random() < 0.8:
                args.append(random_text(rng))
            elif name == "read" and name_k == "path" and rng.random() < 0.8:
                args.append(str(SOURCE / "examples" / rng.choice(["biquad", "biquad.net", "nowhere", ".",
                                                                   "biquad.net\0x", "three_phase"])))
            else:
                args.append(typed_value(rng, annotation))
        else:
            args.append(random_value(rng))
    rest = params[positional:]
    for pname, annotation in rng.sample(rest, k=min(len(rest), rng.randrange(0, 4))):
        kwargs[pname] = typed_value(rng, annotation)
    if name == "read" and args and not isinstance(args[0], (str, os.PathLike)):
        args[0] = str(args[0])  # a name, never a descriptor or a pipe to wait on
    subject = target()
    described = f"{name}({', '.join([repr(a)[:200] for a in args] + [f'{k}={v!r}'[:200] for k, v in kwargs.items()])})"
    if hasattr(subject, "__self__") and isinstance(subject.__self__, kolp.Functions):
        described += f" on a function of denominator {subject.__self__.denominator!r}"
    try:
        result = subject(*args, **kwargs)
    except kolp.Error as e:
        assert e.message and str(e).startswith(e.message), (name, args, kwargs, repr(e))
        return name, type(e).__name__
    except TypeError:
        return name, "TypeError"
    except Exception as e:
        raise AssertionError(f"{described}: {type(e).__name__}: {e}") from e
    if isinstance(result, kolp.Circuit) and len(subjects.circuits) < 30 and result.equations < 60:
        subjects.circuits.append(result)
    if isinstance(result, kolp.Functions):
        # An analysis that is accepted has a monic denominator of finite coefficients.
        d = result.denominator
        assert d[-1] == 1 and np.isfinite(d).all(), f"{described}: denominator {d!r}"
    if isinstance(result, kolp.Functions) and len(subjects.functions) < 30:
        subjects.functions.append(result)
    return name, "ok"


def run(seconds, seed):
    rng = random.Random(seed)
    subjects = Subjects(rng)
    table = entries(subjects)
    outcomes = {}
    calls = 0
    end = time.monotonic() + seconds
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        while time.monotonic() < end:
            state = rng.getstate()
            try:
                key = call_once(rng, subjects, table)
            except BaseException as e:
                if isinstance(e, KeyboardInterrupt):
                    raise
                rng.setstate(state)
                raise AssertionError(f"seed {seed}, call {calls}: {e}") from e
            outcomes[key] = outcomes.get(key, 0) + 1
            calls += 1
    return calls, outcomes


if __name__ == "__main__":
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 10
    seed = int(sys.argv[2]) if len(sys.argv) > 2 else int(os.environ.get("KOLP_FUZZ_SEED", "1") or 0) or \
        random.randrange(1, 2**31)
    calls, outcomes = run(seconds, seed)
    reached = sorted({name for name, _ in outcomes})
    print(f"python entries: {calls} calls, seed {seed}, {len(reached)} entries reached, "
          f"{sum(n for (_, o), n in outcomes.items() if o == 'ok')} accepted")
