"""escapeways() and the escapeways command against an independent min-cost
flow (networkx's network simplex on the split-cell graph built here), with
each pair's routes checked cell by cell and their costs summed here."""

import csv
import math

import networkx as nx
import numpy as np
import pytest

import quorvane
from conftest import run_cli, write_points
from test_routes import price

MOVES = [(-1, 0), (1, 0), (0, -1), (0, 1), (1, 1), (-1, -1), (1, -1), (-1, 1)]
# Weights of the flow problem: the step prices as whole multiples of 2^-24,
# which network simplex needs; a route's total is then off by at most half
# that per step.
SCALE = 2**24


def random_mine(seed, width, height, rock):
    """{(x, y): flow} of a grid with loops and dead ends: drifts carved across
    random rock, a few cells refilled."""
    rng = np.random.default_rng(seed)
    angles = [-135, -90, -45, 0, 45, 90, 135, 180]
    cells = {}
    for y in range(height):
        for x in range(width):
            if rng.random() >= rock:
                cells[(x, y)] = int(rng.choice(angles))
    for _ in range(3):  # drifts: long straight runs that close loops
        y = int(rng.integers(height))
        for x in range(width):
            cells[(x, y)] = int(rng.choice([0, 180, 45, -135]))
    return cells


def step_cost(cells, u, v):
    return price(v[0] - u[0], v[1] - u[1], cells[u])


def flow_graph(cells, place, refuges):
    """The split-cell graph: (cell, 'in') -> (cell, 'out') of capacity one, a
    move from an out node to an in node, every refuge's out node to 'sink'."""
    g = nx.DiGraph()
    g.add_nodes_from([(place, "out"), "sink"])
    for v in cells:
        if v != place:
            g.add_edge((v, "in"), (v, "out"), capacity=1, weight=0, cost=0.0)
    for u in cells:
        for dx, dy in MOVES:
            v = (u[0] + dx, u[1] + dy)
            if v in cells and v != place:
                c = step_cost(cells, u, v)
                g.add_edge((u, "out"), (v, "in"), capacity=1, weight=round(c * SCALE), cost=c)
    for t in set(refuges):
        g.add_edge((t, "out"), "sink", capacity=1, weight=0, cost=0.0)
    return g


def least_flow(g, place, units):
    """The least cost of `units` units from the place to the sink, or None."""
    h = g.copy()
    h.nodes[(place, "out")]["demand"] = -units
    h.nodes["sink"]["demand"] = units
    try:
        total, _ = nx.network_simplex(h)
    except nx.NetworkXUnfeasible:
        return None
    return total / SCALE


def check_route(cells, route, place, refuges, refuge, cost):
    route = [tuple(map(int, c)) for c in route]
    assert route[0] == place and route[-1] == refuges[refuge]
    assert refuges.index(route[-1]) == refuge  # the first listed of that cell
    total = 0.0
    for u, v in zip(route, route[1:]):
        assert v in cells and max(abs(v[0] - u[0]), abs(v[1] - u[1])) == 1
        total += step_cost(cells, u, v)
    assert total == cost  # summed in travel order, to the bit
    assert len(set(route)) == len(route)
    return route


def check_place(cells, table, k, place, refuges):
    g = flow_graph(cells, place, refuges)
    one = least_flow(g, place, 1) if place not in refuges else 0.0
    two = least_flow(g, place, 2)
    status = table["status"][k]
    if one is None:
        assert status == "none" and len(table["route1"][k]) == 0 and table["refuge1"][k] == -1
        return status
    cost1, cost2 = table["cost1"][k], table["cost2"][k]
    first = check_route(cells, table["route1"][k], place, refuges, table["refuge1"][k], cost1)
    if two is None:
        assert status == "one" and len(table["route2"][k]) == 0 and math.isinf(cost2)
        assert cost1 == pytest.approx(one, abs=len(first) / SCALE)
        return status
    assert status == "ok"
    second = check_route(cells, table["route2"][k], place, refuges, table["refuge2"][k], cost2)
    assert cost1 <= cost2
    assert set(first) & set(second) == {place}
    assert first[-1] != second[-1]
    assert cost1 + cost2 == pytest.approx(two, rel=1e-12, abs=(len(first) + len(second)) / SCALE)
    return status


