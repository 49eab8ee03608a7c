"""Builds the quorvane Python module with CMake for pip.

    pip install .                        # from the repository root
    pip install --no-build-isolation .   # the same where pip insists on isolating

CMake configures the repository as the normal build does, with the tests and
the map command left out, builds only the module (src/python), and the result
is placed where setuptools expects the extension. Everything it needs comes
from Debian: cmake, g++, pkg-config, libcli11-dev, libzstd-dev, python3-dev,
pybind11-dev, python3-setuptools, and libgdal-dev for Grid.from_raster
(optional).
"""

import glob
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
    """The version of project() in CMakeLists.txt, which the program reports too."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(quorvane VERSION ([0-9.]+)", text).group(1)


class CMakeExtension(Extension):
    """An extension CMake builds: setuptools compiles no sources of its own."""

    def __init__(self, name, target):
        super().__init__(name, sources=[])
        self.target = target


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DQUORVANE_TESTS=OFF",
            "-DQUORVANE_MAP=OFF",
            "-DQUORVANE_PYTHON=ON",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", ext.target, "-j", jobs], check=True)
        built = glob.glob(str(build / "src" / "python" / "quorvane" / "_core*.so"))
        if not built:
            raise RuntimeError("CMake did not build the module: are python3-dev and pybind11-dev installed?")
        destination = pathlib.Path(self.get_ext_fullpath(ext.name))
        destination.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[0], destination)


setup(
    name="quorvane",
    version=project_version(),
    description="Least flow-aware travel costs between the points of a mine grid",
    long_description=(ROOT / "README.md").read_text(),
    long_description_content_type="text/markdown",
    python_requires=">=3.8",
    install_requires=["numpy"],
    packages=["quorvane"],
    package_dir={"": "src/python"},
    package_data={"quorvane": ["_core.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("quorvane._core", target="quorvane_python")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
