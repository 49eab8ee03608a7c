"""A long costs() call: stopped by Ctrl-C inside its work, the interpreter
free for other threads meanwhile, progress reported along the way. Where the
stop was seen is counted by the module's own hooks, whatever the machine's
speed."""

import _thread
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import quorvane
from quorvane import _core


@pytest.fixture(scope="module")
def big_grid():
    """A fully open 300 x 300 grid: each sweep takes milliseconds."""
    rng = np.random.default_rng(3)
    return quorvane.Grid.from_array(rng.choice([-135, -90, -45, 0, 45, 90, 135, 180], size=(300, 300)))


def long_call(grid, sources, way="sources", **options):
    """Many sweeps from one point: long, with a small result. To half as many
    targets it sweeps from the sources; to a third, from the targets."""
    targets = grid.open_points()[: sources // 2 + 1 if way == "sources" else sources // 3]
    return grid.costs([(150, 150)] * sources, targets, **options)


def send_ctrl_c():
    signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)


class Presser:
    """Presses Ctrl-C (by `interrupt`) from another thread once `ready()`
    holds, looked at every millisecond: during the call whatever the
    machine's speed; given up after a minute without it. `pressed` says
    whether it did."""

    def __init__(self, ready, interrupt=send_ctrl_c):
        self.pressed = False
        self._cancelled = threading.Event()

        def press():
            deadline = time.monotonic() + 60
            while not ready():
                if self._cancelled.wait(0.001) or time.monotonic() > deadline:
                    return
            self.pressed = True
            interrupt()

        self._thread = threading.Thread(target=press)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._cancelled.set()
        self._thread.join()


def first_report():
    """A progress callback and the event it sets on its first call: the rows are under way."""
    reported = threading.Event()
    return lambda fraction: reported.set(), reported.is_set


@pytest.fixture
def ctrl_c_raises():
    """Ctrl-C raising KeyboardInterrupt as in an interactive session, also when
    the tests run as a background job, which starts with SIGINT ignored."""
    previous = signal.signal(signal.SIGINT, signal.default_int_handler)
    yield
    signal.signal(signal.SIGINT, previous)


@pytest.mark.parametrize("way", ["sources", "targets"])
@pytest.mark.parametrize("interrupt", [send_ctrl_c, _thread.interrupt_main], ids=["SIGINT", "interrupt_main"])
def test_ctrl_c_stops_a_long_call_promptly(big_grid, interrupt, way, ctrl_c_raises):
    progress, under_way = first_report()
    cut_short = _core._row_runs_cut_short()
    with Presser(under_way, interrupt) as presser:
        with pytest.raises(KeyboardInterrupt):
            long_call(big_grid, 3000, way, threads=2, progress=progress)  # seconds if it were not stopped
    assert presser.pressed
    # The workers stopped with rows still to begin: they did not run the rest
    # before the call raised.
    assert _core._row_runs_cut_short() > cut_short
    assert _core._workers_running() == 0


@pytest.fixture(scope="module")
def wide_grid():
    """A fully open 500 x 500 grid: one batch of 32 sources takes seconds."""
    rng = np.random.default_rng(5)
    return quorvane.Grid.from_array(rng.choice([-135, -90, -45, 0, 45, 90, 135, 180], size=(500, 500)))


def test_ctrl_c_stops_a_call_inside_its_batches(wide_grid, ctrl_c_raises, monkeypatch):
    # 512 sources on two threads go in batches of 32, each far longer on
    # open ground as a batch than by sweeps; the trial's times stood in for,
    # the batches win it. The press comes once both workers' trials have
    # ended: it finds both inside a batch, and only a look at the stop flag
    # inside a batch ends it there. Half as many targets: the sweeps go from
    # the sources.
    points = wide_grid.open_points()
    sources = points[np.random.default_rng(8).choice(len(points), size=512, replace=False)]
    targets = points[:256]
    expected = wide_grid.costs(sources[:2], targets, threads=2)
    monkeypatch.setenv("QUORVANE_TEST_BATCH_TRIAL", "1,0.5")
    won_before = _core._batch_trials()[0]
    stopped_batches = _core._batches_stopped()
    with Presser(lambda: _core._batch_trials()[0] >= won_before + 2) as presser:
        with pytest.raises(KeyboardInterrupt):
            wide_grid.costs(sources, targets, threads=2)
    assert presser.pressed
    # A batch left part way: the stop was seen inside it, not once it was done.
    assert _core._batches_stopped() > stopped_batches
    # Every worker has ended: one still sweeping would run for seconds more.
    assert _core._workers_running() == 0
    np.testing.assert_array_equal(wide_grid.costs(sources[:2], targets, threads=2), expected)


