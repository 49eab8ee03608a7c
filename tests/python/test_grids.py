"""Building grids: from an array as from the equivalent points file, and the
errors, which carry the command line's messages."""

import math
import re
import resource
import subprocess
import sys

import numpy as np
import pytest

import quorvane
from conftest import EXAMPLE, cli_error, write_points


def array_and_points_file(rng, height, width):
    """A float array with NaN rock, a mask, the blocked value 1 and fractional
    angles, and the rows a points file says the same with."""
    angles = rng.choice([-135.0, -90.0, -45.0, 0.0, 45.7, 90.0, 135.0, 180.0, -44.9, 1.0], size=(height, width))
    angles[rng.random((height, width)) < 0.1] = np.nan
    blocked = rng.random((height, width)) < 0.1
    angles[-1, :] = np.nan  # a rock edge: the grid still spans the whole array
    rows = [
        (x, y, math.trunc(angles[y, x]))
        for y in range(height)
        for x in range(width)
        if not np.isnan(angles[y, x]) and not blocked[y, x]
    ]
    rows.append((width - 1, height - 1, 1))
    return angles, blocked, rows


@pytest.mark.parametrize("dtype", [np.float64, np.float32, np.int32])
def test_from_array_equals_from_points_file(tmp_path, dtype):
    rng = np.random.default_rng(7)
    angles, blocked, rows = array_and_points_file(rng, 14, 19)
    if np.issubdtype(dtype, np.integer):  # integers have no NaN: all rock goes in the mask
        blocked |= np.isnan(angles)
        angles = np.nan_to_num(angles, nan=0).astype(dtype)
    else:
        angles = angles.astype(dtype)
    write_points(tmp_path / "same.csv", rows)

    from_file = quorvane.Grid.from_points_file(tmp_path / "same.csv")
    from_array = quorvane.Grid.from_array(angles, blocked)

    assert from_array.shape == angles.shape == from_file.shape
    np.testing.assert_array_equal(from_array.open_points(), from_file.open_points())
    # Open points run from the bottom-left, row by row.
    points = from_array.open_points()
    assert (np.lexsort((points[:, 0], points[:, 1])) == np.arange(len(points))).all()
    np.testing.assert_array_equal(from_array.costs(), from_file.costs())


def test_from_array_reads_y_upward():
    # One row of flow along +x over one of flow along -x: y = 0 is the first row.
    angles = np.array([[0, 0, 0], [180, 180, 180]])
    grid = quorvane.Grid.from_array(angles)
    cost, _ = grid.route((0, 0), (2, 0))
    assert cost == 2.0
    cost, _ = grid.route((2, 1), (0, 1))
    assert cost == 2.0


def test_errors_carry_the_command_lines_messages(cli, tmp_path):
    missing = tmp_path / "missing.csv"
    with pytest.raises(FileNotFoundError) as raised:
        quorvane.Grid.from_points_file(missing)
    assert str(raised.value) == cli_error(cli, missing)

    bad = tmp_path / "bad.csv"
    bad.write_text("x,y,t\n1,2,45\n3,x,45\n")
    with pytest.raises(ValueError) as raised:
        quorvane.Grid.from_points_file(str(bad))
    assert str(raised.value) == cli_error(cli, bad)
    assert f"{bad}:3:" in str(raised.value)

    # A rock cell and a position the file never names, as the route command reports them.
    grid = quorvane.Grid.from_points_file(EXAMPLE)
    for point in [(0, 0), (500, 2)]:
        with pytest.raises(ValueError) as raised:
            grid.costs(sources=[point])
        assert str(raised.value) == cli_error(cli, "route", EXAMPLE, "{},{}".format(*point), "5,2")
        with pytest.raises(ValueError):
            grid.surface(point)


