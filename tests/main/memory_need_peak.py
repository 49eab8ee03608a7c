"""The memory estimates the program refuses by, against the peak it reaches.

Each case runs the built program as a child with QUORVANE_PRINT_MEMORY_NEED
set, reads the estimate it prints and its peak resident size from wait4's
rusage (the child's own figure), and requires the two within a factor of 1.5
either way. The grids are large enough (tens to hundreds of megabytes) that
the program's fixed overhead does not decide the ratio.

Usage: python3 memory_need_peak.py QUORVANE
Exits 77 (skipped) for a sanitized build, whose shadow memory no estimate counts.
"""
import os
import re
import subprocess
import sys
import tempfile

FACTOR = 1.5


def write_grid(path, width, height):
    with open(path, "w") as f:
        f.write("x,y,t\n")
        for y in range(height):
            f.write("".join(f"{x},{y},{(x * 7 + y * 3) % 8 * 45 - 135}\n" for x in range(width)))


def write_friction(path, width, height):
    with open(path, "w") as f:
        f.write("x,y,f\n")
        for y in range(height):
            f.write("".join(f"{x},{y},{1 + (x + y) % 3 * 0.25}\n" for x in range(width)))


def write_cells(path, cells):
    with open(path, "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in cells))


def measure(args, folder):
    """The estimate printed and the peak resident bytes of one run."""
    env = dict(os.environ, QUORVANE_PRINT_MEMORY_NEED="1")
    child = subprocess.Popen(args, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    err = child.stderr.read().decode()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(args)} ended with {child.returncode}: {err}")
    needs = re.findall(r"^quorvane: memory need (\d+) bytes$", err, re.MULTILINE)
    if len(needs) != 1:
        raise SystemExit(f"FAIL: {' '.join(args)} printed {len(needs)} estimates: {err}")
    return int(needs[0]), usage.ru_maxrss * 1024  # ru_maxrss is in kilobytes on Linux


def main():
    program = os.path.abspath(sys.argv[1])
    with open(program, "rb") as f:
        binary = f.read()
    if b"__asan_init" in binary or b"__tsan_init" in binary:
        print("skipped: a sanitized build")
        return 77
    with tempfile.TemporaryDirectory(prefix="quorvane-memory-") as folder:
        write_grid(os.path.join(folder, "g500.csv"), 500, 500)
        write_grid(os.path.join(folder, "g600.csv"), 600, 600)
        write_grid(os.path.join(folder, "g1500.csv"), 1500, 1500)
        write_friction(os.path.join(folder, "f1500.csv"), 1500, 1500)
        write_cells(os.path.join(folder, "sources.csv"), [(k * 23 % 500, k * 17 % 500) for k in range(20)])
        write_cells(os.path.join(folder, "refuges.csv"), [(k * 37 % 600, k * 13 % 600) for k in range(40)])
        cases = [
            ("20 sources to every cell of 500 x 500, .npy, -j 2",
             ["g500.csv", "--sources", "sources.csv", "-o", "a.npy", "-j", "2"]),
            ("the same, CSV, -j 6", ["g500.csv", "--sources", "sources.csv", "-o", "a.csv", "-j", "6"]),
            ("every cell's 3 nearest of 40 refuges, 600 x 600 (swept from the targets), -j 4",
             ["g600.csv", "--targets", "refuges.csv", "--nearest", "3", "-o", "n.npy", "-j", "4"]),
            ("the same, CSV, -j 1", ["g600.csv", "--targets", "refuges.csv", "--nearest", "3", "-o", "n.csv", "-j", "1"]),
        ]
        probe = subprocess.run([program, "surface", "g500.csv", "--from", "0,0", "-o", "probe.tif", "-q"], cwd=folder,
                               capture_output=True, text=True)
        if probe.returncode == 0:
            cases += [
                ("surface of 1500 x 1500", ["surface", "g1500.csv", "--from", "0,0", "-o", "s.tif"]),
                ("surface of 1500 x 1500 with a friction, backlinks and allocation",
                 ["surface", "g1500.csv", "--friction", "f1500.csv", "--from", "0,0", "-o", "f.tif", "--backlink",
                  "b.tif", "--allocation", "l.tif"]),
            ]
        else:
            print(f"surface cases left out: {probe.stderr.strip()}")
        probe = subprocess.run([program, "map", "g500.csv", "-o", "probe.png", "-q"], cwd=folder, capture_output=True,
                               text=True)
        if probe.returncode == 0:
            cases += [
                ("map of 1500 x 1500 with the costs and a route",
                 ["map", "g1500.csv", "--from", "0,0", "--to", "1499,1499", "-o", "m.png"]),
                ("the same with a friction, as SVG",
                 ["map", "g1500.csv", "--friction", "f1500.csv", "--from", "0,0", "--to", "1499,1499", "-o", "m.svg"]),
            ]
        else:
            print(f"map cases left out: {probe.stderr.strip()}")
        failures = 0
        print(f"{'case':<80} {'estimate':>10} {'peak':>10} {'ratio':>6}")
        for name, args in cases:
            need, peak = measure([program, *args, "-q"], folder)
            ratio = need / peak
            ok = 1 / FACTOR <= ratio <= FACTOR
            failures += 0 if ok else 1
            print(f"{name:<80} {need / 1e6:>8.1f}MB {peak / 1e6:>8.1f}MB {ratio:>6.2f}{'' if ok else '  FAIL'}")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
