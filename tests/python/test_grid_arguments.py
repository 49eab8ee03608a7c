"""What the constructors take beside the grid, as the command line takes it:
barriers, a cell size and origin, and an xarray DataArray's placement."""

import csv
import json
import re

import numpy as np
import pytest

import quorvane
from conftest import EXAMPLE, run_cli

UTM = (500000.0, 25.0, 0.0, 7000100.0, 0.0, -25.0)


def example_flows():
    """The example as an array indexed [y, x] from the south, 1 (rock) where no row is."""
    shape = quorvane.Grid.from_points_file(EXAMPLE).shape
    flows = np.full(shape, 1, dtype=np.int16)
    for x, y, t in np.loadtxt(EXAMPLE, delimiter=",", skiprows=1, dtype=np.int64):
        flows[y, x] = t
    return flows


def cli_costs(cli, path, tmp_path, *extra):
    """(points as the results file names them, N x N costs) of the program's all-pairs run."""
    out = tmp_path / "results.csv"
    status, _, err = run_cli(cli, path, "-o", out, "-q", "--precision", "full", *extra)
    assert status == 0, err
    with open(out, newline="") as f:
        rows = list(csv.reader(f))[1:]
    n = int(round(len(rows) ** 0.5))
    points = np.array([[float(r[2]), float(r[3])] for r in rows[:n]])
    costs = np.array([float(r[4]) for r in rows]).reshape(n, n)
    costs[costs == -1] = np.inf
    return points, costs


def cli_surface(cli, path, tmp_path, start, *extra):
    from test_geo import read_tif
    out = tmp_path / "surface.tif"
    status, _, err = run_cli(cli, "surface", path, "--from", f"{start[0]},{start[1]}", "-o", out, "-q", *extra)
    assert status == 0, err
    values = np.flipud(read_tif(out)[0])
    return np.where(values == -1, np.inf, values)


def write_barriers(tmp_path):
    """Three barrier files over the example: cells made rock, a door with a friction, a line."""
    cells = tmp_path / "seals.csv"
    cells.write_text("x,y\n10,2\n11,2\n12,2\n")
    doors = tmp_path / "doors.csv"
    doors.write_text("x,y,friction\n20,2,7.5\n21,2,7.5\n")
    line = tmp_path / "wall.geojson"
    line.write_text(json.dumps({"type": "FeatureCollection", "features": [{
        "type": "Feature", "properties": {},
        "geometry": {"type": "LineString", "coordinates": [[15.5, 0.5], [15.5, 19.5]]}}]}))
    return {"seals": [cells], "doors": [doors], "wall": [line], "all three": [cells, doors, line]}


@pytest.mark.parametrize("which", ["seals", "doors", "wall", "all three"])
def test_barriers_give_the_command_lines_costs(cli, tmp_path, which):
    paths = write_barriers(tmp_path)[which]
    if which in ("wall", "all three") and not quorvane.RASTER_SUPPORT:
        pytest.skip("a vector layer needs GDAL")
    options = [arg for path in paths for arg in ("--barriers", path)]
    points, expected = cli_costs(cli, EXAMPLE, tmp_path, *options)
    barriers = paths[0] if len(paths) == 1 else paths
    plain = quorvane.Grid.from_points_file(EXAMPLE)
    grids = [quorvane.Grid.from_points_file(EXAMPLE, barriers=barriers),
             quorvane.Grid.from_array(example_flows(), barriers=barriers)]
    for grid in grids:
        open_points = grid.open_points()
        assert len(open_points) <= len(plain)
        np.testing.assert_array_equal(open_points, points)
        np.testing.assert_array_equal(grid.costs(), expected)
    # The barriers change the answer: a test that would pass without them shows nothing.
    assert len(plain) != len(points) or not np.array_equal(plain.costs(), expected)
    if quorvane.RASTER_SUPPORT:
        np.testing.assert_array_equal(grids[0].surface((5, 2)), cli_surface(cli, EXAMPLE, tmp_path, (5, 2), *options))


def test_barriers_on_a_raster_are_the_command_lines(cli, tmp_path):
    if not quorvane.RASTER_SUPPORT:
        pytest.skip("needs GDAL")
    from test_geo import write_tif
    path = write_tif(tmp_path / "mine.tif", np.flipud(example_flows()), transform=UTM, crs="EPSG:32633")
    seals = tmp_path / "seals.csv"  # map points: the centres of three cells
    seals.write_text("X,Y\n" + "".join(f"{500000 + 25 * (x + 0.5)},{7000100 - 25 * (20 - 2 - 0.5)}\n"
                                       for x in (10, 11, 12)))
    _, expected = cli_costs(cli, path, tmp_path, "--barriers", seals)
    grid = quorvane.Grid.from_raster(path, barriers=seals)
    assert len(grid) == len(quorvane.Grid.from_raster(path)) - 3
    np.testing.assert_array_equal(grid.costs(), expected)


