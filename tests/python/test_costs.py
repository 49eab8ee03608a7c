"""costs() and nearest() against the command line's own answers: its full-precision
results file, and its .npy answer to the same question."""

import numpy as np
import pytest

import quorvane
from conftest import ANGLES, EXAMPLE, run_cli, write_points


def pick(kind, n, rng):
    """Open-point indices for sources or targets: None for all of them."""
    if kind == "all":
        return None
    if kind == "some":
        return rng.choice(n, size=n // 3, replace=False)
    if kind == "repeats":  # out of order, with repetitions
        return rng.integers(0, n, size=n // 2)
    if kind == "one":
        return np.array([n - 1])
    if kind == "few":  # few enough that both sweep from them
        return rng.choice(n, size=3, replace=False)
    if kind == "none":
        return np.array([], dtype=np.int64)
    raise ValueError(kind)


# grid, sources, targets, cutoff (a quantile of the finite costs), dtype, threads
CASES = [
    ("mine", "all", "all", None, np.float64, 0),
    ("mine", "some", "repeats", None, np.float64, 2),
    ("mine", "all", "all", 0.5, np.float64, 1),
    ("mine", "all", "some", None, np.float32, 2),
    ("random", "all", "all", None, np.float64, 2),
    ("random", "repeats", "some", 0.3, np.float64, 1),
    ("random", "some", "all", 0.7, np.float32, 3),
    ("random", "one", "none", None, np.float64, 1),
    ("random", "all", "all", None, np.float32, 1),  # enough sources for batches on one thread
]


@pytest.mark.parametrize("name, sources, targets, cutoff, dtype, threads", CASES)
def test_costs_equal_the_command_line(reference, name, sources, targets, cutoff, dtype, threads):
    grid, points, expected, _ = reference[name]
    rng = np.random.default_rng(len(points))
    n = len(points)
    rows, columns = pick(sources, n, rng), pick(targets, n, rng)
    max_cost = None
    if cutoff is not None:
        finite = expected[np.isfinite(expected)]
        max_cost = float(np.quantile(finite[finite > 0], cutoff))
    # Points as a list of tuples for sources, as an array for targets: both forms are accepted.
    got = grid.costs(
        None if rows is None else [tuple(p) for p in points[rows].tolist()],
        None if columns is None else points[columns],
        max_cost=max_cost,
        dtype=dtype,
        threads=threads,
    )

    whole = expected[np.arange(n) if rows is None else rows][:, np.arange(n) if columns is None else columns]
    want = whole
    if max_cost is not None:
        want = np.where(whole > max_cost, np.inf, whole)
        assert np.isfinite(want).any() and (np.isinf(want) & np.isfinite(whole)).any()  # the cutoff cuts
    assert got.dtype == dtype
    assert got.shape == want.shape
    np.testing.assert_array_equal(got, want.astype(dtype))  # bit for bit; inf matches inf


@pytest.mark.parametrize("name", ["mine", "random"])
def test_open_points_in_the_command_lines_order(reference, name):
    grid, points, _, _ = reference[name]
    np.testing.assert_array_equal(grid.open_points(), points)
    assert len(grid) == len(points)


def nearest_oracle(costs, k, rows, columns):
    """The k cheapest reachable targets of each source other than itself, ties by target order."""
    indices = np.full((len(rows), k), -1)
    best = np.full((len(rows), k), np.inf)
    for i, s in enumerate(rows):
        candidates = [(costs[s, t], j) for j, t in enumerate(columns) if t != s and np.isfinite(costs[s, t])]
        for slot, (c, j) in enumerate(sorted(candidates)[:k]):
            indices[i, slot], best[i, slot] = j, c
    return indices, best


@pytest.mark.parametrize(
    "name, k, sources, targets",
    [("mine", 5, "all", "all"), ("mine", 400, "some", "all"), ("random", 7, "repeats", "repeats"), ("random", 0, "some", "some")],
)
def test_nearest_picks_the_cheapest_targets(reference, name, k, sources, targets):
    grid, points, costs, _ = reference[name]
    n = len(points)
    rng = np.random.default_rng(k)
    rows, columns = pick(sources, n, rng), pick(targets, n, rng)
    indices, got = grid.nearest(
        k, None if rows is None else points[rows], None if columns is None else points[columns], threads=2
    )
    want_indices, want = nearest_oracle(
        costs, k, np.arange(n) if rows is None else rows, np.arange(n) if columns is None else columns
    )
    assert indices.dtype == np.int64 and got.dtype == np.float64
    np.testing.assert_array_equal(indices, want_indices)
    np.testing.assert_array_equal(got, want)
    if k > 50:
        assert (indices == -1).any()  # k beyond the reachable targets pads the rows


def write_point_list(path, points):
    with open(path, "w") as f:
        f.write("x,y\n")
        f.writelines(f"{x},{y}\n" for x, y in points)


# grid, sources, targets, cutoff, dtype, nearest K (0: the matrix)
NPY_CASES = [
    ("mine", "all", "all", None, np.float64, 0),
    ("mine", "repeats", "some", 0.4, np.float32, 0),
    ("random", "some", "repeats", None, np.float64, 0),
    ("random", "all", "all", 0.2, np.float64, 0),
    ("mine", "some", "all", None, np.float64, 6),
    ("random", "repeats", "some", None, np.float64, 4),
    ("mine", "all", "few", None, np.float64, 1),  # the nearest, swept from the targets
    ("random", "repeats", "few", None, np.float64, 2),
]


@pytest.mark.parametrize("name, sources, targets, cutoff, dtype, k", NPY_CASES)
def test_answers_equal_the_programs_npy(cli, reference, tmp_path, name, sources, targets, cutoff, dtype, k):
    """The same question asked of the program, whose .npy answer must match bit for bit."""
    grid, points, costs, path = reference[name]
    rng = np.random.default_rng(k + 100)
    rows, columns = pick(sources, len(points), rng), pick(targets, len(points), rng)
    args = [path, "-o", tmp_path / "answer.npy", "-q", "-j", "2"]
    if rows is not None:
        write_point_list(tmp_path / "sources.csv", points[rows])
        args += ["--sources", tmp_path / "sources.csv"]
    if columns is not None:
        write_point_list(tmp_path / "targets.csv", points[columns])
        args += ["--targets", tmp_path / "targets.csv"]
    max_cost = None
    if cutoff is not None:
        max_cost = float(np.quantile(costs[np.isfinite(costs) & (costs > 0)], cutoff))
        args += ["--max-cost", repr(max_cost)]
    if dtype == np.float32:
        args += ["--dtype", "float32"]
    if k:
        args += ["--nearest", k]
    status, _, err = run_cli(cli, *args)
    assert status == 0, err
    answer = np.load(tmp_path / "answer.npy")

    chosen = lambda selected: None if selected is None else points[selected]  # noqa: E731
    if k:
        indices, got = grid.nearest(k, chosen(rows), chosen(columns), threads=1)
        np.testing.assert_array_equal(indices, answer["index"])
        np.testing.assert_array_equal(got, answer["cost"])
    else:
        got = grid.costs(chosen(rows), chosen(columns), max_cost=max_cost, dtype=dtype, threads=1)
        assert got.dtype == answer.dtype
        np.testing.assert_array_equal(got, answer)


def test_a_source_that_reaches_no_target_answers_alike_in_every_form(cli, tmp_path):
    """nearest() pads a walled-in source's whole row with index -1 and cost
    +inf, as the program's .npy answer does; the program's CSV keeps one row
    "x,y,,,-1," for it, and the rows of a source short of k targets."""
    path = tmp_path / "walled.csv"
    write_points(path, [(x, y, (45 * (x + 2 * y)) % 360 - 135) for y in range(4) for x in range(7) if x != 4])
    sources, targets = [(0, 0), (6, 2), (5, 1)], [(2, 3), (1, 0), (6, 2), (3, 3), (5, 3)]
    write_point_list(tmp_path / "sources.csv", sources)
    write_point_list(tmp_path / "targets.csv", targets)
    indices, costs = quorvane.Grid.from_points_file(path).nearest(3, sources, targets, threads=1)
    # (0,0) reaches three of the four targets left of the wall; (6,2) reaches
    # (5,3) besides itself; (5,1) both right of the wall.
    assert (indices >= 0).sum(axis=1).tolist() == [3, 1, 2]
    assert (indices[1, 1:] == -1).all() and np.isinf(costs[1, 1:]).all()

    asked = [path, "--sources", tmp_path / "sources.csv", "--targets", tmp_path / "targets.csv", "--nearest", 3]
    status, _, err = run_cli(cli, *asked, "-o", tmp_path / "n.npy")
    assert status == 0, err
    answer = np.load(tmp_path / "n.npy")
    np.testing.assert_array_equal(answer["index"], indices)
    np.testing.assert_array_equal(answer["cost"], costs)

    write_points(path, [(x, y, (45 * (x + 2 * y)) % 360 - 135) for y in range(4) for x in range(7) if x not in (4, 5)])
    targets = [t for t in targets if t[0] != 5]
    indices, costs = quorvane.Grid.from_points_file(path).nearest(3, sources[:2], targets, threads=1)
    assert (indices[1] == -1).all() and np.isinf(costs[1]).all()  # (6,2) now walled in alone
    write_point_list(tmp_path / "sources.csv", sources[:2])
    write_point_list(tmp_path / "targets.csv", targets)
    status, _, err = run_cli(cli, *asked, "-o", tmp_path / "n.csv", "--precision", "full")
    assert status == 0, err
    assert err == "quorvane: note: 1 of 2 sources reaches no target\n"
    with open(tmp_path / "n.csv") as f:
        lines = f.read().splitlines()
    shortest = lambda v: repr(float(v)).removesuffix(".0")  # noqa: E731  the text of --precision full
    want = [
        f"0,0,{targets[j][0]},{targets[j][1]},{shortest(c)},{shortest(np.hypot(*targets[j]))}"
        for j, c in zip(indices[0], costs[0])
        if j >= 0
    ]
    assert len(want) == 3 and lines[1:] == want + ["6,2,,,-1,"]


@pytest.mark.parametrize("prices", [(1, 3, 2000), (2800.0, np.float64(1), 1.5), (0.028, 5000, 0.5)])
def test_chosen_prices_answer_as_the_command_line(cli, tmp_path, example_grid, prices):
    """A grid built with prices answers as the program does with --prices: its
    costs bit for bit, and its route and surface at the same prices."""
    grid = quorvane.Grid.from_points_file(EXAMPLE, prices=prices)
    assert grid.prices == tuple(float(p) for p in prices)
    assert example_grid.prices == (1.0, 2.8284271247461903, 1599.9999999999998)
    status, _, err = run_cli(cli, EXAMPLE, "-o", tmp_path / "c.npy", "-q", "--prices", ",".join(str(p) for p in prices))
    assert status == 0, err
    costs = grid.costs(threads=2)
    np.testing.assert_array_equal(costs, np.load(tmp_path / "c.npy"))
    assert not np.array_equal(costs, example_grid.costs(threads=2))

    points = grid.open_points()
    cost, route = grid.route(points[0], points[-1])
    assert cost == costs[0, -1] and len(route) > 1
    surface = grid.surface(points[0])
    np.testing.assert_array_equal(surface[points[:, 1], points[:, 0]], costs[0])


@pytest.mark.parametrize("prices", [(1, 2), (1, 2, 3, 4), (0, 1, 1), (1, 1, -2), (1, float("nan"), 1), (float("inf"), 1, 1), "1,2,3", (1, "2", 3), 5])
def test_prices_that_a_run_refuses_raise_value_error(prices):
    with pytest.raises(ValueError, match=r"prices must be three numbers \(with, across, against\), each above 0 and finite"):
        quorvane.Grid.from_array(np.zeros((2, 3)), prices=prices)


@pytest.fixture(scope="module")
def large_grid(tmp_path_factory):
    """A 160 x 120 points file of random flows, a tenth rock, and its grid:
    each source's sweep settles some seventeen thousand cells."""
    rng = np.random.default_rng(20)
    angles = [-135, -90, -45, 0, 45, 90, 135, 180]
    rows = [(x, y, int(rng.choice(angles))) for y in range(120) for x in range(160) if rng.random() >= 0.1]
    rows.append((159, 119, 1))  # the rectangle's full extent
    path = tmp_path_factory.mktemp("large") / "large.csv"
    write_points(path, rows)
    return path, quorvane.Grid.from_points_file(path)


# A few sources on many targets go one source per job; two hundred on one
# thread go in batches: both must give the program's numbers.
@pytest.mark.parametrize(
    "sources, threads, dtype", [(16, 2, np.float64), (16, 1, np.float32), (3, 4, np.float64), (200, 1, np.float64)]
)
def test_few_sources_on_a_large_grid_equal_the_programs_npy(cli, large_grid, tmp_path, sources, threads, dtype):
    path, grid = large_grid
    points = grid.open_points()
    chosen = points[np.random.default_rng(sources).choice(len(points), size=sources, replace=False)]
    write_point_list(tmp_path / "sources.csv", chosen)
    args = [path, "--sources", tmp_path / "sources.csv", "-o", tmp_path / "answer.npy", "-q", "-j", 2]
    if dtype == np.float32:
        args += ["--dtype", "float32"]
    status, _, err = run_cli(cli, *args)
    assert status == 0, err
    answer = np.load(tmp_path / "answer.npy")
    got = grid.costs(chosen, None, dtype=dtype, threads=threads)
    assert got.shape == (sources, len(points)) and got.dtype == answer.dtype
    assert np.isfinite(got).mean() > 0.9  # the sweeps cross the grid
    np.testing.assert_array_equal(got, answer)


@pytest.mark.parametrize("cutoff, dtype", [(None, np.float64), (400.0, np.float64), (None, np.float32)])
def test_few_targets_are_swept_from_as_the_command_line_sweeps_them(cli, large_grid, tmp_path, cutoff, dtype):
    """Every open point to forty targets: both sweep from the targets, so the
    matrix is the program's to the bit; a sweep per source (the program's
    --sweeps sources) gives every cost within its rounding, and rounds some
    apart."""
    path, grid = large_grid
    points = grid.open_points()
    targets = points[np.random.default_rng(40).choice(len(points), size=40, replace=False)]
    write_point_list(tmp_path / "targets.csv", targets)
    answers = {}
    for sweeps in ["auto", "sources"]:
        args = [path, "--targets", tmp_path / "targets.csv", "-o", tmp_path / f"{sweeps}.npy", "-q", "-j", 2]
        args += ["--sweeps", sweeps]
        if cutoff is not None:
            args += ["--max-cost", repr(cutoff)]
        if dtype == np.float32:
            args += ["--dtype", "float32"]
        status, _, err = run_cli(cli, *args)
        assert status == 0, err
        answers[sweeps] = np.load(tmp_path / f"{sweeps}.npy")
    got = grid.costs(None, targets, max_cost=cutoff, dtype=dtype, threads=2)
    assert got.shape == (len(points), 40) and got.dtype == dtype
    np.testing.assert_array_equal(got, answers["auto"])
    by_sources = answers["sources"]
    np.testing.assert_array_equal(np.isinf(got), np.isinf(by_sources))
    finite = np.isfinite(got)
    assert finite.mean() > (0.2 if cutoff else 0.9)
    np.testing.assert_allclose(got[finite], by_sources[finite], rtol=1e-12 if dtype == np.float64 else 1e-6, atol=0)
    if dtype == np.float64 and cutoff is None:
        assert (got != by_sources).any()  # summed from the other end, some costs round apart


def cli_plan(cli, path, tmp_path, args):
    """(sweeps, batched, workers) as the program's run of the question took them."""
    status, _, err = run_cli(cli, path, "-q", "-o", tmp_path / "plan.csv", "--show-plan", *args)
    assert status == 0, err
    line = next(line for line in err.splitlines() if line.startswith("quorvane: plan "))
    fields = dict(field.split("=") for field in line[len("quorvane: plan "):].split())
    return fields["sweeps"], fields["batched"] == "yes", int(fields["workers"])


# sources and targets (every open point, or every n-th), max cost, nearest k, threads
PLAN_CASES = [
    (1, 1, None, 0, 1),
    (1, 1, None, 0, 3),
    (1, 1, None, 0, 64),
    (1, 1, 400.0, 0, 2),
    (1, 1, None, 3, 2),
    (1, 40, None, 0, 2),
    (1, 40, 400.0, 0, 5),
    (1, 40, None, 1, 2),
    (1, 2, None, 0, 1),
    (1, 3, None, 0, 1),
    (2, 1, None, 0, 1),
    (500, 1, None, 0, 8),
    (1, 6000, None, 0, 4),
]


def test_the_module_plans_a_matrix_as_the_program_does(cli, tmp_path):
    """The same question asked of both front ends is swept from the same end,
    batched alike and shared out over as many workers: a change in either's
    way of deciding shows here."""
    # Some eleven hundred open points: enough batches for a few workers.
    rng = np.random.default_rng(30)
    rows = [(x, y, int(rng.choice(ANGLES))) for y in range(30) for x in range(40) if rng.random() >= 0.1]
    path = tmp_path / "grid.csv"
    write_points(path, rows)
    grid = quorvane.Grid.from_points_file(path)
    points = grid.open_points()
    plans = set()
    for every_source, every_target, cutoff, k, threads in PLAN_CASES:
        sources, targets = points[::every_source], points[::every_target]
        write_point_list(tmp_path / "sources.csv", sources)
        write_point_list(tmp_path / "targets.csv", targets)
        args = ["-j", threads]
        if every_source > 1:
            args += ["--sources", tmp_path / "sources.csv"]
        if every_target > 1:
            args += ["--targets", tmp_path / "targets.csv"]
        if cutoff is not None:
            args += ["--max-cost", repr(cutoff)]
        if k:
            args += ["--nearest", k]
        module = grid._matrix_plan(
            sources if every_source > 1 else None,
            targets if every_target > 1 else None,
            max_cost=cutoff,
            k=k,
            threads=threads,
        )
        program = cli_plan(cli, path, tmp_path, args)
        assert module == program, (every_source, every_target, cutoff, k, threads)
        plans.add(module[:2])
    # The table reaches every way a matrix goes.
    assert plans == {("sources", True), ("sources", False), ("targets", False)}


@pytest.mark.parametrize("threads", [1, 3])
def test_the_trial_of_batches_decides_each_way_and_the_matrix_stays_the_same(threads, monkeypatch):
    """The trial's times stood in for (whatever the machine): each worker's
    trial counted as they say, and the same matrix either way, as one sweep
    per source gives it."""
    from quorvane import _core

    rng = np.random.default_rng(12)
    grid = quorvane.Grid.from_array(rng.choice([-135, -90, -45, 0, 45, 90, 135, 180], size=(30, 30)))
    assert grid._matrix_plan(None, None, max_cost=None, k=0, threads=threads) == ("sources", True, threads)
    expected = np.stack([grid.costs([tuple(p)], None, threads=1)[0] for p in grid.open_points()])
    for fake, won in [("1,0.5", (threads, 0)), ("1,0.95", (0, threads))]:
        monkeypatch.setenv("QUORVANE_TEST_BATCH_TRIAL", fake)
        before = _core._batch_trials()
        got = grid.costs(None, None, threads=threads)
        after = _core._batch_trials()
        assert (after[0] - before[0], after[1] - before[1]) == won, fake
        np.testing.assert_array_equal(got, expected)
