#!/usr/bin/python3
"""The Python module's cost matrix against SciPy's Dijkstra, side by side.

Usage: PYTHONPATH=build/release/src/python bench/python_vs_scipy.py [KIND...] [--seed S]

For each grid kind of bench/gen_grid.py (default: open64 blocked100 drift200)
computes the all-pairs matrix twice, both as a dense float64 N x N array on
one thread:
  quorvane  grid.costs(threads=1)
  scipy     scipy.sparse.csgraph.dijkstra over the equivalent sparse graph
            (one edge per allowed step, priced as the tool prices it, built
            by bench/peers/scipy_allpairs.py)
Each is run in a child process of its own, so that its peak memory is its
own: the peak resident set during the call (VmHWM, reset just before it)
less the resident set before it, shown with its excess over the matrix.
Loading the grid or building the graph is not timed. Each method is called
--calls times (default 3) in its process: the first call's time and peak,
and the best time of all calls. The first call also pays the operating
system's first touch of the matrix's memory (about 0.3 s for 128 MiB on the
project's machine), which is much of the module's time on small grids; the
later calls get that memory back from the allocator. The matrices are then
compared.

Needs Debian's python3-scipy and python3-numpy (run with /usr/bin/python3)
and the built module on PYTHONPATH.
"""

import argparse
import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE / "peers"))


def memory_kb(field):
    """VmRSS or VmHWM of this process, in kB, from /proc/self/status."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"no {field} in /proc/self/status")


def reset_peak():
    """Sets VmHWM to the current resident set (Linux 4.0 and later)."""
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")


def measure(method, points_path, out_path, calls):
    """Child process: one method's matrix, its time and its peak memory."""
    if method == "quorvane":
        import quorvane

        grid = quorvane.Grid.from_points_file(points_path)
        run = lambda: grid.costs(threads=1)  # noqa: E731
    else:
        from scipy.sparse.csgraph import dijkstra
        from scipy_allpairs import build_graph, read_points

        graph = build_graph(*read_points(points_path))
        run = lambda: dijkstra(graph, directed=True)  # noqa: E731
    reset_peak()
    before = memory_kb("VmRSS")
    began = time.perf_counter()
    matrix = run()
    first = time.perf_counter() - began
    peak = memory_kb("VmHWM") - before
    np.save(out_path, matrix)
    best = first
    for _ in range(int(calls) - 1):
        del matrix
        began = time.perf_counter()
        matrix = run()
        best = min(best, time.perf_counter() - began)
    print(json.dumps({"first": first, "seconds": best, "peak_kb": peak, "n": matrix.shape[0], "dtype": str(matrix.dtype)}))


def child(method, points_path, out_path, calls):
    done = subprocess.run(
        [sys.executable, __file__, "--measure", method, str(points_path), str(out_path), str(calls)],
        capture_output=True, text=True, check=True,
    )
    return json.loads(done.stdout.splitlines()[-1])


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("kinds", nargs="*", default=["open64", "blocked100", "drift200"])
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--calls", type=int, default=3, help="calls of each method, the best time reported (default 3)")
    ap.add_argument("--measure", nargs=4, metavar=("METHOD", "POINTS", "OUT", "CALLS"), help=argparse.SUPPRESS)
    args = ap.parse_args(argv)
    if args.measure:
        measure(*args.measure)
        return 0

    import random

    import gen_grid

    print(
        "| grid | open points | matrix | quorvane, best | SciPy, best | speed-up | first calls: quorvane, SciPy, speed-up"
        " | quorvane peak (over the matrix) | SciPy peak (over the matrix) | equal |"
    )
    print("|---|---:|---:|---:|---:|---:|---|---:|---:|---|")
    with tempfile.TemporaryDirectory(prefix="quorvane-bench-") as work:
        work = pathlib.Path(work)
        for kind in args.kinds:
            points = work / f"{kind}.csv"
            gen_grid.write_points(points, gen_grid.GENERATORS[kind](random.Random(args.seed)))
            ours = child("quorvane", points, work / "quorvane.npy", args.calls)
            theirs = child("scipy", points, work / "scipy.npy", args.calls)
            a = np.load(work / "quorvane.npy", mmap_mode="r")
            b = np.load(work / "scipy.npy", mmap_mode="r")
            equal = "bit for bit" if np.array_equal(a, b) else f"max difference {np.nanmax(np.abs(a - b)):.3g}"
            matrix_kb = a.nbytes / 1024
            peak = lambda kb: f"{kb / 1024:,.1f} MiB ({(kb - matrix_kb) / 1024:+,.1f})"  # noqa: E731
            print(
                f"| {kind} | {ours['n']:,} | {matrix_kb / 1024:,.1f} MiB | {ours['seconds']:.3f} s"
                f" | {theirs['seconds']:.3f} s | {theirs['seconds'] / ours['seconds']:.1f}x"
                f" | {ours['first']:.3f} s, {theirs['first']:.3f} s, {theirs['first'] / ours['first']:.1f}x"
                f" | {peak(ours['peak_kb'])} | {peak(theirs['peak_kb'])} | {equal} |",
                flush=True,
            )
            del a, b
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
