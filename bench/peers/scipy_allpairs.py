#!/usr/bin/python3
"""All-pairs least step cost over a points file, computed with SciPy.

Usage: scipy_allpairs.py POINTS OUT.csv

An independent reference and performance peer: builds a CSR matrix of the
step graph over the open cells and runs scipy.sparse.csgraph.dijkstra from
every open cell, then writes `x1,y1,x2,y2,cost,distance` for every ordered
pair in open-point order.  Prints `search_seconds=<s>` to stderr: the time
spent inside the dijkstra calls only.

Needs Debian's python3-scipy (run with /usr/bin/python3).
"""

import sys
import time

import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.csgraph import dijkstra

# A flow angle of exactly this value marks a listed cell as blocked.
BLOCKED = 1

# Step costs.  These decimal literals round-trip to the intended doubles.
ALONG_AXIS, ALONG_DIAG = 1.0, 1.4142135623730951
ACROSS_AXIS, ACROSS_DIAG = 2.8284271247461903, 4.000000000000001
AGAINST_AXIS, AGAINST_DIAG = 1599.9999999999998, 2262.7416997969517

# The eight unit steps and their direction angles (degrees).
STEPS = [
    (-1, -1, -135), (0, -1, -90), (1, -1, -45),
    (-1, 0, 180), (1, 0, 0),
    (-1, 1, 135), (0, 1, 90), (1, 1, 45),
]

# Upper bound on the number of distance-matrix entries held at once; starts
# are processed in blocks of rows so large inputs do not need an n x n matrix.
BLOCK_ENTRIES = 1 << 24
# Upper bound on the number of result lines formatted at once.
WRITE_ENTRIES = 1 << 20


def step_cost(t, dx, dy, theta):
    """Cost of leaving a cell with flow angle t by the step (dx, dy).

    The angle difference is taken literally (no wrap-around); a difference of
    315 still counts as along, and one of 270 as across.
    """
    diagonal = dx != 0 and dy != 0
    d = abs(t - theta)
    if d <= 45 or d == 315:
        return ALONG_DIAG if diagonal else ALONG_AXIS
    if d == 270 or d <= 90:
        return ACROSS_DIAG if diagonal else ACROSS_AXIS
    return AGAINST_DIAG if diagonal else AGAINST_AXIS


def read_points(path):
    """Open cells as (xs, ys, flows), ordered by first appearance.

    The last row for a position decides its value; a dict keeps the insertion
    order of the first appearance when a later row overwrites the value.
    Rows that do not parse as three integers are skipped.
    """
    listed = {}
    with open(path) as f:
        next(f, None)  # header
        for line in f:
            fields = line.split(",")
            if len(fields) != 3:
                continue
            try:
                x, y, t = (int(v) for v in fields)
            except ValueError:
                continue
            listed[(x, y)] = t
    open_cells = [(x, y, t) for (x, y), t in listed.items() if t != BLOCKED]
    xs = np.array([c[0] for c in open_cells], dtype=np.int64)
    ys = np.array([c[1] for c in open_cells], dtype=np.int64)
    flows = [c[2] for c in open_cells]
    return xs, ys, flows


def build_graph(xs, ys, flows):
    """CSR matrix with one entry per allowed step (u -> v, cost).

    Each (u, v) pair occurs at most once, so nothing gets summed on
    construction, and no cost is zero, so no entry is dropped.  Cells with a
    negative coordinate lie outside the rectangle and get no edges.
    """
    n = len(flows)
    at = {(int(x), int(y)): i for i, (x, y) in enumerate(zip(xs, ys))}
    rows, cols, costs = [], [], []
    for u in range(n):
        x, y, t = int(xs[u]), int(ys[u]), flows[u]
        if x < 0 or y < 0:
            continue
        for dx, dy, theta in STEPS:
            nx, ny = x + dx, y + dy
            if nx < 0 or ny < 0:
                continue
            v = at.get((nx, ny))
            if v is None:
                continue
            rows.append(u)
            cols.append(v)
            costs.append(step_cost(t, dx, dy, theta))
    return csr_matrix((np.array(costs, dtype=np.float64), (rows, cols)), shape=(n, n))


def format_g6(values):
    """printf-style "%.6g" text (object array) for an array of doubles.

    Formats each distinct value once and maps the rest through the inverse
    index; costs and distances repeat heavily, so this is far cheaper than
    formatting every entry.
    """
    uniq, inverse = np.unique(values, return_inverse=True)
    text = np.array(["%.6g" % v for v in uniq.tolist()], dtype=object)
    return text[inverse.reshape(values.shape)]


def write_block(out, starts, dist, xs, ys, goal_prefix):
    """Append the result lines for a block of starts (one row of dist each).

    Text is built WRITE_ENTRIES entries at a time: every line is a separate
    Python string until written, which costs far more memory than the doubles.
    """
    rows_per_batch = max(1, WRITE_ENTRIES // max(dist.shape[1], 1))
    for lo in range(0, len(starts), rows_per_batch):
        hi = min(len(starts), lo + rows_per_batch)
        batch = starts[lo:hi]
        part = dist[lo:hi]
        cost = np.where(np.isinf(part), -1.0, part)
        dx = (xs[None, :] - xs[batch, None]).astype(np.float64)
        dy = (ys[None, :] - ys[batch, None]).astype(np.float64)
        distance = np.sqrt(dx * dx + dy * dy)

        cost_text = format_g6(cost)
        dist_text = format_g6(distance)
        for r, s in enumerate(batch.tolist()):
            start_prefix = f"{xs[s]},{ys[s]},"
            # Object-array '+' concatenates the Python strings element-wise.
            lines = start_prefix + goal_prefix + cost_text[r] + "," + dist_text[r]
            out.write("\n".join(lines.tolist()))
            out.write("\n")


def main(argv):
    if len(argv) != 2:
        print("usage: scipy_allpairs.py POINTS OUT.csv", file=sys.stderr)
        return 2
    xs, ys, flows = read_points(argv[0])
    n = len(flows)
    graph = build_graph(xs, ys, flows)

    goal_prefix = np.array([f"{x},{y}," for x, y in zip(xs.tolist(), ys.tolist())], dtype=object)
    block = max(1, BLOCK_ENTRIES // max(n, 1))
    search = 0.0
    with open(argv[1], "w", newline="\n") as out:
        out.write("x1,y1,x2,y2,cost,distance\n")
        for first in range(0, n, block):
            starts = np.arange(first, min(n, first + block))
            t0 = time.perf_counter()
            dist = dijkstra(graph, directed=True, indices=starts)
            search += time.perf_counter() - t0
            write_block(out, starts, dist, xs, ys, goal_prefix)
    print(f"search_seconds={search:.6f}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