@pytest.mark.parametrize(
    "call, error, text",
    [
        (lambda g: g.costs(dtype=np.int32), ValueError, "dtype"),
        (lambda g: g.costs(sources=[(5, 2, 1)]), ValueError, "(k, 2)"),
        (lambda g: g.costs(sources=[(5.5, 2)]), ValueError, "whole numbers"),
        (lambda g: g.costs(max_cost=float("nan")), ValueError, "NaN"),
        (lambda g: g.costs(max_cost="10"), TypeError, "max_cost must be a real number"),
        (lambda g: g.surface((5, 2), max_cost="10"), TypeError, "max_cost must be a real number"),
        (lambda g: g.costs(max_cost=[3]), TypeError, "max_cost must be a real number"),
        (lambda g: g.costs(max_cost=2 + 1j), TypeError, "max_cost must be a real number"),
        (lambda g: g.costs(max_cost=np.complex64(2)), TypeError, "max_cost must be a real number"),
        (lambda g: g.surface((5, 2), max_cost=np.array(2 + 0j)), TypeError, "max_cost must be a real number"),
        (lambda g: g.costs(max_cost=-1), ValueError, "max_cost must not be negative"),
        (lambda g: g.costs(max_cost=-float("inf")), ValueError, "max_cost must not be negative"),
        (lambda g: g.surface((5, 2), max_cost=np.float32(-0.5)), ValueError, "max_cost must not be negative"),
        (lambda g: g.nearest(-1), ValueError, "negative"),
        (lambda g: g.route((5, 2), (5, 2, 3)), ValueError, "one point"),
        (lambda g: g.costs(progress=lambda f: 1 / 0), ZeroDivisionError, "division"),
        (lambda g: quorvane.Grid.from_array(np.zeros(5)), ValueError, "2-D"),
        (lambda g: quorvane.Grid.from_array(np.zeros((2, 2)), np.zeros((2, 3), bool)), ValueError, "same shape"),
        (lambda g: quorvane.Grid.from_array(np.full((2, 2), 3e9)), ValueError, "32-bit"),
        (lambda g: quorvane.Grid.from_array(np.zeros((0, 4))), ValueError, "empty"),
        # Imaginary parts are refused rather than dropped, even where they are zero.
        (lambda g: quorvane.Grid.from_array(np.full((2, 2), 45 + 0j)), TypeError, "angles must hold real numbers"),
        (lambda g: quorvane.Grid.from_array([[0, 90j]]), TypeError, "angles must hold real numbers"),
        (
            lambda g: quorvane.Grid.from_array(np.zeros((2, 2)), np.zeros((2, 2), np.complex64)),
            TypeError,
            "blocked must hold real numbers",
        ),
    ],
)
def test_bad_arguments(example_grid, call, error, text):
    with pytest.raises(error) as raised:
        call(example_grid)
    assert text in str(raised.value)


def strided_views():
    """(name, angles, blocked) of arrays that are views with strides of their
    own, where a reader that took their memory as one C-ordered block would
    see other numbers; blocked is None or such a view too."""
    rng = np.random.default_rng(5)
    angles = rng.choice([-135.0, -90.0, 0.0, 45.0, 90.0, 180.0], size=(9, 14))
    angles[rng.random(angles.shape) < 0.15] = np.nan
    every_other = np.full((9, 28), np.nan)  # the columns a ::2 view skips are all rock
    every_other[:, ::2] = angles
    mask = rng.random((9, 28)) < 0.2
    return [
        ("every other column", every_other[:, ::2], None),
        ("every other row", np.repeat(angles, 2, axis=0)[::2], mask[:, 1::2]),
        ("reversed", angles[::-1, ::-1], mask[::-1, :14]),
        ("transposed", angles.T.copy().T, mask[:, :14].T.copy().T),  # Fortran order
        ("broadcast row", np.broadcast_to(angles[3], (9, 14)), np.broadcast_to(mask[0, :14], (9, 14))),
        ("broadcast column", np.broadcast_to(angles[:, 2:3], (9, 14)), np.broadcast_to(False, (9, 14))),
        ("integers, every other row", np.nan_to_num(angles, nan=1).astype(np.int16)[::2], None),
    ]


@pytest.mark.parametrize("name, angles, blocked", strided_views(), ids=[v[0] for v in strided_views()])
def test_strided_and_broadcast_arrays_read_as_their_copies(name, angles, blocked):
    assert not angles.flags.c_contiguous
    view = quorvane.Grid.from_array(angles, blocked)
    copy = quorvane.Grid.from_array(
        np.ascontiguousarray(angles), None if blocked is None else np.ascontiguousarray(blocked)
    )
    assert view.shape == angles.shape
    np.testing.assert_array_equal(view.open_points(), copy.open_points())
    np.testing.assert_array_equal(view.costs(), copy.costs())


@pytest.mark.parametrize(
    "given, same_as",
    [(0, 0.0), (3, 3.0), (np.int64(3), 3.0), (np.float32(2.5), 2.5), (np.array(2.5), 2.5), (float("inf"), None)],
)
def test_max_cost_takes_real_numbers(example_grid, given, same_as):
    points = example_grid.open_points()[:40]
    expected = example_grid.costs(points, points, max_cost=same_as)
    np.testing.assert_array_equal(example_grid.costs(points, points, max_cost=given), expected)
    np.testing.assert_array_equal(
        example_grid.surface(points[0], max_cost=given), example_grid.surface(points[0], max_cost=same_as)
    )


