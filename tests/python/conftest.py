"""Shared fixtures of the Python module's tests: the command line as the
reference for every number, the bundled example, and random points files.

Run with Debian's interpreter and the built module on the path, as CTest does:
    PYTHONPATH=build/test/src/python QUORVANE_CLI=build/test/src/quorvane \
        /usr/bin/python3 -m pytest tests/python
"""

import collections
import csv
import os
import pathlib
import subprocess

import numpy as np
import pytest

import quorvane

REPO = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = REPO / "examples" / "mine_drifts.csv"
ANGLES = [-135, -90, -45, 0, 45, 90, 135, 180]

# A grid with the program's answers for it: its open points and N x N costs.
Reference = collections.namedtuple("Reference", "grid points costs path")


@pytest.fixture(scope="session")
def cli():
    """Path of the command line program the module's numbers must match."""
    path = os.environ.get("QUORVANE_CLI", str(REPO / "build" / "test" / "src" / "quorvane"))
    if not os.access(path, os.X_OK):
        pytest.skip(f"the quorvane program is needed as the reference (QUORVANE_CLI, tried {path})")
    return path


def run_cli(cli, *args, cwd=None):
    """Runs the program; returns (status, stdout, stderr)."""
    done = subprocess.run([cli, *map(str, args)], capture_output=True, text=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def cli_error(cli, *args):
    """The program's one error line for `args`, without its "quorvane: error: " prefix."""
    status, _, err = run_cli(cli, *args)
    assert status == 1, err
    line = err.strip().splitlines()[0]
    prefix = "quorvane: error: "
    assert line.startswith(prefix), line
    return line[len(prefix):]


def cli_matrix(cli, points_path, tmp_path):
    """(open points, N x N matrix) from the program's full-precision results file.

    The open points are read from the file itself (the targets of the first
    source, in order); -1 (unreachable) becomes +inf, as the module returns it.
    """
    out = tmp_path / "results.csv"
    status, _, err = run_cli(cli, points_path, "-o", out, "-q", "-j", "2", "--precision", "full")
    assert status == 0, err
    with open(out, newline="") as f:
        rows = list(csv.reader(f))[1:]
    n = int(round(len(rows) ** 0.5))
    assert n * n == len(rows)
    points = np.array([[int(r[2]), int(r[3])] for r in rows[:n]], dtype=np.int64)
    costs = np.array([float(r[4]) for r in rows]).reshape(n, n)  # float() reads the shortest text exactly
    costs[costs == -1] = np.inf
    return points, costs


def write_points(path, rows):
    with open(path, "w", newline="\n") as f:
        f.write("x,y,t\n")
        f.writelines(f"{x},{y},{t}\n" for x, y, t in rows)


def random_points_file(path, seed, width=23, height=17):
    """A points file with what real files hold: rock by omission and by the
    value 1, positions listed twice, unusual angles, rows out of order and a
    point outside the rectangle."""
    rng = np.random.default_rng(seed)
    rows = []
    for y in range(height):
        for x in range(width):
            r = rng.random()
            if r < 0.15:
                continue  # rock: not listed
            t = 1 if r < 0.25 else int(rng.choice(ANGLES + [10, 60, 270, -180]))
            rows.append((x, y, t))
    rng.shuffle(rows)
    rows += [rows[i][:2] + (int(rng.choice(ANGLES)),) for i in range(0, len(rows), 17)]  # later values win
    rows.append((-1, 3, 0))  # may be left, never entered
    rows.append((width - 1, height - 1, 1))  # the rectangle's full extent
    write_points(path, rows)
    return path


@pytest.fixture(scope="session")
def example_grid():
    return quorvane.Grid.from_points_file(EXAMPLE)


@pytest.fixture(scope="session")
def reference(cli, tmp_path_factory):
    """{name: Reference} for the bundled example and a random points file."""
    tmp = tmp_path_factory.mktemp("reference")
    files = {"mine": EXAMPLE, "random": random_points_file(tmp / "random.csv", seed=13)}
    result = {}
    for name, path in files.items():
        work = tmp / name
        work.mkdir()
        points, costs = cli_matrix(cli, path, work)
        result[name] = Reference(quorvane.Grid.from_points_file(path), points, costs, path)
    return result
