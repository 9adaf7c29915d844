"""The partial functions as systems in z for scipy.signal: their frequency
responses against the module's and a direct solve of the circuit, their
step and impulse responses against the module's transient, for circuits
of one, two, three and eight phases."""
import warnings

import numpy as np
import pytest
from scipy import signal

import kolp
import direct_solve
from conftest import EXAMPLES
from test_crosscheck import ONE_PHASE

# Eight phases: an input sampled in phase 1 is shared into a held node in
# phase 5, which a switched capacitor drains in phases 3 and 7.
EIGHT_PHASES = """4
* eight phases: sampled in 1, shared in 5, drained through C4 in 3 and 7
V1 1 0 1
S1 1 3 1
C3 3 0 1
S2 3 2 5
C1 2 0 4
S3 2 4 3
C4 4 0 2
S4 4 0 7
"""

CIRCUITS = [
    # name, netlist text, phases, output node
    ("one phase", ONE_PHASE, 1, 4),
    ("SC biquad", (EXAMPLES / "biquad.net").read_text(), 2, 9),
    ("three-phase delay line", (EXAMPLES / "three_phase.net").read_text(), 3, 5),
    ("eight phases", EIGHT_PHASES, 8, 2),
]
FS = 48000.0
ANGLES = np.array([0.013, 0.3, 1.1, 2.5, 3.1])


def pairs(P):
    return [(j, p) for j in range(1, P + 1) for p in range(1, P + 1)]


@pytest.mark.parametrize("name,text,P,node", CIRCUITS, ids=[c[0] for c in CIRCUITS])
def test_the_system_in_z_gives_the_response(name, text, P, node):
    f = kolp.read_text(text, phases=P, fs=FS).analyze(output_node=node)
    nonzero = 0
    for j, p in pairs(P):
        choice = dict(kind="partial", input_phase=j, output_phase=p)
        T = f.frequency_response(ANGLES * FS, unit="rad/s", hold=False, **choice)
        direct = np.array([direct_solve.partial_response(text, P, t, node, j, p, None) for t in ANGLES])
        b, a, delay = f.z_transfer_function(input_phase=j, output_phase=p)
        sys = f.dlti(input_phase=j, output_phase=p)
        assert sys.dt == 1 / FS and sys.delay == delay
        if not np.any(b):
            assert np.abs(direct).max() < 1e-12
            continue
        nonzero += 1
        # The output phase lags the input phase by its distance, modulo a period.
        assert delay == ((p - j) % P) / P
        assert len(b) == len(a) and a[0] == 1
        lag = np.exp(-1j * ANGLES * delay)
        _, h = signal.freqz(b, a, worN=ANGLES)
        scale = np.abs(T).max()
        np.testing.assert_allclose(h * lag / P, T, rtol=0, atol=1e-12 * scale)
        np.testing.assert_allclose(h * lag / P, direct, rtol=0, atol=1e-9 * scale)
        _, h2 = sys.freqresp(w=ANGLES)
        np.testing.assert_allclose(h2 * lag / P, T, rtol=0, atol=1e-12 * scale)
    assert nonzero > 0


@pytest.mark.parametrize("name,text,P,node", CIRCUITS, ids=[c[0] for c in CIRCUITS])
def test_the_system_in_z_gives_the_transient(name, text, P, node):
    f = kolp.read_text(text, phases=P, fs=FS).analyze(output_node=node)
    steps = 20 * P
    for j, p in pairs(P):
        sys = f.dlti(input_phase=j, output_phase=p)
        b, a, _ = f.z_transfer_function(input_phase=j, output_phase=p)
        for kind, response in (("step", signal.dstep), ("impulse", signal.dimpulse)):
            run = f.transient(input=kind, steps=steps, kind="partial", input_phase=j, output_phase=p)
            if not np.any(b):
                assert not np.any(run["output"])
                continue
            at_p = run["phase"] == p
            # Output sample n comes delay periods after input sample n.
            times = (np.arange(20) + (j - 1) / P + sys.delay) / FS
            first = np.searchsorted(run["time"][at_p], times[0] - 0.5 / (P * FS))
            kolp_out = run["output"][at_p][first:first + 12]
            np.testing.assert_allclose(run["time"][at_p][first:first + 12], times[:12], rtol=1e-12)
            # Before the first input sample arrives the output is at rest.
            assert not np.any(run["output"][at_p][:first])
            _, (y,) = response(sys, n=12)
            scale = max(1.0, np.abs(kolp_out).max())
            np.testing.assert_allclose(y[:, 0], kolp_out, rtol=0, atol=1e-12 * scale)
            x = np.ones(12) if kind == "step" else np.eye(1, 12)[0]
            np.testing.assert_allclose(signal.lfilter(b, a, x), kolp_out, rtol=0, atol=1e-12 * scale)


def test_the_adjoint_network_in_z_runs_backwards():
    text, P, node = CIRCUITS[2][1:]
    f = kolp.read_text(text, phases=P, fs=FS).analyze(output_node=node)
    for j, p in pairs(P):
        b, a, delay = f.z_transfer_function(input_phase=j, output_phase=p, network="adjoint")
        if not np.any(b):
            continue
        assert delay == ((j - p) % P) / P
        T = f.frequency_response(ANGLES * FS, unit="rad/s", hold=False, kind="partial", input_phase=j,
                                 output_phase=p, network="adjoint")
        _, h = signal.freqz(b, a, worN=ANGLES)
        np.testing.assert_allclose(h * np.exp(-1j * ANGLES * delay) / P, T, rtol=0, atol=1e-12 * np.abs(T).max())


def test_the_system_in_z_without_a_sampling_frequency():
    f = kolp.read_text(CIRCUITS[1][1], phases=2).analyze(output_node=9)
    assert f.dlti(output_phase=2).dt is True
    assert f.dlti(output_phase=2, fs=1000.0).dt == 1e-3
    with pytest.raises(kolp.ParameterError, match="^Invalid phase$"):
        f.dlti(input_phase=3)
    # Made without scipy's warnings on leading zeros, a zero function too.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        f.dlti(input_phase=1, output_phase=2)
        assert not np.any(f.dlti(input_phase=2, output_phase=2).num)
