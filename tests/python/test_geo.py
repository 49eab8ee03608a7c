"""Where a grid lies on the map: its transform and coordinate system from each
constructor, NoData and unlikely plain angles in arrays, and arrays written
back as GeoTIFFs, read with GDAL's own Python bindings and compared with the
surface command's rasters."""

import re
import warnings

import numpy as np
import pytest

import quorvane
from conftest import EXAMPLE, cli_error, run_cli, write_points

pytestmark = pytest.mark.skipif(not quorvane.RASTER_SUPPORT, reason="built without GDAL")
gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")

UTM = (500000.0, 25.0, 0.0, 7000100.0, 0.0, -25.0)
PIXEL_3X4 = (0.0, 1.0, 0.0, 3.0, 0.0, -1.0)  # a grid of height 3


def srs(text):
    s = osr.SpatialReference()
    assert s.SetFromUserInput(text) == 0, text
    return s


def same_crs(wkt, name):
    return bool(wkt) and srs(wkt).IsSame(srs(name))


def write_tif(path, top_down_rows, transform=None, crs=None, nodata=None, dtype=gdal.GDT_Int16):
    """A raster as GDAL writes it, rows from the top."""
    rows = np.asarray(top_down_rows)
    data = gdal.GetDriverByName("GTiff").Create(str(path), rows.shape[1], rows.shape[0], 1, dtype)
    if transform is not None:
        data.SetGeoTransform(transform)
    if crs is not None:
        data.SetProjection(srs(crs).ExportToWkt())
    band = data.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    band.WriteArray(rows)
    data = None
    return path


def read_tif(path):
    """(top-down values, geotransform, WKT, NoData, GDAL type name) of band 1."""
    data = gdal.Open(str(path))
    band = data.GetRasterBand(1)
    return (
        band.ReadAsArray(),
        data.GetGeoTransform(),
        data.GetProjection(),
        band.GetNoDataValue(),
        gdal.GetDataTypeName(band.DataType),
    )


FLOWS = [[0, 0, 90, 45], [45, -135, 90, 180], [0, 0, 0, -90]]  # top-down, as a raster holds them


def test_each_constructor_keeps_where_the_grid_lies(tmp_path):
    write_points(tmp_path / "g.csv", [(x, y, 0) for y in range(3) for x in range(4)])
    tif = write_tif(tmp_path / "g.tif", FLOWS, transform=UTM, crs="EPSG:32633")
    bare = write_tif(tmp_path / "bare.tif", FLOWS)
    cases = [
        (quorvane.Grid.from_points_file(tmp_path / "g.csv"), PIXEL_3X4, None),
        (quorvane.Grid.from_array(np.zeros((3, 4))), PIXEL_3X4, None),
        (quorvane.Grid.from_array(np.zeros((3, 4)), transform=UTM, crs="EPSG:32633"), UTM, "EPSG:32633"),
        (quorvane.Grid.from_array(np.zeros((3, 4)), transform=np.array(UTM), crs=srs("EPSG:3006").ExportToWkt()),
         UTM, "EPSG:3006"),
        (quorvane.Grid.from_array(np.zeros((3, 4)), crs="+proj=utm +zone=33 +datum=WGS84"), PIXEL_3X4, "EPSG:32633"),
        (quorvane.Grid.from_raster(tif), UTM, "EPSG:32633"),
        (quorvane.Grid.from_raster(tif, angles="azimuth"), UTM, "EPSG:32633"),
        (quorvane.Grid.from_raster(bare), PIXEL_3X4, None),  # GDAL's own default for a raster without one
    ]
    for grid, transform, crs in cases:
        assert isinstance(grid.transform, tuple) and all(type(t) is float for t in grid.transform)
        assert grid.transform == transform
        if crs is None:
            assert grid.crs == ""
        else:
            assert same_crs(grid.crs, crs), grid.crs
    # What a grid says of itself builds the same grid again.
    raster = quorvane.Grid.from_raster(tif)
    again = quorvane.Grid.from_array(np.flipud(FLOWS), transform=raster.transform, crs=raster.crs)
    assert again.transform == raster.transform and again.crs == raster.crs


