"""The kolp module against the program: the same reading, the same
functions and results, the program's messages in its exceptions."""
import errno
import os
import pickle
import re
import signal
import subprocess
import sys
import textwrap
import threading

import numpy as np
import pytest

import kolp
from conftest import EXAMPLES

BIQUAD = (EXAMPLES / "biquad.net").read_text()
INTEGRATOR = (EXAMPLES / "integrator.net").read_text()


def test_reading_lists_what_the_program_lists(run_kolp):
    code, out, _ = run_kolp(f'set "Netlist File" "Filename" {EXAMPLES}/integrator.net\npress "Netlist File" "Read"\n')
    assert code == 0
    c = kolp.read(str(EXAMPLES / "integrator.net"), phases=2)
    assert out.splitlines()[1:] == c.listing
    assert (c.nodes, c.phases, c.variables, c.equations, c.complexity_order) == (4, 2, 4, 5, 1)
    # A name without an extension gets ".net"; CR LF reads as LF.
    assert kolp.read(str(EXAMPLES / "integrator")).listing == c.listing
    assert kolp.read_text(INTEGRATOR.replace("\n", "\r\n")).listing == c.listing
    names = [e["name"] for e in c.elements]
    assert names == ["I1", "Gm_M1", "Rd_M1", "CgsM1", "Gm_M2", "Rd_M2", "CgsM2", "Gm_M3", "Rd_M3", "CgsM3"]
    assert c.elements[1] == {"name": "Gm_M1", "kind": "transconductor", "nodes": (1, 0, 2, 0), "source_slot": None,
                             "value": 1.0}
    assert c.elements[2]["value"] == pytest.approx(100.0)


def test_mosfet_parameters_shape_the_expansion():
    c = kolp.read_text(INTEGRATOR, mosfet=kolp.Mosfet(proportional_capacitances=True, cgs=2, cgd=0.5))
    kinds = [(e["name"], e["value"]) for e in c.elements if e["kind"] == "capacitor"]
    assert kinds[:2] == [("CgsM1", 2.0), ("CgdM1", 0.5)]


FAILURES = [
    # netlist text, phases, class, message, line, hint
    ("2\nX1 1 0 1\n", 2, kolp.NetlistError, "X1:  Unknown element", 2,
     'line 2: "X1": an element line begins with R, C, I, V, G, E, A, M, S or O, a comment with *'),
    ("3\nR1 1 0 1\nC1 2 4 1\n", 2, kolp.NetlistError, "C1: 2(a),4: Invalid node", 3,
     "line 3: node 4 is beyond the 3 nodes that line 1 declares; raise the number on line 1"),
    ("3\nV1 1 2 1\nR1 1 0 1\nS1 2 1 2\n", 2, kolp.NetlistError, "S1: 2(a),1(b),2: Forbidden circuit", 4, None),
    ("2\nS1 1 2 3\n", 2, kolp.NetlistError, "S1: 1(a),2(b),3: Invalid phase", 2, "line 2: phase 3 is beyond the 2 "),
    ("1\nR1 1 0 1k\n", 2, kolp.NetlistError, "Invalid numerical format", 2,
     'line 2: "1k" is not a number: unit suffixes are not read; write 1e3'),
    ("3\r\nR1 1 0 1\r\n* the decimal mark\r\nC1 1 2\r\n 2,5\r\n", 2, kolp.NetlistError,
     "Invalid numerical format", 5, 'line 5: "2,5" is not a number: line 4 (C1) ends before all its fields'),
    ("201\n", 1, kolp.NetlistError, "The maximum number of variables is 200", 1, None),
]


