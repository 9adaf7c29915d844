"""The Python examples run, and the Monte Carlo's spread agrees with the
first-order estimate at a small mismatch."""
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR


def run_example(name, *arguments, where=None):
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "python" / name), *arguments],
                          capture_output=True, text=True, timeout=300, env=dict(os.environ), cwd=where)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def test_biquad_response(tmp_path):
    out = run_example("biquad_response.py", where=tmp_path)
    assert "natural frequency 0.01584 Hz, Q = 5.027" in out


def test_monte_carlo_spread_and_estimate():
    out = run_example("monte_carlo.py", "200", "0.01", where=SOURCE_DIR)
    ratios = [float(line.split()[-1]) for line in out.splitlines()[2:12]]
    assert len(ratios) == 10
    assert all(0.8 < r < 1.2 for r in ratios), out


def test_monte_carlo_on_a_local_cluster():
    pytest.importorskip("distributed")
    out = run_example("monte_carlo_dask.py", "400", where=SOURCE_DIR)
    assert "identical to the local run: True" in out


def test_delta_sigma_transfer_functions_and_their_export(tmp_path):
    import json
    import numpy as np
    out = run_example("delta_sigma.py", where=tmp_path)
    differences = [float(line.rsplit(" ", 1)[1]) for line in out.splitlines() if "closed form" in line]
    assert len(differences) == 2 and max(differences) < 1e-12, out
    ntf = json.loads((tmp_path / "delta_sigma_ntf.json").read_text())
    stf = json.loads((tmp_path / "delta_sigma_stf.json").read_text())
    # (1 - z^-1)^2 = (z - 1)^2 / z^2 and z^-2 = 1 / z^2.
    np.testing.assert_allclose(ntf["zeros"], [[1, 0], [1, 0]], atol=1e-12)
    np.testing.assert_allclose(ntf["poles"], [[0, 0], [0, 0]], atol=1e-12)
    assert ntf["gain"] == pytest.approx(1, rel=1e-12) and stf["gain"] == pytest.approx(1, rel=1e-12)
    assert stf["zeros"] == [] and np.allclose(stf["poles"], [[0, 0], [0, 0]], atol=1e-12)
    # The form scipy reads back: the same response as the closed form.
    import scipy.signal
    z = [complex(*r) for r in ntf["zeros"]]
    p = [complex(*r) for r in ntf["poles"]]
    w, h = scipy.signal.freqz_zpk(z, p, ntf["gain"], worN=np.linspace(0.01, 3.1, 50))
    np.testing.assert_allclose(h, (1 - np.exp(-1j * w)) ** 2, atol=1e-12)
