"""An xarray DataArray read as Grid.from_array reads an array and a transform.

The array is laid out as the tool's arrays are: indexed [y, x] with row 0 at
the south (bottom) and column 0 at the west, whatever order the DataArray's
coordinates run in; its transform is GDAL's for the grid as a raster (rows
top-down) and its coordinate system is the DataArray's. Cells are flipped,
never mirrored: the map stays the map.
"""

import numpy


def is_data_array(value):
    kind = type(value)
    return kind.__name__ == "DataArray" and kind.__module__.split(".")[0] == "xarray"


def _crs_text(crs):
    if crs is None:
        return None
    if isinstance(crs, str):
        return crs
    if hasattr(crs, "to_wkt"):
        return crs.to_wkt()
    raise ValueError("the DataArray's crs must be a string or have to_wkt(), not %r" % (crs,))


def _crs_of(array):
    rio = _rio(array)
    if rio is not None and rio.crs is not None:
        return _crs_text(rio.crs)
    if "crs" in array.attrs:
        return _crs_text(array.attrs["crs"])
    if "spatial_ref" in array.coords:
        attrs = array.coords["spatial_ref"].attrs
        for name in ("crs_wkt", "spatial_ref"):
            if name in attrs:
                return _crs_text(attrs[name])
    return None


def _rio(array):
    """rioxarray's accessor, where rioxarray is installed and imported."""
    try:
        return getattr(array, "rio")
    except AttributeError:
        return None


def _spacing(values, dim):
    """The one step between neighbouring coordinates of `dim`."""
    values = numpy.asarray(values, dtype=numpy.float64)
    if values.size < 2:
        raise ValueError(
            "the DataArray's %s coordinate needs at least 2 values to give the cell size, not %d" % (dim, values.size)
        )
    steps = numpy.diff(values)
    step = (values[-1] - values[0]) / (values.size - 1)
    if not numpy.all(numpy.isfinite(values)) or step == 0 or numpy.any(
        numpy.abs(steps - step) > 1e-9 * abs(step)
    ):
        raise ValueError("the DataArray's %s coordinate is not evenly spaced: cells must be one size" % dim)
    return step


def _centres(array, x_dim, y_dim):
    """The cell centres' x (per column) and y (per row) of `array`."""
    rio = _rio(array)
    if rio is not None:
        try:
            a, b, c, d, e, f = tuple(rio.transform())[:6]
        except Exception:  # no transform of its own: the coordinates say
            a = None
        if a is not None:
            if b != 0 or d != 0:
                raise ValueError("the DataArray's transform is rotated: its rows must run east-west")
            width, height = array.sizes[x_dim], array.sizes[y_dim]
            return c + a * (numpy.arange(width) + 0.5), f + e * (numpy.arange(height) + 0.5)
    for dim in (x_dim, y_dim):
        if dim not in array.coords:
            raise ValueError("the DataArray has no %s coordinate to place its cells" % dim)
    return array.coords[x_dim].values, array.coords[y_dim].values


def _dims(array):
    if array.ndim != 2:
        raise ValueError("a DataArray must have 2 dimensions (y, x), not %d: %r" % (array.ndim, tuple(array.dims)))
    rio = _rio(array)
    if rio is not None:
        try:
            return rio.x_dim, rio.y_dim
        except Exception:  # rioxarray found no spatial dimensions: the names say
            pass
    if "x" not in array.dims or "y" not in array.dims:
        raise ValueError("a DataArray must have dimensions named x and y, not %r" % (tuple(array.dims),))
    return "x", "y"


def array_parts(flows, blocked, friction, nodata, transform, crs):
    """(flows, blocked, friction, nodata, transform, crs) for from_array from a DataArray."""
    if transform is not None:
        raise ValueError("transform is taken from the DataArray's coordinates: give one or the other")
    x_dim, y_dim = _dims(flows)
    x, y = _centres(flows, x_dim, y_dim)
    dx, dy = _spacing(x, x_dim), _spacing(y, y_dim)
    x, y = numpy.asarray(x, dtype=numpy.float64), numpy.asarray(y, dtype=numpy.float64)
    columns = slice(None, None, -1) if dx < 0 else slice(None)
    rows = slice(None, None, -1) if dy < 0 else slice(None)

    def laid_out(value):
        if not is_data_array(value):
            return value
        if set(value.dims) != {x_dim, y_dim}:
            raise ValueError(
                "an array given with the DataArray must have its dimensions %r, not %r"
                % ((y_dim, x_dim), tuple(value.dims))
            )
        return value.transpose(y_dim, x_dim).values[rows, columns]

    values = flows.transpose(y_dim, x_dim).values[rows, columns]
    size = abs(dx)
    left = min(x[0], x[-1]) - size / 2
    top = max(y[0], y[-1]) + abs(dy) / 2
    placed = (float(left), float(size), 0.0, float(top), 0.0, -float(abs(dy)))
    if nodata is None:
        rio = _rio(flows)
        found = getattr(rio, "nodata", None) if rio is not None else None
        nodata = found if found is not None else flows.attrs.get("_FillValue", flows.attrs.get("nodata"))
    if crs is None:
        crs = _crs_of(flows)
    return values, laid_out(blocked), laid_out(friction), nodata, placed, crs
