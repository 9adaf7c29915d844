"""Shared fixtures: where the built program and the source tree are."""
import os
import pathlib
import subprocess

import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("KOLP_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


@pytest.fixture
def run_kolp(tmp_path):
    """Runs the headless program on a script in a scratch directory and
    returns (exit code, standard output, directory)."""
    program = os.environ.get("KOLP_PROGRAM")
    if not program:
        pytest.skip("KOLP_PROGRAM names no program (run through ctest)")

    def run(script, *arguments):
        (tmp_path / "run.script").write_text(script)
        done = subprocess.run([program, "--script", "run.script", *arguments], cwd=tmp_path,
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout, tmp_path

    return run