@pytest.mark.parametrize("text,phases,error,message,line,hint", FAILURES)
def test_reading_failures_carry_the_programs_message(text, phases, error, message, line, hint):
    with pytest.raises(error) as raised:
        kolp.read_text(text, phases=phases)
    e = raised.value
    assert isinstance(e, kolp.Error)
    assert e.message == message
    # The line where the reading stopped, as written, and the program's hint.
    assert e.line == line
    assert e.text == text.replace("\r", "").split("\n")[line - 1]
    if hint is None:
        assert e.hint is None
    else:
        assert e.hint.startswith(hint)
    assert str(e).splitlines() == [message] + ([e.hint] if hint else []) + [f"{line:5} | {e.text}"]
    # The details survive pickling (as for a worker process's failure).
    copy = pickle.loads(pickle.dumps(e))
    assert (type(copy), str(copy), copy.line, copy.hint) == (type(e), str(e), e.line, e.hint)


def test_failures_beyond_lines():
    # A limit of the whole circuit belongs to no line.
    chain = "30\n" + "".join(f"R{k} {k} {k + 1} 1\n" for k in range(1, 30)) + "R30 30 0 1\n"
    with pytest.raises(kolp.NetlistError) as raised:
        kolp.read_text(chain, phases=16)
    assert raised.value.message == "The maximum number of equations is 400"
    assert (raised.value.line, raised.value.text, str(raised.value)) == (None, None, raised.value.message)
    with pytest.raises(kolp.FileError) as raised:
        kolp.read("nowhere")
    assert (str(raised.value), raised.value.errno, raised.value.filename) == ("File nowhere.net not found",
                                                                              errno.ENOENT, "nowhere.net")


def test_other_failures(tmp_path):
    with pytest.raises(kolp.FileError, match="^File nowhere.net not found$") as raised:
        kolp.read("nowhere")
    assert isinstance(raised.value, FileNotFoundError)
    # Node 3 of this memory cell has nothing that conducts.
    cell = kolp.read_text("3\n* SI memory cell\nM1 1 1 0 1 0\nS1 1 2 1\nM2 3 2 0 1 0\nI1 0 1 1\n")
    with pytest.raises(kolp.AnalysisError) as raised:
        cell.analyze()
    e = raised.value
    assert e.message == "System determinant too small"
    assert (e.equation, e.node, e.phase) == (2, 3, 1)
    assert e.hint == ("Equation 2 (node 3 in phase 1) has no usable pivot: node 3 may have no conductance to the "
                      "rest of the circuit in that phase")
    assert str(e) == e.message + "\n" + e.hint
    c = kolp.read_text(BIQUAD, fs=1.0)
    cases = [
        (lambda: c.analyze(radius=0), kolp.ParameterError, "Invalid interpolation circle radius"),
        (lambda: c.analyze(dispersion=-1), kolp.ParameterError, "Invalid polynomial dispersion factor"),
        (lambda: c.analyze(complexity=32), kolp.AnalysisError, "The maximum degree is 31"),
        (lambda: c.analyze(output_node=99), kolp.ParameterError, "Invalid output node"),
        (lambda: c.analyze(threads=-1), kolp.ParameterError,
         "Invalid thread count: give 0 (one per core, at most 8) or more"),
        (lambda: c.analyze().frequency_response([1], fs=0), kolp.ParameterError, "Invalid sampling frequency"),
        (lambda: c.analyze().deviations([1], node=5), kolp.ParameterError,
         "Deviations not available for the current output node"),
        (lambda: c.analyze().numerator(kind="total"), kolp.ParameterError, "Invalid numerator type total"),
        (lambda: c.analyze().frequency_response([1], unit="kHz"), kolp.ParameterError, "Invalid frequency unit kHz"),
        (lambda: c.with_values({"nothing": 1}), kolp.ParameterError, "No element nothing"),
    ]
    for call, error, message in cases:
        with pytest.raises(error) as raised:
            call()
        assert str(raised.value) == message


def listed_polynomial(lines, heading):
    at = lines.index(heading) + 1
    coefficients = []
    while at < len(lines) and " z^(" in lines[at]:
        coefficients.append(float(lines[at].split(" z^(")[0].replace("E", "e")))
        at += 1
    return coefficients