def grid_of(cells, tmp_path, name="g.csv"):
    path = tmp_path / name
    write_points(path, sorted((x, y, t) for (x, y), t in cells.items()))
    return path, quorvane.Grid.from_points_file(path)


@pytest.mark.parametrize(
    "seed, width, height, rock, refuge_count",
    [(1, 12, 9, 0.3, 3), (2, 15, 7, 0.4, 2), (3, 9, 9, 0.2, 4), (4, 20, 6, 0.45, 3), (5, 10, 10, 0.35, 5),
     (6, 14, 11, 0.5, 2)],
)
def test_pairs_are_the_least_two_unit_flow(tmp_path, seed, width, height, rock, refuge_count):
    cells = random_mine(seed, width, height, rock)
    _, grid = grid_of(cells, tmp_path)
    rng = np.random.default_rng(seed + 100)
    open_cells = sorted(cells)
    picks = rng.choice(len(open_cells), size=refuge_count + 12, replace=False)
    refuges = [open_cells[i] for i in picks[:refuge_count]]
    places = [open_cells[i] for i in picks[refuge_count:]] + [refuges[0]]  # a refuge as a place too
    table = grid.escapeways(places, refuges)
    seen = {check_place(cells, table, k, p, refuges) for k, p in enumerate(places)}
    assert "ok" in seen


# A corridor flowing west with two refuges at its end, an isolated cell, and
# a ring flowing east with two refuges on its sides.
CORRIDOR = {(x, 0): 180 for x in range(5)}
ISLAND = {(6, 0): 0}
RING = {(x, y): 0 for x in range(5) for y in range(2, 5) if x in (0, 4) or y in (2, 4)}
FIXTURE = {**CORRIDOR, **ISLAND, **RING}
REFUGES = [(0, 0), (1, 0), (0, 3), (4, 3)]
PLACES = [(3, 0), (6, 0), (2, 2), (1, 0)]


def cost_text(c):
    text = repr(c)
    return text[:-2] if text.endswith(".0") else text


def test_statuses_and_the_table_exactly(cli, tmp_path):
    path, grid = grid_of(FIXTURE, tmp_path)
    table = grid.escapeways(PLACES, REFUGES)
    statuses = [check_place(FIXTURE, table, k, p, REFUGES) for k, p in enumerate(PLACES)]
    assert statuses == ["one", "none", "ok", "ok"]
    assert (table["refuge1"][0], table["cost1"][0]) == (1, 2.0)  # two steps with the flow
    # A refuge: its one cell, and a step on to the next refuge.
    assert (table["refuge1"][3], table["cost1"][3], table["refuge2"][3], table["cost2"][3]) == (1, 0.0, 0, 1.0)
    ring1, ring2 = table["cost1"][2], table["cost2"][2]
    limit = (ring1 + ring2) / 2
    assert grid.escapeways(PLACES, REFUGES, limit=limit)["status"] == ["one", "none", "over", "ok"]

    with open(tmp_path / "places.csv", "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in PLACES))
    with open(tmp_path / "refuges.csv", "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in REFUGES))
    out = tmp_path / "pairs.csv"
    status, said, err = run_cli(cli, "escapeways", path, "--from", tmp_path / "places.csv", "--to",
                                tmp_path / "refuges.csv", "--limit", repr(limit), "-o", out)
    assert status == 0, err
    assert said == f"4 places written to {out}\n"
    r1, r2 = table["refuge1"][2], table["refuge2"][2]
    assert out.read_text() == (
        "x,y,refuge1,cost1,refuge2,cost2,status\n"
        "3,0,1,2,,,one\n"
        "6,0,,,,,none\n"
        f"2,2,{r1},{cost_text(ring1)},{r2},{cost_text(ring2)},over\n"
        "1,0,1,0,0,1,ok\n"
    )


def test_the_command_writes_what_the_module_finds(cli, tmp_path):
    cells = random_mine(7, 16, 12, 0.3)
    path, grid = grid_of(cells, tmp_path)
    open_cells = sorted(cells)
    refuges, places = open_cells[:3], open_cells[3::7]
    table = grid.escapeways(places, refuges)
    for name, points in (("places", places), ("refuges", refuges)):
        with open(tmp_path / f"{name}.csv", "w") as f:
            f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in points))
    out = tmp_path / "pairs.csv"
    status, _, err = run_cli(cli, "escapeways", path, "--from", tmp_path / "places.csv", "--to",
                             tmp_path / "refuges.csv", "-o", out, "-q")
    assert status == 0, err
    rows = list(csv.reader(open(out)))
    assert rows[0] == ["x", "y", "refuge1", "cost1", "refuge2", "cost2", "status"]
    assert len(rows) == len(places) + 1
    for k, row in enumerate(rows[1:]):
        assert row[:2] == [str(places[k][0]), str(places[k][1])]
        assert row[6] == table["status"][k]
        for j, (refuge, cost) in enumerate((("refuge1", "cost1"), ("refuge2", "cost2"))):
            if row[2 + 2 * j]:
                assert int(row[2 + 2 * j]) == table[refuge][k] and float(row[3 + 2 * j]) == table[cost][k]
            else:
                assert table[refuge][k] == -1


