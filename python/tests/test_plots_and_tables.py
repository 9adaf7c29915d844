"""The exports as pandas reads them, and the plotting example's pictures."""
import os
import subprocess
import sys

import numpy as np
import pytest

from conftest import SOURCE_DIR
from test_export import LATER, SWEEP

pandas = pytest.importorskip("pandas")

TABLES = ["response", "menu", "polynomials", "roots", "spectrum", "transient", "measured"]


def test_pandas_reads_every_export(run_kolp):
    script = SWEEP + LATER + "measure band 0.001 0.1 delay 0.01 export measured.csv\n"
    code, out, where = run_kolp(script, "--strict")
    assert code == 0, out[-2000:]
    for name in TABLES:
        path = where / f"{name}.csv"
        frame = pandas.read_csv(path, float_precision="round_trip")
        # pandas' default parser is fast, not exact: within a few 1e-14.
        fast = pandas.read_csv(path)
        for column in frame.columns:
            if frame[column].dtype.kind == "f":
                np.testing.assert_allclose(fast[column], frame[column], rtol=1e-13)
        heading = path.read_text().splitlines()[0].split(",")
        assert list(frame.columns) == heading, name
        # The numbers as a plain parser reads them, column by column.
        plain = np.genfromtxt(path, delimiter=",", skip_header=1, dtype=None, encoding="utf-8")
        plain = np.atleast_1d(plain)
        for k, column in enumerate(frame.columns):
            values = [row[k] for row in plain] if plain.dtype.names else plain[:, k]
            if frame[column].dtype.kind == "f" or frame[column].dtype.kind == "i":
                np.testing.assert_array_equal(frame[column].to_numpy(dtype=float), np.array(values, dtype=float))
            else:
                assert list(frame[column]) == [str(v) for v in values], (name, column)
    measured = pandas.read_csv(where / "measured.csv").set_index("quantity")
    assert measured.loc["ripple", "unit"] == "dB"
    assert measured.loc["ripple", "value"] == pytest.approx(
        measured.loc["band maximum gain", "value"] - measured.loc["band minimum gain", "value"], rel=1e-12)


def test_plotting_example_draws_its_pictures(tmp_path):
    pytest.importorskip("matplotlib")
    import matplotlib.image
    done = subprocess.run([sys.executable, str(SOURCE_DIR / "examples" / "python" / "biquad_response.py")],
                          capture_output=True, text=True, timeout=300, env=dict(os.environ), cwd=tmp_path)
    assert done.returncode == 0, done.stdout + done.stderr
    assert "wrote biquad_response.png and biquad_poles_zeros.png" in done.stdout
    for name in ("biquad_response.png", "biquad_poles_zeros.png"):
        picture = matplotlib.image.imread(tmp_path / name)
        assert picture.shape[0] > 300 and picture.shape[1] > 300
        # Curves and marks, not a blank page.
        assert len(np.unique(picture.reshape(-1, picture.shape[-1]), axis=0)) > 10
