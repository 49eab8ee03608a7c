"""Every band type a raster may hold, read as GDAL's own ReadAsArray reads it:
as flows (Grid.from_raster against Grid.from_array of ReadAsArray's values)
and as a friction (a friction raster against the same values as an array),
with and without NoData; signed bytes as GDAL 3.6 marks them too."""

import numpy as np
import pytest

import quorvane

pytestmark = pytest.mark.skipif(not quorvane.RASTER_SUPPORT, reason="built without GDAL")
gdal = pytest.importorskip("osgeo.gdal")

# Prices that tell the three step classes far apart, so that a flow read as
# another value (-45 as 211, say) changes the costs.
PRICES = (1, 7, 50)

# Top-down, 3 rows of 5: flows every type holds, then four of the type's own
# and NoData (when declared).
COMMON = [[0, 45, 90, 135, 1], [180, 90, 45, 0, 135]]

# name, GDAL type, creation options, numpy type, four values, a NoData value.
BANDS = [
    ("Byte", gdal.GDT_Byte, [], np.uint8, [254, 200, 46, 0], 255),
    ("signed Byte", gdal.GDT_Byte, ["PIXELTYPE=SIGNEDBYTE"], np.int8, [-45, -90, 127, -135], -128),
    ("Int16", gdal.GDT_Int16, [], np.int16, [-32767, 32767, -45, -135], -32768),
    ("UInt16", gdal.GDT_UInt16, [], np.uint16, [32768, 225, 270, 315], 65535),
    ("Int32", gdal.GDT_Int32, [], np.int32, [-2147483648, 2147483647, -45, -90], -9999),
    ("UInt32", gdal.GDT_UInt32, [], np.uint32, [2147483647, 225, 270, 0], 4000000),
    ("Int64", gdal.GDT_Int64, [], np.int64, [-2147483648, 2147483647, -45, -135], -(2**63)),
    ("UInt64", gdal.GDT_UInt64, [], np.uint64, [2147483647, 225, 270, 0], 2**64 - 1),
    ("Float32", gdal.GDT_Float32, [], np.float32, [45.7, -44.5, 1.5, np.nan], -9999.9),
    ("Float64", gdal.GDT_Float64, [], np.float64, [45.7, -44.5, 1.5, np.nan], -1e300),
]


def write_band(path, name, gdal_type, options, dtype, rows, nodata):
    data = gdal.GetDriverByName("GTiff").Create(str(path), len(rows[0]), len(rows), 1, gdal_type, options)
    band = data.GetRasterBand(1)
    if nodata is not None:
        band.SetNoDataValue(nodata)
    values = np.array(rows, dtype=dtype)
    # GDAL 3.6 writes a signed byte band only from its bytes.
    band.WriteArray(values.view(np.uint8) if dtype == np.int8 else values)
    data = None
    return path


def read_band(path):
    """(top-down values, NoData) as GDAL itself reads band 1."""
    data = gdal.Open(str(path))  # kept open while its band is read
    band = data.GetRasterBand(1)
    return band.ReadAsArray(), band.GetNoDataValue()


@pytest.mark.parametrize("with_nodata", [False, True], ids=["no NoData", "NoData"])
@pytest.mark.parametrize("band", BANDS, ids=[b[0] for b in BANDS])
def test_flows_are_read_as_gdal_reads_them(tmp_path, band, with_nodata):
    name, gdal_type, options, dtype, own_row, nodata = band
    own_row = own_row + [nodata if with_nodata else 90]
    path = write_band(tmp_path / "flows.tif", name, gdal_type, options, dtype,
                      COMMON + [own_row], nodata if with_nodata else None)
    values, declared = read_band(path)
    assert values.dtype == dtype  # GDAL's own reading keeps the type, signed bytes too
    if with_nodata:
        assert declared is not None

    grid = quorvane.Grid.from_raster(path, prices=PRICES)
    expected = quorvane.Grid.from_array(values[::-1], prices=PRICES, nodata=declared)
    np.testing.assert_array_equal(grid.open_points(), expected.open_points())
    np.testing.assert_array_equal(grid.costs(), expected.costs())


@pytest.mark.parametrize("with_nodata", [False, True], ids=["no NoData", "NoData"])
@pytest.mark.parametrize("band", BANDS, ids=[b[0] for b in BANDS])
def test_frictions_are_read_as_gdal_reads_them(tmp_path, band, with_nodata):
    name, gdal_type, options, dtype, own_row, nodata = band
    # Frictions from 1 to 2800, which prices of 1 accept, and in the third
    # row the band's own values at 0 or less, NaN and NoData, which are rock.
    third = [v if np.isnan(v) or v <= 0 or 1 <= v <= 2800 else 2 for v in own_row] + [nodata if with_nodata else 2]
    rows = [[1, 2, 3, 1, 2], [200, 1, 1, 4, 2], third]
    path = write_band(tmp_path / "friction.tif", name, gdal_type, options, dtype, rows,
                      nodata if with_nodata else None)
    values, declared = read_band(path)
    friction = values.astype(np.float64)
    if declared is not None:
        friction[values == np.array(declared, dtype=dtype)] = np.nan
    flows = np.zeros(values.shape)
    grid = quorvane.Grid.from_array(flows, prices=(1, 1, 1), friction=str(path))
    expected = quorvane.Grid.from_array(flows, prices=(1, 1, 1), friction=friction[::-1])
    np.testing.assert_array_equal(grid.open_points(), expected.open_points())
    np.testing.assert_array_equal(grid.costs(), expected.costs())


# A 64-bit value next to NoData is no NoData, though both round to one
# double: as a flow it lies outside the 32-bit range, and as a friction
# (unsigned, so not rock for being 0 or less) outside the prices' bounds.
NEAR_NODATA = [
    ("Int64", gdal.GDT_Int64, np.int64, -(2**63), -(2**63) + 1, False),
    ("UInt64", gdal.GDT_UInt64, np.uint64, 2**64 - 1, 2**64 - 2, True),
]


@pytest.mark.parametrize("case", NEAR_NODATA, ids=[c[0] for c in NEAR_NODATA])
def test_a_64_bit_value_beside_nodata_is_not_nodata(tmp_path, case):
    name, gdal_type, dtype, nodata, beside, as_friction = case
    path = write_band(tmp_path / "flows.tif", name, gdal_type, [], dtype, [[0, nodata], [beside, 90]], nodata)
    values, _ = read_band(path)
    assert values[1, 0] != values[0, 1]  # as GDAL reads them
    with pytest.raises(ValueError, match=r"cell \(0,0\) .* holds .*, outside the 32-bit integer range"):
        quorvane.Grid.from_raster(path)
    if as_friction:
        # A friction, however dear: the cell beside NoData stays open.
        grid = quorvane.Grid.from_array(np.zeros((2, 2)), prices=(1, 1, 1), friction=str(path))
        assert [0, 0] in grid.open_points().tolist()
