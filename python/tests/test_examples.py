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