@pytest.mark.parametrize(
    "keywords, error, text",
    [
        ({"transform": (0, 1, 0, 3, 0)}, TypeError, "transform must be six numbers"),
        ({"transform": "0,1,0,3,0,-1"}, TypeError, "transform must be six numbers"),
        ({"transform": (0, 1, 0, 3, 0, "-1")}, TypeError, "transform must be six numbers"),
        ({"transform": (0, 1, 0, 3, 0, float("nan"))}, ValueError, "transform must hold finite numbers"),
        ({"transform": (0, 1, 2, 3, 0.5, 1)}, ValueError, "gives cells no area"),
        ({"transform": (0, 0, 0, 3, 0, -1)}, ValueError, "gives cells no area"),
        ({"transform": (0, 10, 0, 0, 0, -20)}, ValueError, "its cells are 10 x 20 map units, not square"),
        ({"transform": (0, 10, 1, 0, 1, -10)}, ValueError, "turned against the map's axes"),
        ({"crs": "EPSG:999999"}, ValueError, 'unknown coordinate system "EPSG:999999"'),
        ({"crs": "not a coordinate system"}, ValueError, 'unknown coordinate system "not a coordinate system"'),
        ({"crs": 32633}, TypeError, "crs must be a string"),
        ({"nodata": "-32768"}, TypeError, "nodata must be a number"),
        ({"nodata": 1.5, "dtype": np.int16}, ValueError, "nodata 1.5 for an array of dtype('int16') is not a value"),
        ({"nodata": 70000, "dtype": np.int16}, ValueError, "nodata 70000 for an array of dtype('int16') is not a value"),
        ({"nodata": 1e40, "dtype": np.float32}, ValueError, "nodata 1e+40 for an array of dtype('float32') overflows"),
    ],
)
def test_bad_placements_are_refused(keywords, error, text):
    dtype = keywords.pop("dtype", np.float64)
    with pytest.raises(error, match=re.escape(text)), warnings.catch_warnings():
        warnings.simplefilter("ignore", RuntimeWarning)  # NumPy's own word on a value that overflows
        quorvane.Grid.from_array(np.zeros((3, 4), dtype=dtype), **keywords)


# A friction raster over a raster grid in EPSG:32633: taken where it lies on
# the grid's cells in its coordinate system (however written) or in none;
# else refused, naming the file and both systems or what differs.
FRICTION_PLACEMENTS = [
    ("the grid's own", UTM, "EPSG:32633", None),
    ("the same system as a PROJ string", UTM, "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs", None),
    ("no system", UTM, None, None),
    ("another system", UTM, "EPSG:3006",
     'friction raster "{path}" is in "SWEREF99 TM", but the grid is in "WGS 84 / UTM zone 33N"; '
     "warp it onto the grid (gdalwarp)"),
    ("another origin", (500025.0, 25.0, 0.0, 7000100.0, 0.0, -25.0), "EPSG:32633",
     'friction raster "{path}" lies elsewhere on the map than the grid: its cells must be the grid\'s '
     "(the same size, origin and cell size)"),
]


@pytest.mark.parametrize("case", FRICTION_PLACEMENTS, ids=[c[0] for c in FRICTION_PLACEMENTS])
def test_a_friction_raster_lies_on_the_grid(cli, tmp_path, case):
    _, transform, crs, refusal = case
    grid = write_tif(tmp_path / "g.tif", FLOWS, transform=UTM, crs="EPSG:32633")
    friction = write_tif(tmp_path / "f.tif", [[1, 1, 1, 1]] * 3, transform=transform, crs=crs)
    if refusal is None:
        costs = quorvane.Grid.from_raster(grid, friction=friction).costs()
        np.testing.assert_array_equal(costs, quorvane.Grid.from_raster(grid).costs())
        return
    said = refusal.format(path=friction)
    with pytest.raises(ValueError, match=re.escape(said)):
        quorvane.Grid.from_raster(grid, friction=friction)
    assert cli_error(cli, "surface", grid, "--from", "0,0", "--friction", friction, "-o", tmp_path / "c.tif") == said
    assert not (tmp_path / "c.tif").exists()