def test_polynomials_and_roots_as_the_program_lists_them(run_kolp):
    code, out, _ = run_kolp(textwrap.dedent(f'''\
        set "Netlist File" "Filename" {EXAMPLES}/biquad.net
        press "Netlist File" "Read"
        set "Analysis and Sampling Parameters" "Output node for sensitivity" 9
        press "Analysis and Sampling Parameters" "Analyze"
        press "Numerator Parameters" "List"
        press "Poles and Zeros Parameters" "List"
        choose "Numerator Parameters" "Type" "Partial"
        set "Numerator Parameters" "Partial numerator output phase" 2
        press "Numerator Parameters" "List"
        '''))
    assert code == 0
    lines = out.splitlines()
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    np.testing.assert_allclose(f.denominator, listed_polynomial(lines, "Denominator:"), rtol=5e-7)
    np.testing.assert_allclose(f.numerator(), listed_polynomial(lines, "Global numerator N(9):"), rtol=5e-7)
    partial = f.numerator(kind="partial", input_phase=1, output_phase=2)
    listed = listed_polynomial(lines, "Partial numerator N(9,1,2):")
    np.testing.assert_allclose(partial[np.nonzero(partial)], listed, rtol=5e-7)
    at = lines.index("Denominator roots in the z^(1/2) domain:") + 1
    listed_roots = []
    while lines[at].startswith("z("):
        parts = lines[at].split(":", 1)[1].replace("j", "").split()
        listed_roots.append(complex(float(parts[0].replace("E", "e")), float(parts[1].replace("E", "e"))))
        at += 1
    poles = f.poles()
    np.testing.assert_allclose(poles.w, listed_roots, rtol=5e-7)
    # The z roots are those of the denominator, each P w roots; Q and the
    # natural frequency belong to the pair.
    np.testing.assert_allclose(np.polyval(f.denominator[::-1], poles.z), 0, atol=1e-12)
    np.testing.assert_allclose(np.sort_complex(poles.w ** 2), np.sort_complex(np.repeat(poles.z, 2)), atol=1e-12)
    s = np.log(poles.z)
    np.testing.assert_allclose(poles.natural_frequency, np.abs(s) / (2 * np.pi))
    np.testing.assert_allclose(poles.q, -np.abs(s) / (2 * s.real))
    zeros = f.zeros()
    np.testing.assert_allclose(np.polyval(f.numerator()[::-1], zeros.w), 0, atol=1e-12)


def test_response_deviations_and_sensitivities(run_kolp):
    code, out, _ = run_kolp(textwrap.dedent(f'''\
        set "Netlist File" "Filename" {EXAMPLES}/integrator.net
        press "Netlist File" "Read"
        set "Analysis and Sampling Parameters" "Output node for sensitivity" 4
        press "Analysis and Sampling Parameters" "Analyze"
        choose "Sensitivity Analysis Parameters" "Do sensitivity analysis" "yes"
        choose "Sensitivity Analysis Parameters" "Deviation" "deterministic"
        press "Frequency Response Parameters" "Plot"
        showresponse
        '''))
    assert code == 0
    points = np.array([[float(x) for x in l.split()] for l in out.splitlines()
                       if re.fullmatch(r"\s+\d+(\s+-?\d+\.\d{9}){5}", l)])
    f = kolp.read_text(INTEGRATOR, fs=1.0).analyze(output_node=4)
    T = f.frequency_response(points[:, 1], unit="rad/s")
    np.testing.assert_allclose(kolp.gain_db(T), points[:, 2], atol=5.1e-10)
    np.testing.assert_allclose(kolp.phase_deg(T), points[:, 3], atol=5.1e-10)
    gain, phase = f.deviations(points[:, 1], statistical=False, unit="rad/s")
    np.testing.assert_allclose(gain, points[:, 4], atol=5.1e-10)
    np.testing.assert_allclose(phase, points[:, 5], atol=5.1e-10)
    # A sensitivity is the relative change of T with a small relative change
    # of the element.
    c = kolp.read_text(INTEGRATOR, fs=1.0)
    S = f.sensitivities(0.3, unit="rad/s")
    assert sorted(S) == ["Gm_M1", "Gm_M2", "Gm_M3"]
    h = 1e-6
    for name, value in S.items():
        moved = c.with_values({name: 1 + h}).analyze(output_node=4).frequency_response([0.3], unit="rad/s", hold=False)
        base = f.frequency_response([0.3], unit="rad/s", hold=False)
        assert np.log(moved[0] / base[0]) / h == pytest.approx(value, rel=1e-4, abs=1e-7)
    # Grouped elements add before they are squared.
    statistical, _ = f.deviations([0.3], unit="rad/s")
    grouped, _ = f.deviations([0.3], unit="rad/s", groups={"gm_m1": "a", "GM_M2": "a"})
    real = {k: v.real for k, v in S.items()}
    expected = 8.685889638 * np.sqrt((real["Gm_M1"] + real["Gm_M2"]) ** 2 + real["Gm_M3"] ** 2)
    assert grouped[0] == pytest.approx(expected, rel=1e-9)
    assert statistical[0] == pytest.approx(8.685889638 * np.sqrt(sum(x * x for x in real.values())), rel=1e-9)


