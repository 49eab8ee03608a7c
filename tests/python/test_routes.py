"""route() against the command line's route command, and surface() with its
backlinks checked against step prices worked out here independently."""

import numpy as np
import pytest

import quorvane
from conftest import EXAMPLE, run_cli

# The six step prices as the tool's doubles: with, across and against the flow.
AXIS = [1.0, float.fromhex("0x1.6a09e667f3bcdp+1"), float.fromhex("0x1.8ffffffffffffp+10")]
DIAGONAL = [float.fromhex("0x1.6a09e667f3bcdp+0"), float.fromhex("0x1.0000000000001p+2"), float.fromhex("0x1.1ad7bc01366b7p+11")]
DIRECTION = {(1, 0): 0, (1, 1): 45, (0, 1): 90, (-1, 1): 135, (-1, 0): 180, (-1, -1): -135, (0, -1): -90, (1, -1): -45}


def price(dx, dy, flow):
    """The price of a step (dx, dy) out of a cell of flow `flow`, from the table of docs/formats.md."""
    d = abs(flow - DIRECTION[(dx, dy)])
    kind = 0 if d <= 45 or d == 315 else 1 if d == 270 or d <= 90 else 2
    return (DIAGONAL if dx and dy else AXIS)[kind]


@pytest.mark.parametrize("a, b", [(0, 100), (100, 0), (7, 7), (150, 3)])
def test_route_equals_the_route_command(cli, reference, a, b):
    grid, points, costs, path = reference["mine"]
    status, out, err = run_cli(cli, "route", path, "{},{}".format(*points[a]), "{},{}".format(*points[b]), "--precision", "full")
    assert status == 0, err
    lines = out.splitlines()
    cost, route = grid.route(points[a], points[b])
    assert cost == float(lines[0].rsplit(": ", 1)[1]) == costs[a, b]
    assert route.dtype == np.int64
    np.testing.assert_array_equal(route, [[int(v) for v in line.split(",")] for line in lines[2:]])


def test_route_to_an_unreachable_point(reference):
    grid, points, costs, _ = reference["random"]
    s, t = np.argwhere(np.isinf(costs))[0]
    cost, route = grid.route(points[s], points[t])
    assert cost == np.inf and route.shape == (0, 2)


def listed_flows(path):
    """{(x, y): flow} of every position the points file lists, the later row winning."""
    flows = {}
    for line in open(path).read().splitlines()[1:]:
        x, y, t = map(int, line.split(","))
        flows[(x, y)] = t
    return flows


@pytest.mark.parametrize("name, source, max_cost", [("mine", 0, None), ("mine", 40, 3000.0), ("random", 0, None), ("random", -1, None)])
def test_surface_matches_costs_and_its_backlinks_lead_home(reference, name, source, max_cost):
    grid, points, costs, path = reference[name]
    surface, back = grid.surface(points[source], max_cost=max_cost, backlink=True)
    assert surface.shape == back.shape == grid.shape
    assert surface.dtype == np.float64 and back.dtype == np.uint8
    np.testing.assert_array_equal(grid.surface(tuple(points[source]), max_cost=max_cost), surface)

    # The source's row of the matrix, at the open points inside the rectangle,
    # is the whole of the surface: everything else is +inf.
    row = costs[source]
    if max_cost is not None:
        row = np.where(row > max_cost, np.inf, row)
    inside = (points >= 0).all(axis=1)
    expected = np.full(grid.shape, np.inf)
    expected[points[inside, 1], points[inside, 0]] = row[inside]
    np.testing.assert_array_equal(surface, expected)

    # Each reached cell's backlink is the first step d whose predecessor's
    # cost plus the price of the step is exactly the cell's cost.
    flows = listed_flows(path)
    sx, sy = points[source]
    cost_at = lambda x, y: 0.0 if (x, y) == (sx, sy) else surface[y, x] if 0 <= x < grid.shape[1] and 0 <= y < grid.shape[0] else np.inf
    for y, x in np.argwhere(np.isfinite(surface)):
        if (x, y) == (sx, sy):
            assert back[y, x] == 255
            continue
        matches = [
            d
            for d, (dx, dy) in enumerate(quorvane.NEIGHBOUR_OFFSETS)
            if np.isfinite(cost_at(x - dx, y - dy)) and cost_at(x - dx, y - dy) + price(dx, dy, flows[(x - dx, y - dy)]) == surface[y, x]
        ]
        assert matches and back[y, x] == matches[0], (x, y)
    assert (back[np.isinf(surface)] == 255).all()
    if source == -1:
        assert points[source].min() < 0  # the source outside the rectangle is covered


@pytest.mark.parametrize("name, source", [("mine", 0), ("mine", 40), ("random", 0), ("random", -1)])
def test_route_is_the_one_the_surface_backlinks_trace(reference, name, source):
    """Of equally cheap routes, route() takes the one that surface(backlink=True)
    traces back from the target, from a source outside the rectangle too."""
    grid, points, costs, _ = reference[name]
    _, back = grid.surface(points[source], backlink=True)
    start = tuple(int(v) for v in points[source])
    reached = [t for t in range(len(points)) if np.isfinite(costs[source, t]) and t != source % len(points)]
    assert len(reached) > 10
    for t in reached[:: max(1, len(reached) // 40)]:
        x, y = (int(v) for v in points[t])
        traced = [(x, y)]
        while (x, y) != start:
            dx, dy = quorvane.NEIGHBOUR_OFFSETS[back[y, x]]
            x, y = x - dx, y - dy
            traced.append((x, y))
        cost, route = grid.route(points[source], points[t])
        assert cost == costs[source, t]
        np.testing.assert_array_equal(route, traced[::-1])
