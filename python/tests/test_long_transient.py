"""A long transient of the program (10^5 phase steps, past the 401 samples a
plot of the small programs holds) exported and checked sample by sample
against a time-domain simulation of the circuit: the nodal equations of
each phase solved from the samples of the phase before, apart from the
program's network functions."""
import re

import numpy as np
import pytest

import direct_solve
from conftest import EXAMPLES

STEPS = 100000
FS = 1000.0


def phase_maps(text, P, output):
    """For each phase q: v_q = F_q v_(q-1) + g_q u, the node voltages of the
    phase from those of the phase before and the source value u."""
    nodes, elements, switches, nullors = direct_solve.parse(text, P)
    maps = {}
    for q in range(1, P + 1):
        extra = [("S", s) for s in switches if q in s[2]] + [("O", o) for o in nullors]
        extra += [(e[0], e) for e in elements if e[0] in "VE"]
        size = nodes + len(extra)
        A = np.zeros((size, size))
        B = np.zeros((size, nodes))  # on the previous phase's voltages
        s = np.zeros(size)

        parent = list(range(nodes + 1))

        def find(x):
            while parent[x] != x:
                x = parent[x]
            return x

        for a, b, ps in switches:
            if q in ps:
                parent[find(a)] = find(b)
        for e in elements:
            if e[0] in "VE":
                parent[find(e[1])] = find(e[2])
        conductive = {find(0)} | {find(o[2]) for o in nullors}
        for e in elements:
            if e[0] != "C":
                conductive |= {find(e[1]), find(e[2])}
        capacitive = {n: find(n) not in conductive for n in range(1, nodes + 1)}

        def branch(a, b, c, d, value, on_charge, into):
            for node, sign in ((a, 1), (b, -1)):
                if node == 0 or capacitive[node] != on_charge:
                    continue
                for col, cs in ((c, 1), (d, -1)):
                    if col:
                        into[node - 1, col - 1] += sign * cs * value

        for e in elements:
            if e[0] == "R":
                branch(e[1], e[2], e[1], e[2], 1 / e[3], False, A)
            elif e[0] == "G":
                branch(e[1], e[2], e[4], e[5], e[3], False, A)
            elif e[0] == "C":
                branch(e[1], e[2], e[1], e[2], e[3], True, A)
                branch(e[1], e[2], e[1], e[2], -e[3], True, B)
            elif e[0] == "I":
                for node, sign in ((e[1], -1), (e[2], 1)):
                    if node and not capacitive[node]:
                        s[node - 1] += sign * e[3]
        for k, (kind, e) in enumerate(extra):
            j = nodes + k
            if kind in "SVE":
                a, b = (e[0], e[1]) if kind == "S" else (e[1], e[2])
                for node, sign in ((a, 1), (b, -1)):
                    if node:
                        A[node - 1, j] += sign
                        A[j, node - 1] += sign
                if kind == "V":
                    s[j] = e[3]
                if kind == "E":
                    for node, sign in ((e[4], -1), (e[5], 1)):
                        if node:
                            A[j, node - 1] += sign * e[3]
            else:
                x, y, out = e
                for node, sign in ((x, 1), (y, -1)):
                    if node:
                        A[j, node - 1] += sign
                if out:
                    A[out - 1, j] += 1
        M = np.linalg.inv(A)
        maps[q] = (-(M @ B)[:nodes], (M @ s)[:nodes])
    return nodes, maps


def simulate(text, P, output, u):
    nodes, maps = phase_maps(text, P, output)
    v = np.zeros(nodes)
    y = np.empty(len(u))
    for k, value in enumerate(u):
        F, g = maps[k % P + 1]
        v = F @ v + g * value
        y[k] = v[output - 1]
    return y


def script(kind):
    setup = f'''set "Netlist File" "Filename" {EXAMPLES}/biquad.net
set "Netlist File" "Number of phases" 2
press "Netlist File" "Read"
set "Analysis and Sampling Parameters" "Sampling frequency (Hz)" {FS}
set "Analysis and Sampling Parameters" "Output node for sensitivity" 9
press "Analysis and Sampling Parameters" "Analyze"
choose "Transient Response Parameters" "Input" "{kind}"
set "Transient Response Parameters" "Amplitude (A)" 2
set "Transient Response Parameters" "Sin freq. (Hz)" 3.7
set "Transient Response Parameters" "Phase steps" {STEPS}
press "Transient Response Parameters" "Plot"
export long.csv transient
plotmenu "Transient Response" "save in report file"
set "Report File" "Filename" long.klp
press "Report File" "Open"
plotmenu "Transient Response" "close report file"
'''
    return setup


@pytest.mark.parametrize("kind", ["step", "sinusoid"])
def test_a_long_run_follows_the_circuit(run_kolp, kind):
    code, out, where = run_kolp(script(kind), "--strict")
    assert code == 0, out[-2000:]
    table = np.loadtxt(where / "long.csv", delimiter=",", skiprows=1)
    assert table.shape == (STEPS + 1, 4)
    t, phase, u, vo = table.T
    k = np.arange(STEPS + 1)
    np.testing.assert_allclose(t, k / (2 * FS), rtol=1e-12, atol=0)
    np.testing.assert_array_equal(phase, k % 2 + 1)
    expected_input = 2 * np.ones_like(t) if kind == "step" else 2 * np.sin(2 * np.pi * 3.7 * t)
    np.testing.assert_allclose(u, expected_input, rtol=0, atol=1e-9)
    y = simulate((EXAMPLES / "biquad.net").read_text(), 2, 9, u)
    scale = np.abs(y).max()
    assert scale > 0.1
    np.testing.assert_allclose(vo, y, rtol=0, atol=1e-9 * scale)
    # The report's table lists every sample, to its printed precision.
    lines = (where / "long.klp").read_text().splitlines()
    rows = [l for l in lines[lines.index("Transient response:"):] if re.fullmatch(r"(\s+-?\d+\.\d{9}){3}", l)]
    assert len(rows) == STEPS + 1
    report = np.array([[float(x) for x in l.split()] for l in rows[::997] + rows[-1:]])
    np.testing.assert_allclose(report, table[list(range(0, STEPS + 1, 997)) + [STEPS]][:, [0, 2, 3]], rtol=0,
                               atol=5.1e-10)
