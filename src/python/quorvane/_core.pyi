"""Type stubs of quorvane's compiled part, so that editors and type checkers see the API."""

import os
from typing import Callable, Literal, Optional, Sequence, Tuple, Union, overload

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
#: Axis-step prices (with, across, against) the flow, each from 1 to 2800.
Prices = Tuple[float, float, float]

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
    ) -> "Grid":
        """Reads a points file (a header line, then rows x,y,t).

        prices: None for the standard step prices, or the axis-step prices
        (with, across, against) the flow, as the command line's --prices
        takes them; every query of the grid uses them. The other
        constructors take them too.

        Raises FileNotFoundError when it does not exist and ValueError,
        naming the file and line, for a malformed row, or for prices that
        are not three numbers from 1 to 2800.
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
    ) -> "Grid":
        """Builds a grid from a 2-D [y, x] array of flow angles in whole degrees.

        Rock is where `blocked` is True, where an angle is NaN, and where it
        is 1. Open points run from the bottom-left, y = 0 first, x increasing.
        """
    @staticmethod
    def from_raster(
        path: PathLike,
        *,
        prices: Optional[Sequence[float]] = None,
        angles: str = "plain",
        friction: Union[None, PathLike, npt.ArrayLike] = None,
        corner_cutting: bool = True,
    ) -> "Grid":
        """Reads band 1 of a raster as flow angles (only when RASTER_SUPPORT)."""
    @property
    def prices(self) -> Prices:
        """(with, across, against): the axis-step prices every query uses."""
    @property
    def shape(self) -> Tuple[int, int]:
        """(height, width): the shape of the arrays surface() returns."""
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

        Runs on `threads` workers (0: one per hardware thread) with the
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
    @overload
    def surface(
        self, start: Point, *, max_cost: Optional[float] = None, backlink: Literal[False] = False
    ) -> npt.NDArray[np.float64]:
        """The [y, x] least costs from start (+inf on rock, unreached cells and beyond max_cost)."""
    @overload
    def surface(
        self, start: Point, *, max_cost: Optional[float] = None, backlink: Literal[True]
    ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.uint8]]:
        """(costs, backlinks): backlinks[y, x] is the index into NEIGHBOUR_OFFSETS of the
        step entering the cell on a least-cost route, 255 for the start, rock and
        unreached cells."""
