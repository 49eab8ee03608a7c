#!/usr/bin/python3
"""Generate points files (x,y,t) for benchmarks and examples.

Usage: gen_grid.py KIND OUT.csv [--seed S]

Every kind is deterministic for a given seed (Python's `random` module is
stable across 3.x releases for the calls used here), so a benchmark input can
always be regenerated instead of being stored.

Kinds:
  open32      fully open 32x32 grid, random flow angles (multiples of 45)
  open64      the same at 64x64
  open1000    the same at 1000x1000 (1 M cells: a source per cell, few targets)
  open2000    the same at 2000x2000 (4 M cells: one route or one surface)
  blocked100  100x100 grid, about a quarter of the cells blocked
  blocked300  the same at 300x300
  drift200    200x200 mine drift network: tunnels 1-3 cells wide in mostly
              solid rock, flow following each drift, one counter-flow section
  drift300    the same plan scaled to 300x300
  mine        the small example mine (about 30x20) shipped in examples/

File format: a header line `x,y,t`, then one `x,y,t` row per listed cell.
Cells of the bounding rectangle that are not listed are rock (blocked); a row
with t == 1 marks a listed but blocked cell.
"""

import argparse
import random
import sys

# Flow angle (degrees) of a step in each of the eight directions.
STEP_ANGLE = {
    (1, 0): 0,
    (1, 1): 45,
    (0, 1): 90,
    (-1, 1): 135,
    (-1, 0): 180,
    (-1, -1): -135,
    (0, -1): -90,
    (1, -1): -45,
}

# Angles a random open cell may get: the eight step directions.
COMPASS = [-135, -90, -45, 0, 45, 90, 135, 180]

# The flow-angle value that marks a listed cell as blocked.
BLOCKED = 1


def write_points(path, rows):
    """Write the header and the given (x, y, t) rows with Unix newlines."""
    with open(path, "w", newline="\n") as f:
        f.write("x,y,t\n")
        for x, y, t in rows:
            f.write(f"{x},{y},{t}\n")


def gen_open(rng, size):
    """Fully open size x size grid, angles drawn from the eight compass values."""
    return [(x, y, rng.choice(COMPASS)) for y in range(size) for x in range(size)]


def gen_blocked(rng, size):
    """size x size grid with roughly 25% of the cells blocked.

    Most blocked cells are simply left out of the file; a few are listed with
    t == 1 so that both ways of blocking a cell occur.  Open cells mostly get
    multiples of 45 across the whole accepted range (-180..360, so angles
    past 180 that only match a direction "the long way round" show up too),
    and occasionally an arbitrary integer angle.
    """
    corner = (size - 1, size - 1)
    multiples = list(range(-180, 361, 45))
    rows = []
    for y in range(size):
        for x in range(size):
            r = rng.random()
            if (x, y) != corner and r < 0.24:
                continue  # rock: not listed at all
            if (x, y) != corner and r < 0.25:
                rows.append((x, y, BLOCKED))  # listed, but blocked
                continue
            if rng.random() < 0.85:
                t = rng.choice(multiples)
            else:
                t = rng.randint(-180, 360)
                if t == BLOCKED:
                    t = 0  # keep this cell open; blocking is decided above
            rows.append((x, y, t))
    return rows


class MinePlan:
    """A rectangle of solid rock into which drifts are carved.

    Each carved cell carries the flow angle of the drift that carved it last,
    so where drifts cross, the later one sets the flow at the junction.
    """

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.cells = {}  # (x, y) -> flow angle

    def inside(self, x, y):
        return 0 <= x < self.width and 0 <= y < self.height

    def drift(self, x0, y0, step, length, width=1, angle=None):
        """Carve a straight drift of `length` steps from (x0, y0).

        `step` is one of the eight unit steps; the flow runs along it unless
        `angle` overrides it.  Width is added sideways: upwards (+y) for
        east-west drifts and eastwards (+x) for all others, which keeps
        diagonal drifts passable by axis moves as well.
        """
        dx, dy = step
        if angle is None:
            angle = STEP_ANGLE[step]
        side = (0, 1) if dy == 0 else (1, 0)
        for k in range(length + 1):
            bx, by = x0 + k * dx, y0 + k * dy
            for w in range(width):
                x, y = bx + w * side[0], by + w * side[1]
                if self.inside(x, y):
                    self.cells[(x, y)] = angle

    def reflow(self, x_range, y_range, angle):
        """Set the flow of every carved cell in a box (a counter-flow section)."""
        for x in x_range:
            for y in y_range:
                if (x, y) in self.cells:
                    self.cells[(x, y)] = angle

    def block(self, x, y):
        """Mark a carved cell as blocked (a barricade) while keeping it listed."""
        if (x, y) in self.cells:
            self.cells[(x, y)] = BLOCKED

    def rows(self):
        """Listed cells in row-major order (y, then x)."""
        return [(x, y, t) for (x, y), t in sorted(self.cells.items(), key=lambda c: (c[0][1], c[0][0]))]