@pytest.mark.parametrize("barriers, error, text", [
    ("missing.csv", FileNotFoundError, "missing.csv"),
    (3, TypeError, "barriers must be a path"),
    (["ok.csv", 3], TypeError, "barriers must be a path"),
])
def test_bad_barriers_are_refused(tmp_path, monkeypatch, barriers, error, text):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "ok.csv").write_text("x,y\n10,2\n")
    with pytest.raises(error, match=re.escape(text)):
        quorvane.Grid.from_points_file(EXAMPLE, barriers=barriers)


def test_a_bad_barrier_row_is_named_as_the_command_line_names_it(cli, tmp_path):
    bad = tmp_path / "bad.csv"
    bad.write_text("x,y,friction\n10,2,heavy\n")
    _, _, err = run_cli(cli, EXAMPLE, "-o", tmp_path / "r.csv", "-q", "--barriers", bad)
    line = err.strip().splitlines()[0].removeprefix("quorvane: error: ")
    with pytest.raises(ValueError) as raised:
        quorvane.Grid.from_points_file(EXAMPLE, barriers=bad)
    assert str(raised.value) == line


CELL, ORIGIN = 2.5, (100.0, 200.0)


def placed_example(tmp_path):
    """The example with its x and y as map positions CELL apart from ORIGIN."""
    path = tmp_path / "placed.csv"
    rows = np.loadtxt(EXAMPLE, delimiter=",", skiprows=1, dtype=np.int64)
    path.write_text("x,y,t\n" + "".join(f"{ORIGIN[0] + CELL * x},{ORIGIN[1] + CELL * y},{t}\n" for x, y, t in rows))
    return path


def test_cell_size_and_origin_give_the_command_lines_answers(cli, tmp_path):
    path = placed_example(tmp_path)
    placement = ["--cell-size", CELL, "--origin", f"{ORIGIN[0]},{ORIGIN[1]}"]
    points, expected = cli_costs(cli, path, tmp_path, *placement)
    grid = quorvane.Grid.from_points_file(path, cell_size=CELL, origin=ORIGIN)
    np.testing.assert_array_equal(grid.open_points(), points)
    np.testing.assert_array_equal(grid.costs(), expected)
    cells = quorvane.Grid.from_points_file(EXAMPLE)
    assert not np.array_equal(cells.costs(), expected)  # the cell size shows
    # The points the queries take are the file's; the costs in its units.
    a, b = points[0], points[40]
    cost, route = grid.route(a, b)
    assert cost == expected[0, 40]
    assert route.dtype == np.float64 and (route[0] == a).all() and (route[-1] == b).all()
    np.testing.assert_array_equal(grid.costs([a], [b]), expected[[0]][:, [40]])
    limit = expected[0, 40]
    np.testing.assert_array_equal(grid.costs(max_cost=limit), np.where(expected <= limit, expected, np.inf))
    indices, near = grid.nearest(3, sources=points[:5])
    np.testing.assert_array_equal(near, np.sort(np.where(expected[:5] == 0, np.inf, expected[:5]), axis=1)[:, :3])
    if quorvane.RASTER_SUPPORT:
        # The program names a cell off whole numbers by its centre on the map.
        centre = (a[0] + CELL / 2, a[1] + CELL / 2)
        np.testing.assert_array_equal(grid.surface(a),
                                      cli_surface(cli, path, tmp_path, centre, "--coords", "map", *placement))
    # An array on the same lattice is the same grid.
    array = quorvane.Grid.from_array(example_flows(), cell_size=CELL, origin=ORIGIN)
    np.testing.assert_array_equal(array.open_points(), points)
    np.testing.assert_array_equal(array.costs(), expected)
    assert array.transform == grid.transform == (ORIGIN[0], CELL, 0.0, ORIGIN[1] + 20 * CELL, 0.0, -CELL)


def test_escapeways_on_a_lattice_are_in_its_units(tmp_path):
    grid = quorvane.Grid.from_points_file(placed_example(tmp_path), cell_size=CELL, origin=ORIGIN)
    cells = quorvane.Grid.from_points_file(EXAMPLE)
    open_points = [tuple(p) for p in cells.open_points()]
    places, refuges = open_points[:2], [open_points[5], open_points[-1], open_points[80]]
    on = lambda p: (ORIGIN[0] + CELL * p[0], ORIGIN[1] + CELL * p[1])
    placed = grid.escapeways([on(p) for p in places], [on(p) for p in refuges])
    plain = cells.escapeways(places, refuges)
    np.testing.assert_array_equal(placed["x"], [on(p)[0] for p in places])
    np.testing.assert_array_equal(placed["cost1"], plain["cost1"] * CELL)
    for got, want in zip(placed["route1"], plain["route1"]):
        np.testing.assert_array_equal(got, ORIGIN + CELL * want)