SENTINEL = -32768


def sentinel_flows(dtype):
    flows = np.array([[0, 45, SENTINEL, 90], [SENTINEL, 0, 0, 180], [0, -45, 0, SENTINEL]], dtype=dtype)
    return flows, flows == SENTINEL


@pytest.mark.parametrize("dtype", [np.int16, np.int64, np.float32, np.float64])
def test_nodata_is_rock(dtype):
    flows, sentinel = sentinel_flows(dtype)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # named as NoData, the sentinel is no flow to warn of
        grid = quorvane.Grid.from_array(flows, nodata=SENTINEL)
    masked = quorvane.Grid.from_array(np.where(sentinel, 0, flows), blocked=sentinel)
    assert len(grid) == 9
    np.testing.assert_array_equal(grid.open_points(), masked.open_points())
    np.testing.assert_array_equal(grid.costs(), masked.costs())
    # Under another convention, and with a mask of its own besides.
    other = np.ma.masked_array(flows, mask=np.eye(3, 4, dtype=bool))
    azimuth = quorvane.Grid.from_array(other, nodata=SENTINEL, angles="azimuth")
    assert len(azimuth) == 9 - 3
    assert not {tuple(p) for p in azimuth.open_points()} & {(0, 0), (1, 1), (2, 2), (2, 0), (0, 1), (3, 2)}


def test_nodata_is_compared_in_the_arrays_own_type():
    flows = np.array([[0, -9999.9], [45, 0]], dtype=np.float32)  # float32 -9999.9 is not the double -9999.9
    assert len(quorvane.Grid.from_array(flows, nodata=-9999.9, angles="math")) == 3


def test_unlikely_plain_angles_warn_as_the_command_line_notes(cli, tmp_path):
    flows, _ = sentinel_flows(np.int32)
    flows[1, 1] = 400
    flows[0, 0] = 10
    with pytest.warns(UserWarning) as caught:
        grid = quorvane.Grid.from_array(flows)
    assert len(caught) == 1
    said = str(caught[0].message)
    assert said.startswith("5 cells hold flows outside -135..180 or not a multiple of 45"), said
    assert "angles='azimuth'" in said and "nodata=" in said
    assert len(grid) == 12  # the sentinels are still flows: a warning changes nothing
    assert caught[0].filename == __file__  # it names the caller's line

    # The points file of the same grid warns as the command line notes it, to the count.
    rows = [(x, y, int(flows[y, x])) for y in range(3) for x in range(4)]
    write_points(tmp_path / "same.csv", rows)
    with pytest.warns(UserWarning) as caught:
        quorvane.Grid.from_points_file(tmp_path / "same.csv")
    status, _, err = run_cli(cli, tmp_path / "same.csv", "-o", tmp_path / "out.csv")
    assert status == 0, err
    note = re.search(r"quorvane: note: (.*?); for compass bearings", err)
    assert note, err
    assert str(caught[0].message).startswith(note[1] + "; for compass bearings")

    # Angles the plain rule reads exactly, and other conventions, are not warned of.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        quorvane.Grid.from_array(np.array([[-135, -90, 45.7, 180], [1, 0, np.nan, 90]]))
        quorvane.Grid.from_array(flows, angles="math")
        quorvane.Grid.from_points_file(EXAMPLE)
        with pytest.raises(UserWarning):  # where warnings are errors, the constructor raises
            quorvane.Grid.from_array(flows)


@pytest.fixture(scope="module")
def utm_grid():
    return quorvane.Grid.from_array(np.zeros((3, 4)), transform=UTM, crs="EPSG:32633")