def test_a_matrix_too_large_is_refused_before_allocation():
    grid = quorvane.Grid.from_array(np.zeros((400, 400)))  # 160,000 open points
    with pytest.raises(MemoryError) as raised:
        grid.costs()
    assert "160000 x 160000 float64 matrix needs 205 GB" in str(raised.value)
    with pytest.raises(MemoryError) as raised:
        grid.costs(dtype=np.float32)
    assert "needs 102 GB" in str(raised.value)


# Runs `call` on a tiny grid in an interpreter whose address space may grow by
# only 256 MiB more (ulimit -v): the machine's free memory is no guide there.
UNDER_A_LOW_LIMIT = """
import resource, sys
import numpy as np
import quorvane

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

grid = quorvane.Grid.from_array(np.zeros((3, 3)))
resource.setrlimit(resource.RLIMIT_AS, (address_space() + 256 * 2**20, resource.RLIM_INFINITY))
try:
    result = {call}
    print("returned", np.shape(result))
except BaseException as e:
    print(type(e).__name__, e)
"""
UNITS = {"bytes": 1, "kB": 1e3, "MB": 1e6, "GB": 1e9, "TB": 1e12}


@pytest.mark.parametrize(
    "call, needs",
    [
        ("grid.costs([(0, 0)] * 8000, [(1, 1)] * 8000)", "a 8000 x 8000 float64 matrix needs 512 MB"),
        (
            "grid.costs([(0, 0)] * 12000, [(1, 1)] * 12000, dtype=np.float32)",
            "a 12000 x 12000 float32 matrix needs 576 MB",
        ),
        ("grid.nearest(20_000_000, [(0, 0)] * 3)", "a 3 x 20000000 int64 index and float64 cost matrix needs 960 MB"),
        # 72 MB: fits, on two workers whatever the machine's core count (each thread's stack counts too)
        ("grid.costs([(0, 0)] * 3000, [(1, 1)] * 3000, threads=2)", None),
    ],
)
def test_the_size_check_counts_the_address_space_limit(call, needs):
    done = subprocess.run(
        [sys.executable, "-c", UNDER_A_LOW_LIMIT.format(call=call)], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    said = done.stdout.strip()
    if needs is None:
        assert said == "returned (3000, 3000)"
        return
    # The module's own message, not NumPy's "Unable to allocate" nor std::bad_alloc;
    # the search's own share, where it is a megabyte or more, follows the matrix's.
    assert re.match(rf"MemoryError {needs}( and its search [0-9.]+ [kMG]B more, [0-9.]+ [kMG]B in all)?, more than the ", said), said
    shown = re.search(r"more than the ([0-9.]+) (\w+) of memory available$", said)
    assert shown, said
    assert float(shown[1]) * UNITS[shown[2]] <= 256 * 2**20 * 1.005  # what the limit leaves, not what is free


# A 1500 x 1500 grid, then 200 MiB more address space: a small answer whose
# search needs more than that is refused up front, and one that fits runs.
LARGE_GRID_UNDER_A_LIMIT = UNDER_A_LOW_LIMIT.replace("np.zeros((3, 3))", "np.zeros((1500, 1500))").replace(
    "256 * 2**20", "200 * 2**20"
)


@pytest.mark.parametrize(
    "call, says",
    [
        # the step graph and a sweep of 2.25 million points: about 216 MB
        ("grid.costs([(0, 0)], [(1, 1)], threads=1)", "MemoryError a 1 x 1 float64 matrix needs 8 bytes and its search 2"),
        ("grid.nearest(1, [(0, 0)], [(1, 1)], threads=1)", "MemoryError a 1 x 1 int64 index and float64 cost matrix needs 16 bytes and its search 2"),
        # the cell sweep needs no graph: 18 MB of costs and 27 MB beside them
        ("grid.surface((0, 0))", "returned (1500, 1500)"),
    ],
)
def test_the_size_check_counts_the_search(call, says):
    done = subprocess.run(
        [sys.executable, "-c", LARGE_GRID_UNDER_A_LIMIT.format(call=call)], capture_output=True, text=True, timeout=120
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip().startswith(says), done.stdout


# Thread stacks of 8 MiB, whatever the machine's default: how many workers
# fit under a limit then depends on the limit alone.
STACK = 8 * 2**20


def under_stack_of_8_mib():
    resource.setrlimit(resource.RLIMIT_STACK, (STACK, resource.getrlimit(resource.RLIMIT_STACK)[1]))


def run_limited(script):
    """Runs `script` in a fresh interpreter with 8 MiB thread stacks; never killed by a signal."""
    done = subprocess.run(
        [sys.executable, "-c", script], capture_output=True, text=True, timeout=120, preexec_fn=under_stack_of_8_mib
    )
    assert done.returncode == 0, (done.returncode, done.stderr)
    return done.stdout.strip()


FEW_THREADS_FIT = """
import resource, sys
import numpy as np
import quorvane
from quorvane import _core

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

grid = quorvane.Grid.from_array(np.zeros((120, 120)))
# As many targets as sources, so the rows are swept from the sources on the
# workers; float32 keeps the matrix small.
sources = [(i % 120, i // 120) for i in range(0, 14400, 24)]
# Room for the stacks of a few threads at most, in a process that has started none.
resource.setrlimit(resource.RLIMIT_AS, (address_space() + {room} * 2**20, resource.RLIM_INFINITY))
started = _core._worker_starts()
try:
    result = grid.costs(sources, sources, threads=64, dtype=np.float32)
except BaseException as e:
    print(type(e).__name__, e)
    sys.exit()
started = _core._worker_starts() - started
resource.setrlimit(resource.RLIMIT_AS, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))
same = (result == grid.costs(sources, sources, threads=1, dtype=np.float32)).all()
print("same" if same else "differs", started, _core._workers_running())
"""


@pytest.mark.parametrize("room", [4, 30])
def test_costs_go_on_with_the_threads_the_system_allows(room):
    said = run_limited(FEW_THREADS_FIT.format(room=room))
    if room == 4:  # not one stack fits
        assert said.startswith("MemoryError cannot start a worker thread ("), said
        return
    answer, started, running = said.split()
    assert answer == "same"
    # The few workers whose stacks fit, not 64; none left running.
    assert 1 <= int(started) <= room * 2**20 // STACK, said
    assert running == "0"


# Many workers asked for under a limit that leaves room for a few or none:
# the process must neither abort (glibc does, when a thread's stack took the
# room its thread-local data needed) nor answer wrong.
MANY_THREADS_UNDER_A_LIMIT = """
import resource
import numpy as np
import quorvane

def address_space():
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmSize:"):
                return int(line.split()[1]) * 1024

grid = quorvane.Grid.from_array(np.zeros((60, 60)))
points = grid.open_points()[::10]
expected = grid.costs(points, points, threads=1)
resource.setrlimit(resource.RLIMIT_AS, (address_space() + {room} * 2**20, resource.RLIM_INFINITY))
try:
    print("same" if (grid.costs(points, points, threads=15) == expected).all() else "differs")
except MemoryError as e:
    print("MemoryError", e)
"""


@pytest.mark.parametrize("room", [4, 12, 20, 30, 40, 50, 60, 70, 80, 90, 100, 150, 200])
def test_many_threads_under_an_address_space_limit_answer_or_raise_memory_error(room):
    said = run_limited(MANY_THREADS_UNDER_A_LIMIT.format(room=room))
    assert said == "same" or said.startswith("MemoryError cannot start a worker thread ("), said
    if room >= 30:  # a few stacks fit
        assert said == "same", said


@pytest.mark.skipif(not quorvane.RASTER_SUPPORT, reason="built without GDAL")
def test_from_raster_equals_from_array(tmp_path):
    # An ESRI ASCII grid: rows from the top, so its last row is y = 0.
    rows = [[0, 0, 90, -9999], [45, 1, 90, 180], [0, 0, 0, -90]]
    text = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -9999\n"
    (tmp_path / "flow.asc").write_text(text + "".join(" ".join(map(str, r)) + "\n" for r in rows))
    angles = np.flipud(np.array(rows, dtype=float))
    angles[angles == -9999] = np.nan

    raster = quorvane.Grid.from_raster(tmp_path / "flow.asc")
    array = quorvane.Grid.from_array(angles)
    assert raster.shape == (3, 4)
    np.testing.assert_array_equal(raster.open_points(), array.open_points())
    np.testing.assert_array_equal(raster.costs(), array.costs())
    with pytest.raises(FileNotFoundError):
        quorvane.Grid.from_raster(tmp_path / "missing.tif")


@pytest.mark.skipif(not quorvane.RASTER_SUPPORT, reason="built without GDAL")
@pytest.mark.parametrize("angles", ["plain", "math", "azimuth", "d8", "grass", "taudem"])
def test_from_raster_refuses_what_is_no_raster_under_every_convention(tmp_path, angles):
    # Never read as a points file, whatever the convention: the raster
    # reader's own reason, the same for all.
    write_points(tmp_path / "points.csv", [(0, 0, 0), (1, 0, 90), (0, 1, 45), (1, 1, 180)])
    (tmp_path / "notes.tif").write_text("not a picture at all\n")
    cases = [
        ("points.csv", r'points.csv" is a text file of rows, not a raster; read it as a points file$'),
        ("notes.tif", r'notes.tif" is not a raster that GDAL can read: '),
    ]
    for name, message in cases:
        with pytest.raises(ValueError, match=message):
            quorvane.Grid.from_raster(tmp_path / name, angles=angles)
