#!/usr/bin/python3
"""A few sources' rows from Python against the command line, side by side,
and how soon Ctrl-C ends a long costs() call.

Usage: PYTHONPATH=build/release/src/python bench/python_costs_bench.py \\
           [--cli build/release/src/quorvane] [--size 1000] [--sources 16] [--threads 2] [--runs 3]

On a fully open SIZE x SIZE flow raster with random compass angles (a
GeoTIFF made once in --dir and kept), the same question asked two ways,
alternated, --runs times each:
  python   grid.costs(SOURCES, None, threads=THREADS), the grid read before
           (not timed)
  cli      quorvane RASTER --sources LIST -o out.npy -j THREADS, the whole
           program: reading the raster, the sweeps, writing the .npy
The two matrices must be equal bit for bit. Then Ctrl-C: for each number of
sources in --interrupt-sources (the module computes few sources one per job
and many in batches of 32 per job), costs() to --interrupt-targets targets
spread over the grid is started and SIGINT sent after each of --interrupt-delays seconds; the time from the
signal to KeyboardInterrupt is reported, with the call's time uninterrupted
for scale, the process's thread count after the interrupt, and whether the
next call answers as before.

With BENCH_FIGURES set in the environment, the figures are also appended to
the file it names, a "NAME VALUE" line each (as bench/figures.sh does).

Needs Debian's python3-numpy and python3-gdal (run with /usr/bin/python3),
the built module on PYTHONPATH, and a program built with GDAL.
"""

import argparse
import os
import pathlib
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import numpy as np

ANGLES = np.array([-135, -90, -45, 0, 45, 90, 135, 180], dtype=np.int16)


def make_raster(path, size, seed):
    """A fully open size x size raster of random compass angles."""
    from osgeo import gdal

    rng = np.random.default_rng(seed)
    angles = rng.choice(ANGLES, size=(size, size))
    driver = gdal.GetDriverByName("GTiff")
    work = path.with_suffix(".part.tif")
    raster = driver.Create(str(work), size, size, 1, gdal.GDT_Int16)
    raster.SetGeoTransform((0.0, 1.0, 0.0, float(size), 0.0, -1.0))
    raster.GetRasterBand(1).WriteArray(angles)
    raster.FlushCache()
    del raster
    os.replace(work, path)


def thread_count():
    return len(os.listdir("/proc/self/task"))


def time_python(grid, sources, threads):
    began = time.perf_counter()
    costs = grid.costs(sources, None, threads=threads)
    return time.perf_counter() - began, costs


def time_cli(cli, raster, sources_csv, out, threads):
    began = time.perf_counter()
    done = subprocess.run(
        [cli, raster, "--sources", sources_csv, "-o", out, "-q", "-j", str(threads)], capture_output=True, text=True
    )
    seconds = time.perf_counter() - began
    if done.returncode != 0:
        sys.exit(f"the program failed: {done.stderr.strip()}")
    return seconds


