"""Type stubs of quorvane's compiled part, so that editors and type checkers see the API."""

import os
from typing import Any, Callable, Dict, List, Literal, Optional, Sequence, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
#: True when Grid.from_raster is available (the module was built with GDAL).
RASTER_SUPPORT: bool
#: The eight steps (dx, dy), indexed as the backlinks of Grid.surface count them.
NEIGHBOUR_OFFSETS: Tuple[Tuple[int, int], ...]
#: The flow angle that marks a cell as rock.
BLOCKED: int

Points = Union[npt.ArrayLike, Sequence[Tuple[int, int]]]
Point = Union[Tuple[int, int], Sequence[int], npt.ArrayLike]
PathLike = Union[str, "os.PathLike[str]"]
#: Axis-step prices (with, across, against) the flow, each above 0 and finite.
Prices = Tuple[float, float, float]
#: GDAL's geotransform (t0, ..., t5): map X = t0 + column * t1 + row * t2,
#: map Y = t3 + column * t4 + row * t5, rows counted from the raster's top.
Transform = Tuple[float, float, float, float, float, float]

class Grid:
    """A mine grid: its cells' flow angles and its open points.

    Cells are (x, y) with x to the right and y upward; arrays over the grid
    are indexed [y, x].
    """

    @staticmethod
    def from_points_file(
        path: PathLike,
        *,
        prices: Optional[Sequence[float]] = None,
        angles: str = "plain",
        friction: Union[None, PathLike, npt.ArrayLike] = None,
        corner_cutting: bool = True,
        barriers: Union[None, PathLike, Sequence[PathLike]] = None,
        cell_size: Optional[float] = None,
        origin: Optional[Tuple[float, float]] = None,
        speeds: Optional[Sequence[float]] = None,
        elevation: Union[None, PathLike] = None,
        slope_factors: Optional[PathLike] = None,
    ) -> "Grid":
        """Reads a points file (a header line, then rows x,y,t).

        prices: None for the standard step prices, or the axis-step prices
        (with, across, against) the flow, as the command line's --prices
        takes them; every query of the grid uses them. The other
        constructors take them too.

        Raises FileNotFoundError when it does not exist and ValueError,
        naming the file and line, for a malformed row, or for prices that
        are not three positive finite numbers.

        barriers: vector layers or CSV lists of cells, as --barriers.
        cell_size, origin: as --cell-size and --origin: costs in map units,
        and the points queries take and give are map positions (float64).
        speeds: m/s (with, across, against) as --speeds, not with prices:
        costs in seconds, S the cell size in metres. elevation,
        slope_factors: as --elevation and --slope-factors.
        """
    @staticmethod
    def from_array(
        flows: npt.ArrayLike,
        blocked: Optional[npt.ArrayLike] = None,
        *,
        prices: Optional[Sequence[float]] = None,
        angles: str = "plain",
        friction: Union[None, PathLike, npt.ArrayLike] = None,
        corner_cutting: bool = True,
        nodata: Optional[float] = None,
        transform: Optional[Sequence[float]] = None,
        crs: Optional[str] = None,
        barriers: Union[None, PathLike, Sequence[PathLike]] = None,
        cell_size: Optional[float] = None,
        origin: Optional[Tuple[float, float]] = None,
        speeds: Optional[Sequence[float]] = None,
        elevation: Union[None, PathLike, npt.ArrayLike] = None,
        slope_factors: Optional[PathLike] = None,
    ) -> "Grid":
        """Builds a grid from a 2-D [y, x] array of flow angles in whole degrees.

        Rock is where `blocked` is True, where an angle is NaN, where it
        equals `nodata` (compared in the array's own type), and where it is
        1. Open points run from the bottom-left, y = 0 first, x increasing.
        Under 'plain', angles outside -135..180 or not multiples of 45 (an
        unnamed NoData value such as -32768) give one UserWarning.

        transform: GDAL's geotransform (see Grid.transform); None for the
        points file's placement (0, 1, 0, height, 0, -1). crs: WKT or any
        name GDAL reads ("EPSG:32633"), kept as WKT; an unknown one raises
        ValueError naming it.

        flows may be an xarray DataArray with dimensions x and y: laid out
        from the south-west (north-up rows flipped), its transform from its
        coordinates, its crs and nodata from its attributes.
        """
    @staticmethod
    def from_raster(
        path: PathLike,
        *,
        prices: Optional[Sequence[float]] = None,
        angles: str = "plain",
        friction: Union[None, PathLike, npt.ArrayLike] = None,
        corner_cutting: bool = True,
        barriers: Union[None, PathLike, Sequence[PathLike]] = None,
        cell_size: Optional[float] = None,
        speeds: Optional[Sequence[float]] = None,
        elevation: Union[None, PathLike] = None,
        slope_factors: Optional[PathLike] = None,
    ) -> "Grid":
        """Reads band 1 of a raster as flow angles (only when RASTER_SUPPORT).

        The grid keeps the raster's geotransform and coordinate system.
        """
    @property
    def prices(self) -> Prices:
        """(with, across, against): the axis-step prices every query uses."""
    @property
    def shape(self) -> Tuple[int, int]:
        """(height, width): the shape of the arrays surface() returns."""
    @property
    def transform(self) -> Transform:
        """GDAL's geotransform of the grid as a raster, whose rows run top-down.

        Raster row r is the arrays' row height - 1 - r: the centre of cell
        (x, y), array entry [y, x], is at column x + 0.5, row
        height - 1 - y + 0.5. A raster's own; (0, 1, 0, height, 0, -1) for a
        points file and an array given none.
        """
    @property
    def crs(self) -> str:
        """The coordinate system as WKT; "" when there is none."""
    def __len__(self) -> int:
        """The number of open points."""
    def open_points(self) -> npt.NDArray[np.int64]:
        """The open points as an (N, 2) array of (x, y), in the grid's order."""
    def costs(
        self,
        sources: Optional[Points] = None,
        targets: Optional[Points] = None,
        *,
        max_cost: Optional[float] = None,
        threads: int = 0,
        dtype: npt.DTypeLike = np.float64,
        progress: Optional[Callable[[float], object]] = None,
    ) -> npt.NDArray[np.floating]:
        """The (sources, targets) least-cost matrix; +inf where unreachable or beyond max_cost.

        Runs on `threads` workers (0: one per CPU this process may use) with the
        interpreter released; Ctrl-C raises KeyboardInterrupt. Raises
        MemoryError, naming the size, for a matrix larger than the memory
        available, and ValueError for a point that is not open.
        """
    def nearest(
        self,
        k: int,
        sources: Optional[Points] = None,
        targets: Optional[Points] = None,
        *,
        threads: int = 0,
        progress: Optional[Callable[[float], object]] = None,
    ) -> Tuple[npt.NDArray[np.int64], npt.NDArray[np.float64]]:
        """(indices, costs), each (sources, k): the k cheapest targets of each source.

        Indices are positions in targets, cheapest first, ties in target
        order; the source itself and unreachable targets are left out, and
        short rows end in -1 and +inf.
        """
    def route(self, a: Point, b: Point) -> Tuple[float, npt.NDArray[np.int64]]:
        """(cost, (m, 2) points from a to b); (inf, empty) when b cannot be reached.

        Of several equally cheap routes, the one surface(a, backlink=True) traces back from b.
        """
    def escapeways(
        self, places: Points, refuges: Points, limit: Optional[float] = None
    ) -> Dict[str, Union[npt.NDArray[Any], List[Any]]]:
        """Each place's two routes of least total cost to two different refuges that share no cell but the place.

        A dict of one entry per place: x, y, refuge1, cost1, refuge2, cost2 (the cheaper first; -1 and inf for no
        route), status ("ok", "one", "none", "over") and route1, route2 ((m, 2) cells, the place first).
        """
    def surface(
        self,
        starts: Union[Point, Points],
        *,
        direction: Literal["from", "to"] = "from",
        allocation: bool = False,
        backlink: bool = False,
        max_cost: Optional[float] = None,
        stop_at: Union[None, Point, Points] = None,
    ) -> Any:
        """The [y, x] float64 least costs from the nearest of starts (direction="to":
        from every cell to the cheapest of them); +inf on rock, unreached cells,
        beyond max_cost and, with stop_at, beyond the dearest stop cell.

        With backlink and/or allocation, a tuple: (costs, backlinks, allocation),
        those asked for in that order. backlinks[y, x] (uint8) is the index into
        NEIGHBOUR_OFFSETS of the step entering the cell from a start, or toward
        targets the first step out of it; 255 for starts, rock and unreached
        cells. allocation[y, x] (int32) is the index into starts of the cell's
        start (toward targets the first listed of the cheapest); -1 where none.
        """
    def write_raster(
        self,
        path: PathLike,
        values: npt.ArrayLike,
        *,
        nodata: Optional[float] = None,
        compress: Literal["none", "deflate", "zstd"] = "none",
    ) -> None:
        """Writes a [y, x] array of the grid's shape as a GeoTIFF on the grid's transform and crs
        (only when RASTER_SUPPORT).

        The file's top row is the array's last. Integers and floats keep
        their type (int8 as Int16, float16 as Float32). nodata None: -1 for
        floats, as the surface command writes (a finite -1 raises
        ValueError), none for integers; NaN, infinities and masked cells are
        written as NoData. Raises ValueError naming both shapes when they
        differ, TypeError for other dtypes, OSError when the file cannot be
        written (the file at path is then left as it was).
        """