def test_a_cell_size_on_an_array_with_a_transform_prices_its_costs_only():
    flows = example_flows()
    plain = quorvane.Grid.from_array(flows, transform=UTM)
    priced = quorvane.Grid.from_array(flows, transform=UTM, cell_size=CELL)
    assert priced.transform == UTM
    np.testing.assert_array_equal(priced.open_points(), plain.open_points())
    np.testing.assert_array_equal(priced.costs(), plain.costs() * CELL)


@pytest.mark.parametrize("call, error, text", [
    (lambda p: quorvane.Grid.from_points_file(p, cell_size=0), ValueError, "cell_size must be a positive"),
    (lambda p: quorvane.Grid.from_points_file(p, cell_size=float("inf")), ValueError, "cell_size must be a positive"),
    (lambda p: quorvane.Grid.from_points_file(p, cell_size="2"), ValueError, "cell_size must be a positive"),
    (lambda p: quorvane.Grid.from_points_file(p, cell_size=CELL, origin=(1,)), ValueError, "origin must be two"),
    (lambda p: quorvane.Grid.from_points_file(p, cell_size=2), ValueError, "lies off the lattice"),
    (lambda p: quorvane.Grid.from_array(example_flows(), transform=UTM, origin=(1, 2)), ValueError,
     "origin places an array given no transform"),
    (lambda p: quorvane.Grid.from_points_file(p, cell_size=CELL, origin=ORIGIN).route((112.5, 205), (113, 205)),
     ValueError, "b: (113, 205) lies off the lattice"),
])
def test_bad_placements_are_refused(tmp_path, call, error, text):
    with pytest.raises(error, match=re.escape(text)):
        call(placed_example(tmp_path))


def xr():
    return pytest.importorskip("xarray", reason="python3-xarray is not installed")


def data_array(flows, north_up=True, **attrs):
    """`flows` ([y, x] from the south) on the UTM placement as a DataArray of cell centres."""
    height, width = flows.shape
    x = UTM[0] + UTM[1] * (np.arange(width) + 0.5)
    y = UTM[3] + UTM[5] * (height - np.arange(height) - 0.5)  # row y's centre, south first
    array = xr().DataArray(flows, dims=("y", "x"), coords={"x": x, "y": y}, attrs=attrs)
    return array.isel(y=slice(None, None, -1)) if north_up else array


@pytest.mark.parametrize("layout", ["north-up", "south-up", "x and y swapped", "x decreasing"])
def test_a_data_array_is_the_array_with_its_transform(layout):
    flows = example_flows()
    array = data_array(flows, north_up=layout != "south-up")
    if layout == "x and y swapped":
        array = array.transpose("x", "y")
    if layout == "x decreasing":
        array = array.isel(x=slice(None, None, -1))
    expected = quorvane.Grid.from_array(flows, transform=UTM)
    grid = quorvane.Grid.from_array(array)
    assert grid.transform == expected.transform
    np.testing.assert_array_equal(grid.open_points(), expected.open_points())
    np.testing.assert_array_equal(grid.costs(), expected.costs())
    np.testing.assert_array_equal(grid.surface((5, 2)), expected.surface((5, 2)))


def test_a_data_array_keeps_its_crs_and_lays_out_its_mask():
    if not quorvane.RASTER_SUPPORT:
        pytest.skip("a coordinate system needs GDAL")
    flows = example_flows()
    blocked = np.zeros(flows.shape, dtype=bool)
    blocked[2, 10:13] = True
    expected = quorvane.Grid.from_array(flows, blocked, transform=UTM, crs="EPSG:32633")
    mask = data_array(blocked)
    for array in (data_array(flows, crs="EPSG:32633"),
                  data_array(flows).assign_coords(spatial_ref=xr().DataArray(0, attrs={"crs_wkt": expected.crs}))):
        grid = quorvane.Grid.from_array(array, mask)
        assert grid.crs == expected.crs
        np.testing.assert_array_equal(grid.open_points(), expected.open_points())


@pytest.mark.parametrize("make, text", [
    (lambda a: a.expand_dims(band=[1]), "a DataArray must have 2 dimensions (y, x), not 3"),
    (lambda a: a.rename(x="col", y="row"), "a DataArray must have dimensions named x and y"),
    (lambda a: a.assign_coords(x=a.x.values ** 1.0001), "x coordinate is not evenly spaced"),
    (lambda a: a.isel(y=[0]), "y coordinate needs at least 2 values"),
    (lambda a: a.drop_vars("x"), "has no x coordinate"),
])
def test_a_data_array_that_cannot_be_placed_is_refused(make, text):
    with pytest.raises(ValueError, match=re.escape(text)):
        quorvane.Grid.from_array(make(data_array(example_flows())))


def test_a_transform_given_with_a_data_array_is_refused():
    with pytest.raises(ValueError, match="transform is taken from the DataArray"):
        quorvane.Grid.from_array(data_array(example_flows()), transform=UTM)
