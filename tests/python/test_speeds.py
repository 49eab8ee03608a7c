"""Travel time and elevation on the module's grids, as the command line's
--speeds (with --cell-size) and --elevation (with --slope-factors) price them,
and what both refuse."""

import numpy as np
import pytest

import quorvane
from conftest import EXAMPLE, cli_error
from test_grid_arguments import cli_costs, cli_surface, example_flows

SPEEDS = (1.5, 1.0, 0.25)
SPEEDS_TEXT = "1.5,1,0.25"


def elevations(shape):
    """A rough floor over the example's rectangle, [y, x], rises steep enough to matter."""
    y, x = np.indices(shape)
    return ((x * 7 + y * 3) % 11) * 0.6 + y * 0.2


def write_elevation(path, z, skip=()):
    with open(path, "w") as f:
        f.write("x,y,z\n")
        for (y, x), value in np.ndenumerate(z):
            if (x, y) not in skip:
                f.write(f"{x},{y},{value!r}\n")
    return path


@pytest.mark.parametrize("source", ["points file", "array"])
def test_speeds_with_a_cell_size_give_the_command_lines_seconds(cli, tmp_path, source):
    points, expected = cli_costs(cli, EXAMPLE, tmp_path, "--speeds", SPEEDS_TEXT, "--cell-size", "1")
    if source == "points file":
        grid = quorvane.Grid.from_points_file(EXAMPLE, speeds=SPEEDS, cell_size=1)
    else:
        grid = quorvane.Grid.from_array(example_flows(), speeds=SPEEDS, cell_size=1)
    np.testing.assert_array_equal(grid.open_points(), points)
    np.testing.assert_array_equal(grid.costs(), expected)
    # Seconds, not cells: the same grid priced by cells answers otherwise.
    assert not np.array_equal(quorvane.Grid.from_points_file(EXAMPLE, cell_size=1).costs(), expected)
    if quorvane.RASTER_SUPPORT:
        start = tuple(int(v) for v in points[3])
        surface = cli_surface(cli, EXAMPLE, tmp_path, start, "--speeds", SPEEDS_TEXT, "--cell-size", "1")
        np.testing.assert_array_equal(grid.surface(start), surface)


def test_a_rasters_cells_in_metres_give_the_seconds_unit(cli, tmp_path):
    if not quorvane.RASTER_SUPPORT:
        pytest.skip("a raster needs GDAL")
    from test_geo import write_tif
    transform = (500000.0, 25.0, 0.0, 7000100.0, 0.0, -25.0)
    flows = example_flows()
    tif = write_tif(tmp_path / "utm.tif", np.flipud(flows), transform, "EPSG:32633")
    _, expected = cli_costs(cli, tif, tmp_path, "--speeds", SPEEDS_TEXT)
    grids = [quorvane.Grid.from_raster(tif, speeds=SPEEDS),
             quorvane.Grid.from_array(flows, speeds=SPEEDS, transform=transform, crs="EPSG:32633")]
    for grid in grids:
        np.testing.assert_array_equal(grid.costs(), expected)
    # A cell size given wins over the raster's, as on the command line.
    _, given = cli_costs(cli, tif, tmp_path, "--speeds", SPEEDS_TEXT, "--cell-size", "10")
    np.testing.assert_array_equal(quorvane.Grid.from_raster(tif, speeds=SPEEDS, cell_size=10).costs(), given)
    assert not np.array_equal(given, expected)


