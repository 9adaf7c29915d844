"""Oversampled and many-phase circuits as designers write them (the netlists
of tests/families): frequency_response, deviations and the spectrum equal an
independent direct solve, with and without the hold; the accuracy warnings
come where the polynomials cannot carry the function, and a small source
gives the same functions as a unit one."""
import re
import warnings

import numpy as np
import pytest

import kolp
import direct_solve
from conftest import SOURCE_DIR

FAMILIES = SOURCE_DIR / "tests" / "families"

CASES = [  # file, output node, whether the polynomials carry the function
    ("comb8.net", 3, True),
    ("comb16.net", 3, False),
    ("lowpass5_osr100.net", 29, True),
    ("lowpass5_osr1000.net", 29, False),
    ("lowpass5_osr10000.net", 29, False),
    ("cascade16.net", 95, False),
]
ANGLES = np.array([0.0, 2 * np.pi * 1e-4, 2 * np.pi * 1e-3, 0.05, 0.4, 2.0])


def load(name):
    text = (FAMILIES / name).read_text()
    phases = int(re.search(r"read with (\d+) phases", text).group(1))
    return text, phases


@pytest.mark.parametrize("name,node,sound", CASES)
def test_responses_equal_a_direct_solve(name, node, sound):
    text, phases = load(name)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        f = kolp.read_text(text, phases=phases).analyze(output_node=node)
    inaccurate = [w for w in caught if issubclass(w.category, kolp.AccuracyWarning)]
    assert (not inaccurate) == sound, [str(w.message) for w in inaccurate]
    direct = np.array([direct_solve.global_response(text, phases, t, node) for t in ANGLES])
    for hold in (False, True):
        with warnings.catch_warnings():
            warnings.simplefilter("error", kolp.AccuracyWarning)  # every value here is right
            T = f.frequency_response(ANGLES, unit="rad/s", fs=1.0, hold=hold)
        x = ANGLES / phases
        factor = np.where(x == 0, 1, (np.sin(x) + 1j * (np.cos(x) - 1)) / np.where(x == 0, 1, x)) if hold else 1
        np.testing.assert_allclose(T, direct * factor, rtol=1e-6)
    assert abs(kolp.gain_db(T[:1])[0]) < 1e-5  # 0 dB at DC


def test_spectrum_and_deviations_of_an_oversampled_low_pass():
    text, phases = load("lowpass5_osr1000.net")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", kolp.AccuracyWarning)
        f = kolp.read_text(text, phases=phases).analyze(output_node=29)
    with warnings.catch_warnings():
        warnings.simplefilter("error", kolp.AccuracyWarning)
        s = f.spectrum(1e-4, fmin=5e-5, fmax=2e-4, unit="Hz", fs=1.0, hold=False)
    want = direct_solve.global_response(text, phases, 2 * np.pi * 1e-4, 29)
    assert abs(s["gain"][0] - 20 * np.log10(abs(want))) < 1e-5
    gain, _ = f.deviations([1e-4, 1e-3], elements=["C1A"], statistical=False)
    # dB per unit of relative change of C1A, against a difference quotient
    # of two direct solves.
    bumped = re.sub(r"^(C1A \S+ \S+ )(\S+)", lambda m: m.group(1) + repr(float(m.group(2)) * (1 + 1e-6)), text,
                    flags=re.M)
    for k, fr in enumerate([1e-4, 1e-3]):
        t0 = direct_solve.global_response(text, phases, 2 * np.pi * fr, 29)
        t1 = direct_solve.global_response(bumped, phases, 2 * np.pi * fr, 29)
        assert gain[k] == pytest.approx(20 * np.log10(abs(t1) / abs(t0)) / 1e-6, rel=1e-3, abs=1e-6)


def test_a_small_source_gives_the_same_functions():
    text, phases = load("lowpass5_osr100.net")
    small = text.replace("V1 1 0 1\n", "V1 1 0 1e-9\n")
    f = kolp.read_text(text, phases=phases).analyze(output_node=29)
    g = kolp.read_text(small, phases=phases).analyze(output_node=29)
    assert np.any(g.numerator() != 0)
    np.testing.assert_allclose(g.numerator(), 1e-9 * f.numerator(), rtol=1e-9)
    T = g.frequency_response([0.0, 0.01], unit="Hz")
    np.testing.assert_allclose(T, 1e-9 * f.frequency_response([0.0, 0.01], unit="Hz"), rtol=1e-9)


def test_zeros_of_a_global_numerator_have_no_z_images():
    # The SC low-pass: its global numerator's zero at w = -1 is the
    # frequency fs, where the response is not zero at DC.
    f = kolp.read(str(SOURCE_DIR / "examples" / "sc_lowpass.net"), phases=2).analyze(output_node=5)
    zeros = f.zeros(5)
    assert len(zeros.w) > 0 and len(zeros.z) == 0
    # The denominator is a polynomial in z: each pole has its P images in w.
    poles = f.poles()
    assert len(poles.z) > 0 and len(poles.w) == 2 * len(poles.z)
    for z in poles.z:
        assert np.min(np.abs(np.asarray(poles.w) ** 2 - z)) < 1e-9
    assert abs(kolp.gain_db(f.frequency_response([0.0]))[0]) < 1e-6
