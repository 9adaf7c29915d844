"""The module's responses against two computations it does not share: the
returned polynomials through scipy.signal.freqz, and a direct numpy solve
of the same circuit, for circuits of one, two and three phases."""
import numpy as np
import pytest
from scipy import signal

import kolp
import direct_solve
from conftest import EXAMPLES

# One phase: a transconductor stage into a capacitive divider; its
# functions are polynomials in z with common factors, the response flat.
ONE_PHASE = """4
* one phase: a transconductor stage into a capacitive divider
V1 1 0 1
R1 1 2 1
G1 3 0 2 0 2
R2 3 0 0.5
C1 3 4 1
C2 4 0 3
"""

CIRCUITS = [
    # name, netlist text, phases, output node, Cgs per Gm (None: Cgs = 1)
    ("one phase", ONE_PHASE, 1, 4, None),
    ("SC biquad", (EXAMPLES / "biquad.net").read_text(), 2, 9, None),
    ("SI integrator", (EXAMPLES / "integrator.net").read_text(), 2, 4, None),
    ("three-phase delay line", (EXAMPLES / "three_phase.net").read_text(), 3, 5, None),
    # Transistors of 100 uS, 0.1 pF: conductances and capacitances far from 1.
    ("SI biquad at real values", (EXAMPLES / "si_biquad.net").read_text(), 2, 8, 1e-9),
]


def functions(text, phases, node, cgs):
    mosfet = None if cgs is None else kolp.Mosfet(proportional_capacitances=True, cgs=cgs, cgd=0)
    return kolp.read_text(text, phases=phases, mosfet=mosfet, fs=1.0).analyze(output_node=node)

ANGLES = np.array([0.013, 0.3, 1.1, 2.5, 3.1])  # theta of z = e^(j theta), poles avoided


@pytest.mark.parametrize("name,text,phases,node,cgs", CIRCUITS, ids=[c[0] for c in CIRCUITS])
def test_response_equals_freqz_of_the_polynomials(name, text, phases, node, cgs):
    f = functions(text, phases, node, cgs)
    T = f.frequency_response(ANGLES, unit="rad/s", hold=False)
    b, a = f.transfer_function()
    _, H = signal.freqz(b, a, worN=ANGLES / phases)
    np.testing.assert_allclose(T, H, rtol=1e-12)
    # The same from the coefficient arrays by hand: N(w) / (P D(z)).
    w, z = np.exp(1j * ANGLES / phases), np.exp(1j * ANGLES)
    by_hand = np.polyval(f.numerator()[::-1], w) / (phases * np.polyval(f.denominator[::-1], z))
    np.testing.assert_allclose(T, by_hand, rtol=1e-12)
    # The hold multiplies by (1 - e^(-jx)) / (jx), x = theta / P.
    x = ANGLES / phases
    np.testing.assert_allclose(f.frequency_response(ANGLES, unit="rad/s"), T * (1 - np.exp(-1j * x)) / (1j * x),
                               rtol=1e-12)


@pytest.mark.parametrize("name,text,phases,node,cgs", CIRCUITS, ids=[c[0] for c in CIRCUITS])
def test_response_equals_a_direct_solve(name, text, phases, node, cgs):
    f = functions(text, phases, node, cgs)
    T = f.frequency_response(ANGLES, unit="rad/s", hold=False)
    direct = np.array([direct_solve.global_response(text, phases, t, node, cgs) for t in ANGLES])
    np.testing.assert_allclose(T, direct, rtol=1e-9)
    for p in range(1, phases + 1):
        for q in range(1, phases + 1):
            Tp = f.frequency_response(ANGLES, unit="rad/s", hold=False, kind="partial", input_phase=p,
                                      output_phase=q)
            dp = np.array([direct_solve.partial_response(text, phases, t, node, p, q, cgs) for t in ANGLES])
            # A function that is exactly zero shows as the program's tiny value.
            np.testing.assert_allclose(Tp, dp, rtol=1e-9, atol=2e-11 * max(1, np.abs(direct).max()))


def test_the_hertz_scale_and_the_sampling_frequency():
    text, phases, node, _ = CIRCUITS[1][1:]
    f = kolp.read_text(text, phases=phases, fs=1.0).analyze(output_node=node)
    fs = 48000.0
    hz = ANGLES / (2 * np.pi) * fs
    np.testing.assert_allclose(f.frequency_response(hz, unit="Hz", fs=fs),
                               f.frequency_response(ANGLES, unit="rad/s"), rtol=1e-12)