def test_spectrum_and_transient_as_the_program_exports_them(run_kolp):
    code, out, where = run_kolp(textwrap.dedent(f'''\
        set "Netlist File" "Filename" {EXAMPLES}/biquad.net
        press "Netlist File" "Read"
        set "Analysis and Sampling Parameters" "Output node for sensitivity" 9
        press "Analysis and Sampling Parameters" "Analyze"
        choose "Frequency Response Parameters" "Frequency unit" "Hertz"
        set "Frequency Response Parameters" "Minimum frequency" 0.01
        set "Frequency Response Parameters" "Maximum frequency" 3
        set "Spectrum Parameters" "Input frequency" 0.1
        export spectrum.csv spectrum
        choose "Transient Response Parameters" "Input" "sinusoid"
        press "Transient Response Parameters" "Plot"
        export transient.csv transient
        '''), "--strict")
    assert code == 0, out
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    spectrum = f.spectrum(0.1, 0.01, 3, unit="Hz")
    exported = np.loadtxt(where / "spectrum.csv", delimiter=",", skiprows=1)
    np.testing.assert_array_equal(spectrum["image"], exported[:, 0])
    np.testing.assert_array_equal(spectrum["sign"], exported[:, 1])
    np.testing.assert_allclose(np.column_stack([spectrum["frequency"], spectrum["gain"], spectrum["phase"]]),
                               exported[:, 2:], rtol=1e-15)
    run = f.transient(input="sinusoid")
    exported = np.loadtxt(where / "transient.csv", delimiter=",", skiprows=1)
    assert len(run["time"]) == 80
    np.testing.assert_array_equal(np.column_stack([run["time"], run["phase"], run["input"], run["output"]]), exported)