def test_route_lines_two_a_place(cli, tmp_path):
    ogr = pytest.importorskip("osgeo.ogr")
    path, grid = grid_of(FIXTURE, tmp_path)
    out = tmp_path / "pairs.gpkg"
    status, said, err = run_cli(cli, "escapeways", path, "--from", "2,2", "--to", "0,3", "--to", "4,3", "-o", out)
    assert status == 2, err  # --to is given once: a usage error
    with open(tmp_path / "refuges.csv", "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in REFUGES))
    with open(tmp_path / "places.csv", "w") as f:
        f.write("x,y\n" + "".join(f"{x},{y}\n" for x, y in PLACES))
    status, said, err = run_cli(cli, "escapeways", path, "--from", tmp_path / "places.csv", "--to",
                                tmp_path / "refuges.csv", "-o", out)
    assert status == 0, err
    assert said == f"5 routes written to {out}\n"
    table = grid.escapeways(PLACES, REFUGES)
    source = ogr.Open(str(out))
    layer = source.GetLayer(0)
    features = [(f.GetField("place"), f.GetField("rank"), f.GetField("cost"), f.GetField("cells")) for f in layer]
    assert features == [
        (0, 1, table["cost1"][0], len(table["route1"][0])),
        (2, 1, table["cost1"][2], len(table["route1"][2])),
        (2, 2, table["cost2"][2], len(table["route2"][2])),
        (3, 1, 0.0, 1),
        (3, 2, 1.0, 2),
    ]


def test_bad_ends_are_one_line(cli, tmp_path):
    path, _ = grid_of(FIXTURE, tmp_path)
    status, _, err = run_cli(cli, "escapeways", path, "--from", "2,3", "--to", "0,0", "-o", tmp_path / "o.csv")
    assert status == 1
    assert len(err.strip().splitlines()) == 1 and "2,3" in err
    assert not (tmp_path / "o.csv").exists()
    status, _, err = run_cli(cli, "escapeways", path, "--from", "2,2", "--to", "0,0", "-o", tmp_path / "o.txt")
    assert status == 2 and "expected a name ending .csv" in err


def trap():
    """Two corridors from a place to two refuges, cheap on their near halves
    and dear on their far ones, joined in the middle by a rung down which the
    cheapest route crosses: both escapeways must give the rung up."""
    cells = {(0, y): -90 for y in range(3)} | {(0, y): 90 for y in range(2, 5)}
    cells[(0, 2)] = -90
    cells |= {(x, 0): 0 if x < 3 else 180 for x in range(1, 7)}
    cells |= {(x, 4): 180 if x < 3 else 0 for x in range(1, 7)}
    cells |= {(3, y): 90 for y in range(0, 4)}
    return cells


def test_a_first_route_across_both_escapeways(tmp_path):
    cells = trap()
    _, grid = grid_of(cells, tmp_path)
    refuges = [(6, 0), (6, 4)]
    table = grid.escapeways([(0, 2)], refuges)
    assert check_place(cells, table, 0, (0, 2), refuges) == "ok"
    # The cheapest route alone crosses the rung.
    walk = [tuple(c) for c in grid.escapeways([(0, 2)], [(6, 4)])["route1"][0]]
    assert (3, 2) in walk