@pytest.mark.parametrize(
    "dtype, nodata, written_as, declared",
    [
        (np.float64, None, "Float64", -1.0),
        (np.float32, None, "Float32", -1.0),
        (np.float16, None, "Float32", -1.0),
        (np.float64, float("nan"), "Float64", "nan"),
        (np.float32, -3.5, "Float32", -3.5),
        (np.uint8, None, "Byte", None),
        (np.uint8, 255, "Byte", 255.0),
        (np.int8, -128, "Int16", -128.0),
        (np.int16, None, "Int16", None),
        (np.uint16, 65535, "UInt16", 65535.0),
        (np.int32, -1, "Int32", -1.0),
        (np.uint32, None, "UInt32", None),
        (np.int64, -(2**40), "Int64", float(-(2**40))),
        (np.uint64, None, "UInt64", None),
    ],
)
def test_write_raster_round_trips(utm_grid, tmp_path, dtype, nodata, written_as, declared):
    bottom_up = np.arange(12).reshape(3, 4).astype(dtype)
    if np.issubdtype(dtype, np.floating):
        bottom_up[0, 1] = np.inf
        bottom_up[2, 3] = np.nan
    path = tmp_path / "out.tif"
    utm_grid.write_raster(path, bottom_up, nodata=nodata)
    values, transform, wkt, stored_nodata, type_name = read_tif(path)
    assert type_name == written_as
    assert transform == utm_grid.transform == UTM
    assert same_crs(wkt, "EPSG:32633")
    if declared == "nan":
        assert np.isnan(stored_nodata)
    else:
        assert stored_nodata == declared
    # The file's top row is the array's last: cell (x, y) lies where the transform puts it.
    expected = np.flipud(bottom_up).astype(values.dtype)
    if np.issubdtype(dtype, np.floating):
        marker = stored_nodata
        expected[~np.isfinite(expected)] = marker
        np.testing.assert_array_equal(values, expected)  # NaN equals NaN here
    else:
        np.testing.assert_array_equal(values, expected)
    column, row = 3 + 0.5, 3 - 1 - 2 + 0.5  # the centre of cell (3, 2), the array's [2, 3]
    x = transform[0] + column * transform[1] + row * transform[2]
    y = transform[3] + column * transform[4] + row * transform[5]
    assert (x, y) == (500087.5, 7000087.5)


def test_write_raster_takes_masks_compression_and_replaces_a_file(utm_grid, tmp_path):
    path = tmp_path / "out.tif"
    path.write_text("an older file")
    bottom_up = np.ma.masked_array(np.arange(12, dtype=np.int32).reshape(3, 4), mask=np.eye(3, 4, dtype=bool))
    for compress in ["none", "deflate", "zstd"]:
        utm_grid.write_raster(path, bottom_up, nodata=-7, compress=compress)
        values, _, _, nodata, _ = read_tif(path)
        assert nodata == -7
        np.testing.assert_array_equal(values, np.flipud(bottom_up.filled(-7)))
    floats = np.ma.masked_array(np.ones((3, 4)), mask=np.eye(3, 4, dtype=bool))
    floats.data[0, 0] = -1  # masked: no clash with the default NoData
    utm_grid.write_raster(path, floats)
    np.testing.assert_array_equal(read_tif(path)[0], np.flipud(floats.filled(-1.0)))
    # Bytes in the other order, and a view running backwards, are their values.
    swapped = np.arange(12, dtype=">f8").reshape(3, 4)
    utm_grid.write_raster(path, swapped[::-1, ::-1])
    np.testing.assert_array_equal(read_tif(path)[0], np.arange(12.0).reshape(3, 4)[:, ::-1])
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.tif"]  # no temporary left beside it


