"""surface() from several starts and toward targets, with its allocation,
backlinks and stop cells, against the command line's all-pairs matrix and
against single-start surfaces."""

import numpy as np
import pytest

import quorvane
from test_routes import listed_flows, price


def inside_points(points, grid):
    height, width = grid.shape
    keep = (points[:, 0] >= 0) & (points[:, 1] >= 0) & (points[:, 0] < width) & (points[:, 1] < height)
    return np.flatnonzero(keep)


@pytest.mark.parametrize("name, picks", [("mine", [0, 40, 90]), ("random", [3, 3, 50, 120])])
def test_several_starts_give_each_cell_its_nearest_start(reference, name, picks):
    grid, points, _, _ = reference[name]
    starts = points[picks]
    costs, back, allocation = grid.surface(starts, backlink=True, allocation=True)
    singles = [grid.surface(s) for s in starts]
    np.testing.assert_array_equal(costs, np.minimum.reduce(singles))
    assert back.dtype == np.uint8 and allocation.dtype == np.int32
    reached = np.isfinite(costs)
    assert (allocation[~reached] == -1).all() and (back[~reached] == 255).all()
    # Each cell's cost is its allocated start's own cost there, and a start
    # given twice is allocated to its first listing.
    for y, x in np.argwhere(reached):
        assert singles[allocation[y, x]][y, x] == costs[y, x]
    if picks[0] == picks[1]:
        sx, sy = starts[0]
        assert allocation[sy, sx] == 0


@pytest.mark.parametrize("name, picks", [("mine", [10, 100]), ("random", [5, 60, 60, 140])])
def test_toward_targets_agrees_with_the_matrix_and_its_links_walk_there(reference, name, picks):
    grid, points, matrix, path = reference[name]
    targets = points[picks]
    costs, back, allocation = grid.surface(targets, direction="to", backlink=True, allocation=True)
    flows = listed_flows(path)
    for i in inside_points(points, grid):
        x, y = points[i]
        row = matrix[i, picks]
        best = row[np.isfinite(row)].min() if np.isfinite(row).any() else np.inf
        if np.isinf(best):
            assert np.isinf(costs[y, x]) and allocation[y, x] == -1 and back[y, x] == 255
            continue
        # Summed from the target's end: equal up to the last bits of a long sum.
        assert costs[y, x] == pytest.approx(best, rel=1e-12), (x, y)
        assert row[allocation[y, x]] == pytest.approx(best, rel=1e-12)
        # The first steps lead to the allocated target, and their prices,
        # added from the target's end, are the cell's cost to the bit.
        walked = [(int(x), int(y))]
        target = tuple(int(v) for v in targets[allocation[y, x]])
        while walked[-1] != target:
            cx, cy = walked[-1]
            assert back[cy, cx] != 255 and allocation[cy, cx] == allocation[y, x]
            dx, dy = quorvane.NEIGHBOUR_OFFSETS[back[cy, cx]]
            walked.append((cx + dx, cy + dy))
            assert len(walked) <= costs.size
        total = 0.0
        for (ax, ay), (bx, by) in reversed(list(zip(walked, walked[1:]))):
            total = price(bx - ax, by - ay, flows[(ax, ay)]) + total
        assert total == costs[y, x], (x, y)


def test_one_target_twice_is_allocated_to_its_first_listing(reference):
    grid, points, _, _ = reference["mine"]
    target = points[7]
    costs, allocation = grid.surface([target, target], direction="to", allocation=True)
    assert (allocation[np.isfinite(costs)] == 0).all()


@pytest.mark.parametrize("direction", ["from", "to"])
def test_a_sweep_stopped_at_cells_keeps_every_cheaper_cell(reference, direction):
    grid, points, _, _ = reference["mine"]
    whole = grid.surface(points[0], direction=direction)
    # Two stop cells among the cheaper third of the reached ones.
    reached = sorted((whole[y, x], i) for i, (x, y) in enumerate(points) if x >= 0 and np.isfinite(whole[y, x]))
    stops = [points[reached[len(reached) // 5][1]], points[reached[len(reached) // 3][1]]]
    stopped = grid.surface(points[0], direction=direction, stop_at=stops)
    finite = np.isfinite(stopped)
    np.testing.assert_array_equal(stopped[finite], whole[finite])
    dearest = max(whole[y, x] for x, y in stops)
    assert finite[whole <= dearest].all()
    assert finite.sum() < np.isfinite(whole).sum()


@pytest.mark.parametrize(
    "call, error",
    [
        ("grid.surface(points[0], direction='sideways')", "direction must be"),
        ("grid.surface([])", "at least one open point"),
        ("grid.surface(points[-1], direction='to')", "outside the rectangle"),
        ("grid.surface([points[0], points[-1]])", "outside the rectangle"),
    ],
)
def test_refused_surfaces(reference, call, error):
    grid, points, _, _ = reference["random"]
    assert points[-1].min() < 0  # the random file's point outside the rectangle is last
    with pytest.raises(ValueError, match=error):
        eval(call)
