"""Installs the kolp package as a user would and imports it from there:
pip install . into a fresh venv that sees the system's packages, pip
install --user into a user site of its own, and cmake --install into a
prefix. Offline: pip uses no index and no build isolation.
python3 install_check.py <source directory> <CMake build directory>"""
import glob
import importlib.util
import os
import pathlib
import subprocess
import sys
import tempfile

SOURCE, BUILD = map(pathlib.Path, sys.argv[1:3])
USE = """
import os, sys, kolp
here = os.path.dirname(kolp.__file__)
assert sorted(os.listdir(here))[1:] == ["__init__.pyi", "py.typed"], os.listdir(here)
assert kolp.__version__ == sys.argv[2], kolp.__version__
f = kolp.read(sys.argv[1], fs=8000.0).analyze(output_node=9)
assert abs(f.dlti(output_phase=2).delay - 0.5) < 1e-15
print(here)
"""


def run(command, **kw):
    done = subprocess.run(command, capture_output=True, text=True, **kw)
    if done.returncode != 0:
        sys.exit(f"{' '.join(map(str, command))} failed:\n{done.stdout}\n{done.stderr}")
    return done.stdout


def use(python, where, env=None):
    version = run([sys.executable, "-c", "import re, sys; print(re.search(r'project\\(kolp VERSION ([0-9.]+)', "
                   "open(sys.argv[1]).read()).group(1))", SOURCE / "CMakeLists.txt"]).strip()
    here = run([python, "-c", USE, SOURCE / "examples" / "biquad.net", version], cwd=where, env=env).strip()
    assert pathlib.Path(here).resolve().is_relative_to(pathlib.Path(where).resolve()), (here, where)


with tempfile.TemporaryDirectory() as scratch:
    scratch = pathlib.Path(scratch)
    env = dict(os.environ, KOLP_PIP_BUILD=str(scratch / "pip-build"), PIP_NO_INDEX="1", PYTHONDONTWRITEBYTECODE="1")
    env.pop("PYTHONPATH", None)
    pip = ["-m", "pip", "install", "--no-build-isolation", "--no-index", "--quiet", str(SOURCE)]

    venv = scratch / "venv"
    run([sys.executable, "-m", "venv", "--system-site-packages", venv])
    run([venv / "bin" / "python", *pip], env=env, cwd=scratch)
    use(venv / "bin" / "python", venv, env)

    # The user's site: Debian marks its Python as managed by the system.
    # Without python3-pip, the pip wheel that python3-venv brings runs it.
    user = dict(env, PYTHONUSERBASE=str(scratch / "user"))
    system_pip = [sys.executable] + (pip[:2] if importlib.util.find_spec("pip")
                                     else [glob.glob("/usr/share/python-wheels/pip-*.whl")[0] + "/pip"])
    run(system_pip + pip[2:] + ["--user", "--break-system-packages"], env=user, cwd=scratch)
    use(sys.executable, scratch / "user", user)

    prefix = scratch / "prefix"
    run(["cmake", "--install", BUILD, "--prefix", prefix])
    assert (prefix / "bin" / "kolp").exists()
    site = next(prefix.glob("lib/python3*/*-packages"))
    use(sys.executable, site, dict(env, PYTHONPATH=str(site)))
print("installed and imported: venv, user site, cmake --install")