@pytest.mark.parametrize(
    "values, keywords, error, text",
    [
        (np.zeros((4, 3)), {}, ValueError, "values has shape (4, 3), but the grid's shape is (3, 4)"),
        (np.zeros(12), {}, ValueError, "values has shape (12,), but the grid's shape is (3, 4)"),
        (np.zeros((3, 4), dtype=bool), {}, TypeError, "values must hold integers or floats"),
        (np.zeros((3, 4), dtype=complex), {}, TypeError, "values must hold integers or floats"),
        (np.full((3, 4), "a"), {}, TypeError, "values must hold integers or floats"),
        (np.zeros((3, 4), dtype=np.uint8), {"nodata": -1}, ValueError, "nodata -1 is not a value of the array's type"),
        (np.zeros((3, 4), dtype=np.int16), {"nodata": 0.5}, ValueError, "nodata 0.5 is not a value"),
        (np.zeros((3, 4), dtype=np.float32), {"nodata": 0.1}, ValueError, "nodata 0.1 is not a value"),
        (np.zeros((3, 4)), {"nodata": "-1"}, TypeError, "nodata must be a number"),
        # 64-bit limits are no doubles: compared exactly, and kept within what the writer holds exactly.
        (np.zeros((3, 4), dtype=np.uint64), {"nodata": 2**64}, ValueError, "nodata 18446744073709551616 is not a value"),
        (np.zeros((3, 4), dtype=np.int64), {"nodata": 2**63}, ValueError, "nodata 9223372036854775808 is not a value"),
        (np.zeros((3, 4), dtype=np.int64), {"nodata": 2**63 - 1}, ValueError, "lies beyond 2**53"),
        (np.zeros((3, 4), dtype=np.uint64), {"nodata": 2**64 - 1}, ValueError, "lies beyond 2**53"),
        (np.zeros((3, 4), dtype=np.int64), {"nodata": 2**53 + 1}, ValueError, "lies beyond 2**53"),
        (np.full((3, 4), -1.0), {}, ValueError, "values hold -1, the NoData value floats are written with by default"),
        (np.ma.masked_array(np.zeros((3, 4), dtype=np.int32), mask=np.eye(3, 4, dtype=bool)), {}, ValueError,
         "masked cells of an integer array need a NoData value"),
        (np.zeros((3, 4)), {"compress": "lzw"}, ValueError, "compress must be 'none', 'deflate' or 'zstd', not 'lzw'"),
    ],
)
def test_write_raster_refuses_what_it_cannot_write(utm_grid, tmp_path, values, keywords, error, text):
    with pytest.raises(error, match=re.escape(text)):
        utm_grid.write_raster(tmp_path / "out.tif", values, **keywords)
    assert not (tmp_path / "out.tif").exists()


def test_write_raster_reports_a_file_it_cannot_write(utm_grid, tmp_path):
    target = tmp_path / "missing" / "out.tif"
    with pytest.raises(OSError, match=re.escape(str(target))):
        utm_grid.write_raster(target, np.zeros((3, 4)))


@pytest.mark.parametrize("input_kind", ["points file", "raster with a coordinate system"])
def test_a_written_surface_is_the_surface_commands(cli, tmp_path, input_kind):
    if input_kind == "points file":
        path, grid = EXAMPLE, quorvane.Grid.from_points_file(EXAMPLE)
    else:
        flows = np.full(quorvane.Grid.from_points_file(EXAMPLE).shape, 1, dtype=np.int16)  # unlisted cells: rock
        for x, y, t in np.loadtxt(EXAMPLE, delimiter=",", skiprows=1, dtype=np.int64):
            flows[y, x] = t
        path = write_tif(tmp_path / "mine.tif", np.flipud(flows), transform=UTM, crs="EPSG:32633")
        grid = quorvane.Grid.from_raster(path)
        np.testing.assert_array_equal(grid.open_points(), quorvane.Grid.from_points_file(EXAMPLE).open_points())
    for start, extra in [((5, 2), []), ((29, 19), ["--max-cost", "3000"])]:
        status, _, err = run_cli(cli, "surface", path, "--from", f"{start[0]},{start[1]}", "-o", tmp_path / "cli.tif",
                                 "-q", *extra)
        assert status == 0, err
        max_cost = float(extra[1]) if extra else None
        grid.write_raster(tmp_path / "py.tif", grid.surface(start, max_cost=max_cost))
        cli_values, cli_transform, cli_wkt, cli_nodata, cli_type = read_tif(tmp_path / "cli.tif")
        py_values, py_transform, py_wkt, py_nodata, py_type = read_tif(tmp_path / "py.tif")
        assert (py_transform, py_wkt, py_nodata, py_type) == (cli_transform, cli_wkt, cli_nodata, cli_type)
        assert py_transform == grid.transform
        assert srs(py_wkt).IsSame(srs(grid.crs)) if grid.crs else py_wkt == ""
        np.testing.assert_array_equal(py_values, cli_values)
        assert (cli_values == -1).any() and (cli_values > 0).any()