def test_two_threads_give_what_each_gives_alone():
    circuits = [kolp.read_text(BIQUAD, fs=1.0), kolp.read_text(INTEGRATOR, fs=1.0)]
    nodes = [9, 4]
    freqs = np.geomspace(0.001, 0.5, 200)
    # The SC biquad varies its capacitors; the SI integrator its transconductors.
    selected = [[e["name"] for e in circuits[0].elements if e["kind"] == "capacitor"], None]

    def work(k):
        f = circuits[k].analyze(output_node=nodes[k])
        return (f.denominator, f.numerator(), f.poles().w, f.frequency_response(freqs),
                f.deviations(freqs, selected=selected[k])[0], f.transient(steps=100)["output"])

    alone = [work(0), work(1)]
    results = {}

    def run(k, rounds):
        results[k] = [work(k) for _ in range(rounds)]

    threads = [threading.Thread(target=run, args=(k, 20)) for k in (0, 1)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for k in (0, 1):
        for result in results[k]:
            for got, want in zip(result, alone[k]):
                np.testing.assert_array_equal(got, want)


def test_one_functions_object_shared_by_threads():
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    freqs = np.linspace(0.01, 0.49, 500)
    want = f.frequency_response(freqs)
    got = []

    def run():
        for _ in range(10):
            got.append(f.frequency_response(freqs))
            f.numerator(kind="partial", output_phase=2)

    threads = [threading.Thread(target=run) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert len(got) == 40
    for g in got:
        np.testing.assert_array_equal(g, want)


def test_ctrl_c_interrupts_a_long_computation():
    script = textwrap.dedent(f'''\
        import os, signal, threading, time, numpy as np, kolp
        f = kolp.read({str(EXAMPLES / "integrator.net")!r}, fs=1.0).analyze(output_node=4)
        freqs = np.linspace(0.01, 0.49, 6_000_000)
        threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
        start = time.monotonic()
        try:
            f.deviations(freqs)
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", time.monotonic() - start < 5)
        ''')
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120,
                          env=dict(os.environ))
    assert done.stdout.strip() == "interrupted True", done.stdout + done.stderr


def test_deviations_of_a_partial_function(run_kolp):
    code, out, _ = run_kolp(textwrap.dedent(f'''\
        set "Netlist File" "Filename" {EXAMPLES}/integrator.net
        press "Netlist File" "Read"
        set "Analysis and Sampling Parameters" "Output node for sensitivity" 4
        press "Analysis and Sampling Parameters" "Analyze"
        choose "Numerator Parameters" "Type" "Partial"
        set "Numerator Parameters" "Partial numerator output phase" 2
        choose "Sensitivity Analysis Parameters" "Do sensitivity analysis" "yes"
        press "Frequency Response Parameters" "Plot"
        showresponse
        '''), "--strict")
    assert code == 0, out
    points = np.array([[float(x) for x in l.split()] for l in out.splitlines()
                       if re.fullmatch(r"\s+\d+(\s+-?\d+\.\d{9}){5}", l)])
    f = kolp.read_text(INTEGRATOR, fs=1.0).analyze(output_node=4)
    choice = dict(kind="partial", input_phase=1, output_phase=2)
    T = f.frequency_response(points[:, 1], unit="rad/s", **choice)
    np.testing.assert_allclose(kolp.gain_db(T), points[:, 2], atol=5.1e-10)
    gain, phase = f.deviations(points[:, 1], unit="rad/s", **choice)
    np.testing.assert_allclose(gain, points[:, 4], atol=5.1e-10)
    np.testing.assert_allclose(phase, points[:, 5], atol=5.1e-10)
    assert not np.allclose(gain, f.deviations(points[:, 1], unit="rad/s")[0])
    # Results keep the shape of the frequencies.
    grid = points[:4, 1].reshape(2, 2)
    assert f.frequency_response(grid, unit="rad/s").shape == (2, 2)
    assert f.deviations(grid, unit="rad/s", **choice)[0].shape == (2, 2)
    np.testing.assert_array_equal(f.deviations(grid, unit="rad/s", **choice)[0].ravel(), gain[:4])


def test_interpolation_accuracy_is_reported():
    c = kolp.read_text(BIQUAD)
    assert c.analyze(output_node=9).interpolation_error < 1e-8
    # An estimated order below the circuit's cuts the polynomials short.
    with pytest.warns(kolp.AccuracyWarning, match="^Interpolation inaccurate: relative error [1-9]E[+-][0-9]{2} at order 1$"):
        low = c.analyze(output_node=9, complexity=1)
    assert low.interpolation_error > 1e-3
    assert low.log[-1].startswith("* Interpolation inaccurate: relative error ")


def test_threads_give_the_bits_of_one():
    # Every thread count gives the same polynomials, noise and check figure.
    c = kolp.read(os.path.join(EXAMPLES, "sc_lowpass.net"), phases=2)
    runs = [c.analyze(output_node=5, threads=t) for t in (1, 0, 3)]
    for f in runs[1:]:
        np.testing.assert_array_equal(f.denominator, runs[0].denominator)
        np.testing.assert_array_equal(f.numerator(), runs[0].numerator())
        np.testing.assert_array_equal(f.numerator(kind="partial", output_phase=2, network="adjoint"),
                                      runs[0].numerator(kind="partial", output_phase=2, network="adjoint"))
        assert f.interpolation_error == runs[0].interpolation_error
        assert f.log == runs[0].log


def public_callables():
    for name, value in vars(kolp).items():
        if name.startswith("_"):
            continue
        if isinstance(value, type) and not issubclass(value, BaseException):
            for attr, member in vars(value).items():
                if not attr.startswith("_") or attr == "__init__":
                    yield f"{name}.{attr}", member
        elif callable(value) and not isinstance(value, type):
            yield name, value


def test_signatures_name_real_types_and_every_entry_is_documented():
    import ast
    import pathlib
    assert re.fullmatch(r"\d+\.\d+\.\d+", kolp.__version__)
    for name, member in public_callables():
        doc = (member.fget.__doc__ + (member.__doc__ or "") if isinstance(member, property) else member.__doc__) or ""
        # C++ names leak when a type is bound after a signature uses it.
        assert not re.search(r"::|\(anonymous|std\b|kolp_python", doc), (name, doc.splitlines()[:2])
        # More than the signature: what help() shows a reader.
        text = [l for l in doc.splitlines()
                if l.strip() and not re.match(r"^(\w+)?\(.*\) -> |^\d+\. |^Overloaded", l)]
        if not name.endswith("__init__"):
            assert text, f"{name} has no docstring"
    # The stub beside the module names every public entry with its own signature.
    stub = pathlib.Path(kolp.__file__).with_name("__init__.pyi")
    tree = ast.parse(stub.read_text())
    named = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
    named |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
    assert {n for n in vars(kolp) if not n.startswith("_")} | {"__version__"} <= named
    assert (stub.parent / "py.typed").exists()


def test_every_entry_refuses_what_the_program_refuses(tmp_path):
    c = kolp.read_text(BIQUAD, fs=1.0)
    f = c.analyze(output_node=9)
    big = tmp_path / "big.net"
    big.write_bytes(b"* " * (8 << 20) + b"\n")
    refused = [
        # the call, the class, the message
        (lambda: c.analyze(radius=1e7), kolp.ParameterError, "Invalid interpolation circle radius"),
        (lambda: c.analyze(radius=float("inf")), kolp.ParameterError, "Invalid interpolation circle radius"),
        (lambda: c.analyze(radius=5e-5), kolp.ParameterError, "Invalid interpolation circle radius"),
        (lambda: c.analyze(dispersion=float("nan")), kolp.ParameterError, "Invalid polynomial dispersion factor"),
        # Below 1 every coefficient would be cut: a zero denominator.
        (lambda: c.analyze(dispersion=1e-12), kolp.ParameterError, "Invalid polynomial dispersion factor"),
        (lambda: c.analyze(min_nonzero=-1), kolp.ParameterError, "Invalid minimum non zero value"),
        # Beyond the largest degree at once, however large (no endless doubling).
        (lambda: c.analyze(complexity=2**30), kolp.AnalysisError, "The maximum degree is 31"),
        (lambda: c.with_values({"C1": float("nan")}), kolp.ParameterError,
         "C1: Value out of range (its magnitude must be 0 or from 1E-60 to 1E+60)"),
        (lambda: c.with_values({"C1": float("inf")}), kolp.ParameterError,
         "C1: Value out of range (its magnitude must be 0 or from 1E-60 to 1E+60)"),
        (lambda: kolp.read_text(INTEGRATOR).with_values({"Rd_M1": 0}), kolp.ParameterError,
         "Rd_M1: Zero resistance (a short circuit: merge the nodes or give a value)"),
        (lambda: kolp.read_text(INTEGRATOR, mosfet=kolp.Mosfet(cgs=float("nan"))), kolp.ParameterError,
         "Invalid Cgs for Gm=1"),
        (lambda: f.poles(tolerance=0), kolp.ParameterError, "Invalid error tolerance"),
        (lambda: f.poles(start=complex(1e61, 0)), kolp.ParameterError, "Invalid real approximation"),
        (lambda: f.zeros(start=complex(0, float("nan"))), kolp.ParameterError, "Invalid imag approximation"),
        (lambda: f.transient(amplitude=float("nan")), kolp.ParameterError, "Invalid amplitude"),
        (lambda: f.transient(input="sinusoid", frequency=float("inf")), kolp.ParameterError,
         "Invalid sinusoid frequency"),
        (lambda: f.transient(fs=1e-310), kolp.ParameterError, "Invalid sampling frequency"),
        (lambda: f.frequency_response([1], fs=-8000.0), kolp.ParameterError, "Invalid sampling frequency"),
        (lambda: f.frequency_response([0.1, None]), kolp.ParameterError, "Invalid frequency at index 1: nan"),
        (lambda: f.deviations([float("inf")]), kolp.ParameterError, "Invalid frequency at index 0: inf"),
        (lambda: f.sensitivities(float("nan")), kolp.ParameterError, "Invalid frequency"),
        (lambda: f.spectrum(float("nan"), 0, 1), kolp.ParameterError, "Invalid input frequency"),
        (lambda: f.spectrum(0.1, 0, 1e309), kolp.ParameterError, "Invalid maximum frequency"),
        (lambda: kolp.read(str(EXAMPLES / "biquad.net") + "\0x"), kolp.ParameterError,
         "Invalid file name: it holds a NUL character"),
        (lambda: kolp.read(big), kolp.FileError, f"File {big} cannot be read: it is too large for a netlist"),
        (lambda: kolp.read(tmp_path), kolp.FileError, f"File {tmp_path}.net not found"),
    ]
    for call, error, message in refused:
        with pytest.raises(error) as raised:
            call()
        assert raised.value.message == message
    with pytest.raises(kolp.FileError) as raised:
        kolp.read(big)
    assert (raised.value.errno, raised.value.filename) == (errno.EFBIG, str(big))
    (tmp_path / "dir.net").mkdir()
    with pytest.raises(kolp.FileError) as raised:
        kolp.read(tmp_path / "dir.net")
    assert raised.value.errno == errno.EISDIR


def test_a_frequency_in_hertz_needs_the_sampling_frequency():
    f = kolp.read_text(BIQUAD).analyze(output_node=9)
    calls = [lambda: f.frequency_response([1000.0]), lambda: f.deviations([1000.0]),
             lambda: f.sensitivities(1000.0), lambda: f.spectrum(1000.0, 0, 4000.0), lambda: f.transient()]
    for call in calls:
        with pytest.raises(kolp.ParameterError, match="^No sampling frequency: give fs"):
            call()
    # Given to read(), the circuit carries it, through with_values() too.
    c = kolp.read_text(BIQUAD, fs=48000.0)
    assert c.fs == 48000.0 and c.with_values({"C1": 1.0}).fs == 48000.0
    carried = c.analyze(output_node=9)
    assert (carried.fs, f.fs) == (48000.0, None)
    np.testing.assert_array_equal(carried.frequency_response([1000.0]), f.frequency_response([1000.0], fs=48000.0))
    np.testing.assert_array_equal(carried.frequency_response([1000.0], fs=8000.0),
                                  f.frequency_response([1000.0], fs=8000.0))
    assert carried.transient(steps=4)["time"][1] == 1 / (2 * 48000.0)
    # Natural frequencies need it too, and are nan without it.
    assert np.isnan(f.poles().natural_frequency).all()
    np.testing.assert_allclose(carried.poles().natural_frequency, f.poles(fs=48000.0).natural_frequency, rtol=0)


def test_a_root_search_in_trouble_says_so():
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    # A start far out needs a larger tolerance before it converges.
    with pytest.warns(kolp.AccuracyWarning, match="^Convergence problems: the tolerance for error was increased to "):
        far = f.poles(start=complex(100, 0))
    assert any("Convergence problems" in line for line in far.log)


def run_python(script):
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], capture_output=True, text=True,
                          timeout=120, env=dict(os.environ))
    return done.stdout.strip() + done.stderr[-2000:]


