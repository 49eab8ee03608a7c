"""angles=, friction= and corner_cutting= on the constructors: the same costs
as the command line's --angles, --friction and --no-corner-cutting, and a
masked array's mask as rock."""

import numpy as np
import pytest

import quorvane
from conftest import cli_error, run_cli


def bearings(rng, height, width):
    """Compass bearings with fractions, beyond a turn, the value 1 and NaN rock."""
    angles = np.round(rng.uniform(-400, 760, size=(height, width)) * 8) / 8
    angles[rng.random((height, width)) < 0.15] = 1.0
    angles[rng.random((height, width)) < 0.1] = np.nan
    return angles


def write_grid(path, angles, column="t"):
    with open(path, "w", newline="\n") as f:
        f.write(f"x,y,{column}\n")
        for (y, x), v in np.ndenumerate(angles):
            f.write(f"{x},{y},{'nan' if np.isnan(v) else repr(float(v))}\n")


def cli_costs(cli, tmp_path, args):
    out = tmp_path / "r.csv"
    status, _, err = run_cli(cli, *args, "-o", out, "-q", "--precision", "full")
    assert status == 0, err
    lines = out.read_text().splitlines()[1:]
    costs = {tuple(map(int, line.split(",")[:4])): float(line.split(",")[4]) for line in lines}
    return {pair: cost for pair, cost in costs.items() if cost >= 0}  # -1: unreachable


@pytest.mark.parametrize("angles_name", ["math", "azimuth", "d8", "grass", "taudem"])
@pytest.mark.parametrize("with_friction", [False, True])
@pytest.mark.parametrize("corner_cutting", [True, False])
def test_array_and_file_give_the_command_lines_costs(cli, tmp_path, angles_name, with_friction, corner_cutting):
    rng = np.random.default_rng(11)
    angles = bearings(rng, 6, 7)
    if angles_name == "d8":
        angles = rng.choice([1.0, 2, 4, 8, 16, 32, 64, 128, 3, np.nan], size=angles.shape)
    if angles_name == "grass":  # negative: leaving the region; 9 is no code
        angles = rng.choice([1.0, 2, 3, 4, 5, 6, 7, 8, -1, -4, -8, 9, np.nan], size=angles.shape)
    if angles_name == "taudem":
        angles = rng.choice([1.0, 2, 3, 4, 5, 6, 7, 8, 0, np.nan], size=angles.shape)
    friction = np.round(rng.uniform(1, 40, size=angles.shape) * 64) / 64
    friction[rng.random(angles.shape) < 0.1] = 0
    write_grid(tmp_path / "g.csv", angles)
    write_grid(tmp_path / "f.csv", friction, "f")
    args = [tmp_path / "g.csv", "--angles", angles_name, "--prices", "1,2,4"]
    kwargs = {"angles": angles_name, "prices": (1, 2, 4), "corner_cutting": corner_cutting}
    if with_friction:
        args += ["--friction", tmp_path / "f.csv"]
    if not corner_cutting:
        args += ["--no-corner-cutting"]
    expected = cli_costs(cli, tmp_path, args)
    stray = int(np.sum(angles == 3)) if angles_name == "d8" else 0
    grids = []
    for build in (
        lambda: quorvane.Grid.from_array(angles, **kwargs, friction=friction if with_friction else None),
        lambda: quorvane.Grid.from_points_file(
            tmp_path / "g.csv", **kwargs, friction=tmp_path / "f.csv" if with_friction else None),
    ):
        if stray:
            # 3 is no d8 code, but a GRASS or TauDEM one: a warning, as the command line's note.
            with pytest.warns(UserWarning, match=f"^{stray} cells hold values that d8 does not know .* "
                              "name them with angles='grass' or 'taudem'$"):
                grids.append(build())
        else:
            grids.append(build())
    for grid in grids:
        points = grid.open_points()
        costs = grid.costs()
        got = {}
        for i, (x1, y1) in enumerate(points):
            for j, (x2, y2) in enumerate(points):
                if np.isfinite(costs[i, j]):
                    got[(int(x1), int(y1), int(x2), int(y2))] = float(costs[i, j])
        assert got.keys() == expected.keys()
        for pair, cost in expected.items():
            assert got[pair] == cost, pair


def test_a_masked_arrays_mask_is_rock():
    angles = np.zeros((3, 4))
    masked = np.ma.masked_array(angles, mask=np.zeros_like(angles, dtype=bool))
    masked[1, 1] = np.ma.masked
    masked[2, 3] = np.ma.masked
    grid = quorvane.Grid.from_array(masked, angles="math")
    assert len(grid.open_points()) == 10
    assert len(quorvane.Grid.from_array(masked, blocked=np.eye(3, 4, dtype=bool)).open_points()) == 8


def test_bad_arguments_are_refused_with_one_line(tmp_path):
    with pytest.raises(ValueError,
                       match="angles must be 'plain', 'math', 'azimuth', 'd8', 'grass' or 'taudem', not 'compass'"):
        quorvane.Grid.from_array(np.zeros((2, 2)), angles="compass")
    # GRASS's 0, a depression, has no direction to price a step by.
    with pytest.raises(ValueError, match=r"^the flow at \[y=1, x=0\]: 0 is a cell with no flow direction"):
        quorvane.Grid.from_array(np.array([[8.0, 8.0], [0.0, 8.0]]), angles="grass")
    write_grid(tmp_path / "sink.csv", np.array([[8.0, 0.0]]))
    with pytest.raises(ValueError, match=r"sink.csv:3: 0 is a cell with no flow direction"):
        quorvane.Grid.from_points_file(tmp_path / "sink.csv", angles="grass")
    with pytest.raises(ValueError, match=r"friction must be a path or a 2-D array of the grid's shape \(2, 2\)"):
        quorvane.Grid.from_array(np.zeros((2, 2)), friction=np.ones((3, 2)))
    with pytest.raises(ValueError, match=r"the friction at \[y=1, x=0\]: friction inf is not finite; give a positive finite friction \(0 or nan for rock\)$"):
        quorvane.Grid.from_array(np.zeros((2, 2)), friction=np.array([[1.0, 1.0], [np.inf, 1.0]]))