def gen_drift(rng, size):
    """A size x size drift network: haulage levels, cross-cuts, a decline, stubs.

    The plan of the 200 x 200 network, every coordinate and length scaled by
    size / 200 (at 200 exactly that network).
    """

    def at(c):
        return round(c * size / 200)

    m = MinePlan(size, size)
    east, west, north, south = (1, 0), (-1, 0), (0, 1), (0, -1)

    # Cross-cuts and the decline go in first, so that the levels carved
    # afterwards keep their own flow through the junctions.
    # Cross-cuts linking the levels, alternating the direction of flow.
    for i, x in enumerate((30, 80, 130, 170)):
        width = rng.choice((1, 2))
        if i % 2 == 0:
            m.drift(at(x), at(20), north, at(160), width=width)
        else:
            m.drift(at(x), at(180), south, at(160), width=width)

    # A decline running diagonally from the bottom-left to the far corner.
    m.drift(at(10), at(10), (1, 1), at(189), width=2)

    # Main haulage level, three cells wide, flowing east across the whole mine.
    m.drift(0, at(99), east, at(199), width=3)
    # Lower level flowing west, upper level flowing east.
    m.drift(at(180), at(40), west, at(160), width=2)
    m.drift(at(10), at(160), east, at(180), width=1)

    # Short dead-end stubs (ore access) off the levels, random position and side.
    # Each level is given by its lowest and highest row.
    for bottom, top in ((at(40), at(40) + 1), (at(99), at(99) + 2), (at(160), at(160))):
        for _ in range(4):
            x = rng.randrange(at(15), at(185))
            step = rng.choice((north, south))
            start_y = top + 1 if step == north else bottom - 1
            m.drift(x, start_y, step, rng.randint(3, 10), width=1)

    # Counter-flow section: part of the main haulage runs against the rest.
    m.reflow(range(at(120), at(151)), range(at(99), at(99) + 3), STEP_ANGLE[west])

    # The decline ends in the corner; keep the corner listed regardless.
    m.cells.setdefault((size - 1, size - 1), STEP_ANGLE[(1, 1)])
    return m.rows()


def gen_mine(rng):
    """The small example mine: about 30x20, a few drifts and one barricade."""
    m = MinePlan(30, 20)
    east, west, north, south = (1, 0), (-1, 0), (0, 1), (0, -1)

    # Cross-cuts first, so that the drifts carved afterwards keep their own
    # flow through the junctions.  West cross-cut (three wide) flows north,
    # east cross-cut flows south: together with the drifts below they form a
    # circuit.
    m.drift(5, 2, north, 14, width=3)
    m.drift(24, 9, south, 7, width=1)
    # Ramp from the main drift up to the north-east corner.
    m.drift(20, 10, (1, 1), 9, width=2)
    # Lower drift flowing west, upper drift flowing east.
    m.drift(25, 2, west, 20, width=1)
    m.drift(5, 16, east, 15, width=1)
    # Main drift, two cells wide, flowing east along the middle of the mine.
    m.drift(0, 9, east, 29, width=2)

    # A short ore-access stub whose length depends on the seed.
    m.drift(14, 8, south, rng.randint(2, 4), width=1)

    # Counter-flow section in the main drift.
    m.reflow(range(12, 17), range(9, 11), STEP_ANGLE[west])
    # A barricade in the upper drift: listed, but not passable.
    m.block(15, 16)
    return m.rows()


GENERATORS = {
    "open32": lambda rng: gen_open(rng, 32),
    "open64": lambda rng: gen_open(rng, 64),
    "open1000": lambda rng: gen_open(rng, 1000),
    "open2000": lambda rng: gen_open(rng, 2000),
    "blocked100": lambda rng: gen_blocked(rng, 100),
    "blocked300": lambda rng: gen_blocked(rng, 300),
    "drift200": lambda rng: gen_drift(rng, 200),
    "drift300": lambda rng: gen_drift(rng, 300),
    "mine": gen_mine,
}


def main(argv):
    ap = argparse.ArgumentParser(description="Generate a points file.")
    ap.add_argument("kind", choices=sorted(GENERATORS))
    ap.add_argument("out", help="output CSV path")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    args = ap.parse_args(argv)

    rng = random.Random(args.seed)
    rows = GENERATORS[args.kind](rng)
    write_points(args.out, rows)
    open_cells = sum(1 for _, _, t in rows if t != BLOCKED)
    print(f"{args.kind}: {len(rows)} rows, {open_cells} open cells -> {args.out}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
