"""Least flow-aware travel costs over a mine grid, from Python.

The engine of the quorvane command line as a module: build a Grid from a
points file, a NumPy array or (with GDAL built in) a raster, then ask it for
cost matrices, nearest targets, routes and cost surfaces as NumPy arrays.

    >>> import quorvane
    >>> grid = quorvane.Grid.from_points_file("examples/mine_drifts.csv")
    >>> matrix = grid.costs()            # (N, N) float64, +inf where unreachable
    >>> cost, points = grid.route((5, 2), (29, 19))
"""

from ._core import BLOCKED, NEIGHBOUR_OFFSETS, RASTER_SUPPORT, Grid, __version__

__all__ = ["Grid", "BLOCKED", "NEIGHBOUR_OFFSETS", "RASTER_SUPPORT", "__version__"]