def test_a_signal_handler_that_calls_the_busy_object_gets_an_error_not_a_deadlock():
    out = run_python(f'''
        import os, signal, threading, numpy as np, kolp
        f = kolp.read({str(EXAMPLES / "integrator.net")!r}, fs=1.0).analyze(output_node=4)
        calls = []
        def handler(signum, frame):
            calls.append(1)
            f.numerator()
        signal.signal(signal.SIGUSR1, handler)
        threading.Timer(0.2, lambda: os.kill(os.getpid(), signal.SIGUSR1)).start()
        try:
            f.deviations(np.linspace(0.01, 0.49, 6_000_000))
            print("finished")
        except RuntimeError as e:
            print("refused", calls, "its own computation" in str(e))
        # The object is whole afterwards, and the handler may use it then.
        print(f.numerator().tolist() == kolp.read({str(EXAMPLES / "integrator.net")!r}).analyze(output_node=4).numerator().tolist())
        ''')
    assert out.splitlines()[:2] == ["refused [1] True", "True"], out


def test_ctrl_c_stops_gain_and_phase_of_many_points():
    out = run_python('''
        import os, signal, threading, time, numpy as np, kolp
        T = np.full(6_000_000, 0.3 + 0.4j)
        for convert in (kolp.gain_db, kolp.phase_deg):
            start = time.monotonic()
            convert(T)
            whole = time.monotonic() - start
            sent = []
            def interrupt():
                sent.append(time.monotonic())
                os.kill(os.getpid(), signal.SIGINT)
            start = time.monotonic()
            threading.Timer(whole / 10, interrupt).start()
            try:
                convert(T)
                print("finished")
            except KeyboardInterrupt:
                # Stopped well before the rest of the points were done.
                print("interrupted", time.monotonic() - sent[0] < whole / 2 or sent[0] - start > whole / 2)
        ''')
    assert out.splitlines()[:2] == ["interrupted True", "interrupted True"], out


