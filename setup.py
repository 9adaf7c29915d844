"""Builds the kolp module with the project's CMake (the engine and the
module alone) and puts the package, its stub and py.typed in the wheel."""
import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(kolp VERSION ([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DKOLP_PYTHON_ONLY=ON",
                     # -O2 as the tested builds: GCC 12 warns falsely at -O3.
                     "-DCMAKE_BUILD_TYPE=Release", "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except (ImportError, RuntimeError):
            pass  # pybind11-dev's own CMake files are found without help
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(os.cpu_count() or 1, 4)))
        subprocess.run(["cmake", "--build", str(build), "--target", "kolp_python", "-j", jobs], check=True)
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        for built in (build / "python" / "kolp").iterdir():
            shutil.copy2(built, target / built.name)


setup(
    version=project_version(),
    packages=[],
    ext_modules=[Extension("kolp.__init__", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    # Beside, not inside, the CMake build directory "build".
    options={"build": {"build_base": os.environ.get("KOLP_PIP_BUILD", "build-pip")}},
    zip_safe=False,
)