@pytest.fixture(scope="module")
def huge_grid():
    """A fully open 1500 x 1500 grid: each call's step graph is millions of cells' work."""
    rng = np.random.default_rng(6)
    return quorvane.Grid.from_array(rng.choice([-135, -90, -45, 0, 45, 90, 135, 180], size=(1500, 1500)))


def test_ctrl_c_stops_a_call_while_its_step_graph_is_built(huge_grid, ctrl_c_raises):
    # Every call builds the graph of its question.
    huge_grid.nearest(1, [(0, 0)], threads=2)  # the grid's index of points, built once
    before = _core._worker_starts()
    interrupted = _core._step_graph_builds_interrupted()
    # The first worker the call starts builds the graph.
    with Presser(lambda: _core._worker_starts() > before) as presser:
        with pytest.raises(KeyboardInterrupt):
            huge_grid.costs([(0, 0)], [(0, 0)], threads=2)
    assert presser.pressed
    # The build itself ended on the stop, rather than the call once it was built.
    assert _core._step_graph_builds_interrupted() > interrupted
    assert _core._workers_running() == 0
    np.testing.assert_array_equal(huge_grid.costs([(0, 0)], [(0, 0), (1, 0)], threads=2)[0, :1], [0.0])


def test_other_threads_run_during_a_long_call(big_grid):
    # This thread sees the call's worker running only if it gets the GIL
    # while the call is under way: a call holding it would give it up only
    # once its workers had ended.
    call = threading.Thread(target=long_call, args=(big_grid, 200), kwargs={"threads": 1})
    seen_running = 0
    call.start()
    while call.is_alive():
        if _core._workers_running() > 0:
            seen_running += 1
    call.join()
    assert seen_running > 100


# Progress is reported every tenth of a second: each call is many times
# that here, so that a faster machine still sees reports along the way.
@pytest.mark.parametrize("way, sources, targets", [("sources", 1200, 601), ("targets", 2700, 900)])
def test_progress_is_reported_in_order(big_grid, way, sources, targets):
    seen = []
    result = long_call(big_grid, sources, way, threads=2, progress=seen.append)
    assert result.shape == (sources, targets)
    assert len(seen) >= 2 and seen[-1] == 1.0
    assert all(0.0 <= a <= b <= 1.0 for a, b in zip(seen, seen[1:]))


def test_an_error_raised_by_progress_ends_the_call_with_that_error(big_grid):
    seen = []

    def progress(fraction):
        seen.append(fraction)
        raise LookupError("enough")

    with pytest.raises(LookupError, match="enough"):
        long_call(big_grid, 3000, threads=2, progress=progress)  # seconds if it were not stopped
    assert len(seen) == 1 and seen[0] < 1.0  # raised part way, and never called again


ONE_CPU = """
import numpy as np
import quorvane
from quorvane import _core

grid = quorvane.Grid.from_array(np.zeros((60, 60)))
points = grid.open_points()[::4]
expected = grid.costs(points, points, threads=1)
for threads in (0, 1, 3):
    before = _core._worker_starts()
    same = (grid.costs(points, points, threads=threads) == expected).all()
    print(threads, _core._worker_starts() - before, "same" if same else "differs")
"""


def test_the_default_threads_are_the_cpus_the_process_may_use():
    # Confined to one CPU (the first this process may use), the default
    # starts one worker, as threads=1 does; three asked for are three.
    cpu = min(os.sched_getaffinity(0))
    done = subprocess.run(
        [sys.executable, "-c", ONE_CPU],
        capture_output=True,
        text=True,
        timeout=120,
        preexec_fn=lambda: os.sched_setaffinity(0, {cpu}),
    )
    assert done.returncode == 0, done.stderr
    assert done.stdout.split("\n")[:3] == ["0 1 same", "1 1 same", "3 3 same"], done.stdout