def test_reading_polynomials_beside_sweeps_of_the_same_object():
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    freqs = np.linspace(0.01, 0.49, 2000)
    want = f.frequency_response(freqs)
    partials = {(j, p): f.numerator(kind="partial", input_phase=j, output_phase=p) for j in (1, 2) for p in (1, 2)}
    bad, done = [], threading.Event()

    def sweep():
        for _ in range(15):
            if not np.array_equal(f.frequency_response(freqs), want):
                bad.append("response")

    def read():
        while not done.is_set():
            for (j, p), n in partials.items():
                if not np.array_equal(f.numerator(kind="partial", input_phase=j, output_phase=p), n):
                    bad.append("numerator")

    sweeps = [threading.Thread(target=sweep) for _ in range(2)]
    reader = threading.Thread(target=read)
    reader.start()
    for t in sweeps:
        t.start()
    for t in sweeps:
        t.join()
    done.set()
    reader.join()
    assert bad == []


def test_a_long_transient_settles_at_the_response_at_zero_frequency():
    f = kolp.read_text(BIQUAD, fs=1.0).analyze(output_node=9)
    run = f.transient(input="step", steps=1_000_000)
    assert len(run["output"]) == 1_000_001
    np.testing.assert_array_equal(run["phase"][:4], [1, 2, 1, 2])
    assert run["time"][-1] == 1_000_000 / 2
    # Settled, the outputs of one clock period average to the response at
    # (nearly) zero frequency, which comes from the polynomials at z = 1.
    zero = f.frequency_response(np.array([1e-9]), unit="Hz", fs=1.0)[0]
    assert abs(run["output"][-2:].mean() - zero.real) < 1e-6
    with pytest.raises(kolp.ParameterError):
        f.transient(steps=1_000_001)
