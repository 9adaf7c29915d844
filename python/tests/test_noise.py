"""The noise analysis through Python: the textbook kT/C, the exact variance
against the integral of the density, and the same numbers as the program's
listing and export."""
import numpy as np
import pytest
from scipy import integrate

import kolp
from conftest import EXAMPLES

KT = 1.380649e-23 * 300
SAMPLED = "2\nV1 2 0 1\nS1 1 2 1\nC1 1 0 1e-12\n"


def test_sampled_capacitor_holds_kt_over_c():
    f = kolp.read_text(SAMPLED, phases=2).analyze(output_node=1)
    total = f.noise_total(node=1, output_phase=2, fs=1e6)
    assert total["variance"] == pytest.approx(KT / 1e-12, rel=1e-9)
    assert total["rms"] == pytest.approx(np.sqrt(KT / 1e-12), rel=1e-9)
    assert set(total["contributions"]) == {("S1", 1)}
    # Independent from period to period: a flat density.
    density = f.noise(np.array([0.0, 1e5, 4.9e5]), node=1, output_phase=2, fs=1e6)
    assert density == pytest.approx(np.full(3, 2 * KT / 1e-12 / 1e6), rel=1e-9)
    # A track-and-hold of V1: gain 1, so referred to V1 the density is the same.
    referred = f.noise(np.array([0.0, 1e5, 4.9e5]), node=1, output_phase=2, fs=1e6, input_referred=True)
    assert referred == pytest.approx(density, rel=1e-12)


def test_variance_is_the_integral_of_the_density():
    f = kolp.read(str(EXAMPLES / "sc_damped_integrator.net"), phases=2).analyze(output_node=5)
    fs = 1e6
    total = f.noise_total(node=5, output_phase=2, fs=fs, band=(0, fs / 2))
    area, _ = integrate.quad(lambda x: f.noise(np.array([x]), node=5, output_phase=2, fs=fs)[0], 0, fs / 2,
                             epsabs=0, epsrel=1e-10, limit=200)
    assert area == pytest.approx(total["variance"], rel=1e-8)
    assert total["band_variance"] == pytest.approx(total["variance"], rel=1e-8)
    assert sum(total["contributions"].values()) == pytest.approx(total["variance"], rel=1e-9)
    # The held output (one phase of the two) carries its images beyond fs/2.
    held = f.noise(np.array([0.75 * fs]), node=5, output_phase=2, fs=fs, hold=True)[0]
    assert 0 < held < f.noise(np.array([0.25 * fs]), node=5, output_phase=2, fs=fs, hold=True)[0]


def test_unbounded_noise_is_an_error_naming_the_node():
    f = kolp.read_text("1\nR1 1 0 1e3\n", phases=1).analyze(output_node=1)
    with pytest.raises(kolp.AnalysisError, match="node 1 holds unbounded noise"):
        f.noise_total(node=1, output_phase=1, fs=1e6)


def test_the_program_lists_and_exports_the_same(run_kolp):
    code, out, where = run_kolp(f'''set "Netlist File" "Filename" {EXAMPLES}/sc_damped_integrator.net
press "Netlist File" "Read"
set "Analysis and Sampling Parameters" "Sampling frequency (Hz)" 1e6
set "Noise Parameters" "Output node" 5
set "Noise Parameters" "Output phase" 2
set "Noise Parameters" "Switch on-resistance" 1000
press "Noise Parameters" "List"
choose "Frequency Response Parameters" "Frequency unit" "Hertz"
set "Frequency Response Parameters" "Minimum frequency" 1000
set "Frequency Response Parameters" "Maximum frequency" 500000
set "Frequency Response Parameters" "Segments" 10
export noise.csv noise
''')
    assert code == 0, out
    f = kolp.read(str(EXAMPLES / "sc_damped_integrator.net"), phases=2).analyze(output_node=5)
    total = f.noise_total(node=5, output_phase=2, fs=1e6, on_resistance=1000)
    listed = float(out.split("Output noise variance:")[1].split("V^2")[0])
    assert listed == pytest.approx(total["variance"], rel=1e-6)
    table = np.genfromtxt(where / "noise.csv", delimiter=",", names=True)
    density = f.noise(table["frequency_Hz"], node=5, output_phase=2, fs=1e6, on_resistance=1000)
    assert table["sampled_density_V2Hz"] == pytest.approx(density, rel=1e-12)