@pytest.mark.parametrize("factors", [None, "grade,factor\n-0.5,4\n0,1\n0.2,1.5\n0.5,6\n"])
@pytest.mark.parametrize("speeds", [False, True])
def test_an_elevation_gives_the_command_lines_costs(cli, tmp_path, factors, speeds):
    plain = quorvane.Grid.from_points_file(EXAMPLE)
    z = elevations(plain.shape)
    rock = tuple(int(v) for v in plain.open_points()[5])
    path = write_elevation(tmp_path / "z.csv", z, skip={rock})
    options = ["--elevation", path, "--cell-size", "1"]
    keywords = {"elevation": path, "cell_size": 1}
    if factors:
        (tmp_path / "f.csv").write_text(factors)
        options += ["--slope-factors", tmp_path / "f.csv"]
        keywords["slope_factors"] = tmp_path / "f.csv"
    if speeds:
        options += ["--speeds", SPEEDS_TEXT]
        keywords["speeds"] = SPEEDS
    points, expected = cli_costs(cli, EXAMPLE, tmp_path, *options)
    held = z.copy()
    held[rock[1], rock[0]] = np.nan  # rock, as the row the file leaves out
    grids = [quorvane.Grid.from_points_file(EXAMPLE, **keywords),
             quorvane.Grid.from_array(example_flows(), **keywords),
             quorvane.Grid.from_array(example_flows(), **dict(keywords, elevation=held))]
    for grid in grids:
        np.testing.assert_array_equal(grid.open_points(), points)
        np.testing.assert_array_equal(grid.costs(), expected)
    assert len(points) == len(plain) - 1
    if quorvane.RASTER_SUPPORT:
        start = tuple(int(v) for v in points[0])
        np.testing.assert_array_equal(grids[2].surface(start),
                                      cli_surface(cli, EXAMPLE, tmp_path, start, *options))
    if not speeds and not factors:
        flat = quorvane.Grid.from_points_file(EXAMPLE, elevation=write_elevation(
            tmp_path / "flat.csv", np.zeros(plain.shape), skip={rock}), cell_size=1)
        assert not np.array_equal(flat.costs(), expected)


def test_refusals_carry_the_command_lines_messages(cli, tmp_path):
    cases = [
        (dict(speeds=SPEEDS), ["--speeds", SPEEDS_TEXT]),
        (dict(slope_factors=EXAMPLE), ["--slope-factors", EXAMPLE]),
    ]
    for keywords, options in cases:
        with pytest.raises(ValueError) as raised:
            quorvane.Grid.from_points_file(EXAMPLE, **keywords)
        assert str(raised.value) == cli_error(cli, EXAMPLE, "-o", tmp_path / "r.csv", *options)
    with pytest.raises(ValueError, match="no coordinate system to measure its cells in"):
        quorvane.Grid.from_array(example_flows(), speeds=SPEEDS)
    if quorvane.RASTER_SUPPORT:
        from test_geo import write_tif
        for crs, transform in [("EPSG:4326", (10.0, 0.01, 0.0, 60.0, 0.0, -0.01)),
                               ("EPSG:32633", (0.0, 25.0, 0.0, 500.0, 0.0, -20.0)),
                               (None, (0.0, 25.0, 0.0, 500.0, 0.0, -25.0))]:
            tif = write_tif(tmp_path / "grid.tif", np.flipud(example_flows()), transform, crs)
            with pytest.raises(ValueError) as raised:
                quorvane.Grid.from_raster(tif, speeds=SPEEDS)
            assert str(raised.value) == cli_error(cli, tif, "-o", tmp_path / "r.csv", "--speeds", SPEEDS_TEXT)


@pytest.mark.parametrize("keywords, error, text", [
    (dict(speeds=SPEEDS, prices=(1, 2, 3)), ValueError, "not both"),
    (dict(speeds=(1, 0, 1)), ValueError, "speeds must be three numbers"),
    (dict(speeds=(1, 1e-320, 1)), ValueError, "with its reciprocal"),
    (dict(speeds=(1, 1)), ValueError, "speeds must be three numbers"),
    (dict(speeds="1,1,1"), ValueError, "speeds must be three numbers"),
    (dict(elevation=np.zeros((3, 3))), ValueError, "grid's shape"),
    (dict(elevation=np.full((20, 30), np.inf)), ValueError, r"elevation at \[y=2, x=5\].*not finite"),
    (dict(elevation=np.zeros((20, 30)), slope_factors=3), TypeError, "slope_factors must be a path"),
])
def test_bad_arguments_are_refused(keywords, error, text):
    with pytest.raises(error, match=text):
        quorvane.Grid.from_array(example_flows(), cell_size=1, **keywords)


def test_elevation_as_an_array_only_for_an_array_grid(tmp_path):
    with pytest.raises(TypeError, match="elevation must be a path or None"):
        quorvane.Grid.from_points_file(EXAMPLE, elevation=np.zeros((20, 30)))
    with pytest.raises(FileNotFoundError, match="missing.csv"):
        quorvane.Grid.from_points_file(EXAMPLE, elevation=tmp_path / "missing.csv")
