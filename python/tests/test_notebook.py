"""The worked notebook in examples/ runs from top to bottom, as nbconvert
executes it, and shows its figures."""
import json
import os
import subprocess
import sys

import pytest

from conftest import SOURCE_DIR

pytest.importorskip("nbconvert")
pytest.importorskip("ipykernel")
pytest.importorskip("matplotlib")


def test_workflow_notebook_executes(tmp_path):
    notebook = SOURCE_DIR / "examples" / "sc_lowpass_workflow.ipynb"
    # The kernel draws with its own inline backend.
    env = dict(os.environ, KOLP_SOURCE_DIR=str(SOURCE_DIR), PYDEVD_DISABLE_FILE_VALIDATION="1")
    env.pop("MPLBACKEND", None)
    done = subprocess.run([sys.executable, "-m", "nbconvert", "--to", "notebook", "--execute", "--output-dir",
                           str(tmp_path), str(notebook)], capture_output=True, text=True, timeout=600, env=env)
    assert done.returncode == 0, done.stderr[-3000:]
    cells = json.loads((tmp_path / notebook.name).read_text())["cells"]
    outputs = [o for c in cells for o in c.get("outputs", [])]
    assert not [o for o in outputs if o["output_type"] == "error"]
    text = "".join("".join(o.get("text", "")) for o in outputs)
    difference = float(text.split("largest difference from the textbook: ")[1].split()[0])
    assert difference < 1e-12
    assert "Measurements of N(5,1,2):" in text and "uV rms" in text
    assert sum("image/png" in o.get("data", {}) for o in outputs) == 4