def interrupt_latency(grid, sources, targets, threads, delay):
    """Seconds from SIGINT, sent `delay` s into costs(), to KeyboardInterrupt; None if it finished first."""
    sent = []

    def press():
        sent.append(time.perf_counter())
        signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)

    timer = threading.Timer(delay, press)
    timer.start()
    try:
        grid.costs(sources, targets, threads=threads)
    except KeyboardInterrupt:
        return time.perf_counter() - sent[0]
    finally:
        timer.cancel()
    return None


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    root = pathlib.Path(__file__).resolve().parents[1]
    parser.add_argument("--cli", default=str(root / "build" / "release" / "src" / "quorvane"))
    parser.add_argument("--dir", default="/tmp/quorvane-python-costs")
    parser.add_argument("--size", type=int, default=1000)
    parser.add_argument("--sources", type=int, default=16)
    parser.add_argument("--threads", type=int, default=2)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--interrupt-sources", default="64,384", help="comma-separated source counts")
    parser.add_argument("--interrupt-delays", default="0.5,1.5,3", help="comma-separated seconds")
    # With only a few targets the program sweeps from the targets and the call
    # ends within a second, before most signals: too short to show anything.
    parser.add_argument("--interrupt-targets", type=int, default=1000,
                        help="targets of the interrupted calls, more than their sources")
    parser.add_argument("--longest", type=float, default=30, help="seconds after which the whole call is stopped")
    args = parser.parse_args(argv)

    import quorvane

    # Ctrl-C as in an interactive session, also when started as a background job.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    folder = pathlib.Path(args.dir)
    folder.mkdir(parents=True, exist_ok=True)
    raster = folder / f"open{args.size}-seed{args.seed}.tif"
    if not raster.exists():
        print(f"== making {raster}", file=sys.stderr)
        make_raster(raster, args.size, args.seed)
    grid = quorvane.Grid.from_raster(str(raster))
    points = grid.open_points()
    rng = np.random.default_rng(args.seed)
    sources = points[rng.choice(len(points), size=args.sources, replace=False)]
    load = open("/proc/loadavg").read().split()[:3]
    print(f"{args.size} x {args.size}, {len(points)} open points, {args.sources} sources, "
          f"{args.threads} threads; load average before: {' '.join(load)}")

    with tempfile.TemporaryDirectory(dir=folder) as work:
        sources_csv = pathlib.Path(work) / "sources.csv"
        with open(sources_csv, "w") as f:
            f.write("x,y\n")
            f.writelines(f"{x},{y}\n" for x, y in sources)
        out = pathlib.Path(work) / "out.npy"
        python_times, cli_times = [], []
        for run in range(args.runs):
            seconds, costs = time_python(grid, sources, args.threads)
            python_times.append(seconds)
            del costs
            cli_times.append(time_cli(args.cli, raster, sources_csv, out, args.threads))
            print(f"  run {run + 1}: python {python_times[-1]:.3f} s, cli {cli_times[-1]:.3f} s", file=sys.stderr)
        _, costs = time_python(grid, sources, args.threads)
        same = np.array_equal(costs, np.load(out))
        del costs
    best_py, best_cli = min(python_times), min(cli_times)
    med_py, med_cli = statistics.median(python_times), statistics.median(cli_times)
    print(f"costs({args.sources} sources, None): python best {best_py:.3f} s, median {med_py:.3f} s; "
          f"cli best {best_cli:.3f} s, median {med_cli:.3f} s; "
          f"python / cli: best {best_py / best_cli:.2f}x, median {med_py / med_cli:.2f}x; "
          f"matrices {'equal bit for bit' if same else 'DIFFER'}")

    figures = {"python.best.s": best_py, "python.cli.best.s": best_cli,
               "python.median.s": med_py, "python.cli.median.s": med_cli}
    threads_before = thread_count()
    targets = points[:: max(1, len(points) // args.interrupt_targets)]  # a small matrix: the time is all sweeps
    for count in (int(c) for c in args.interrupt_sources.split(",")):
        chosen = points[rng.choice(len(points), size=count, replace=True)]
        check = chosen[:2]
        expected = grid.costs(check, targets, threads=args.threads)
        # The whole call for scale, but stopped at --longest: many sources take minutes.
        began = time.perf_counter()
        cut = interrupt_latency(grid, chosen, targets, args.threads, args.longest)
        whole = f"{time.perf_counter() - began:.2f} s" if cut is None else f"over {args.longest:g} s (stopped)"
        latencies = []
        for delay in (float(d) for d in args.interrupt_delays.split(",")):
            latencies.append(interrupt_latency(grid, chosen, targets, args.threads, delay))
        threads_after = thread_count()
        next_ok = np.array_equal(grid.costs(check, targets, threads=args.threads), expected)
        answered = [s for s in latencies if s is not None]
        if answered:
            figures[f"python.interrupt.{count}.max.s"] = max(answered)
        shown = ", ".join("finished first" if s is None else f"{s:.3f} s" for s in latencies)
        print(f"Ctrl-C during costs({count} sources, {len(targets)} targets): whole call {whole}; to KeyboardInterrupt: {shown}; "
              f"threads {threads_before} before, {threads_after} after; next call "
              f"{'answers as before' if next_ok else 'DIFFERS'}")
    if os.environ.get("BENCH_FIGURES"):
        with open(os.environ["BENCH_FIGURES"], "a") as f:
            f.writelines(f"{name} {value:.4f}\n" for name, value in figures.items())
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
