# %% [markdown]
# # The example mine from Python
#
# Least flow-aware costs across `mine_drifts.csv` with the `quorvane` module:
# the whole cost matrix, each point's nearest neighbours, and a picture of the
# cost surface from one point with the cheapest route across the mine.
#
# Runs as a script (`/usr/bin/python3 examples/notebook.py`, the picture goes
# to `QUORVANE_OUTPUT_DIR` or the working directory) and opens as a notebook
# in any editor that reads `# %%` cells (Jupyter with jupytext, VS Code).

# %%
import os
import pathlib

import matplotlib

matplotlib.use("Agg")  # files only: no display needed
import matplotlib.pyplot as plt
import numpy as np
from matplotlib.colors import LogNorm

import quorvane

# A notebook has no __file__; it runs in its own folder.
HERE = pathlib.Path(__file__).resolve().parent if "__file__" in globals() else pathlib.Path.cwd()
OUTPUT = pathlib.Path(os.environ.get("QUORVANE_OUTPUT_DIR", "."))
OUTPUT.mkdir(parents=True, exist_ok=True)

grid = quorvane.Grid.from_points_file(HERE / "mine_drifts.csv")
points = grid.open_points()
print(grid)

# %% [markdown]
# ## The cost matrix
# Row i, column j: the least cost from point i to point j; +inf where j
# cannot be reached from i.

# %%
costs = grid.costs()
reachable = np.isfinite(costs)
print(f"{costs.shape[0]} x {costs.shape[1]} matrix, {reachable.mean():.0%} of the pairs reachable")
print(f"median cost of a reachable pair: {np.median(costs[reachable & (costs > 0)]):.1f}")

# %% [markdown]
# ## Nearest neighbours
# The three cheapest points to reach from each point (index -1: fewer reachable).

# %%
indices, nearest_costs = grid.nearest(3)
for i in range(5):
    neighbours = ", ".join(
        f"({points[j][0]},{points[j][1]}) at {c:.2f}" for j, c in zip(indices[i], nearest_costs[i]) if j >= 0
    )
    print(f"({points[i][0]},{points[i][1]}) -> {neighbours}")

# %% [markdown]
# ## Cost surface and route
# Every cell coloured by its cost from (5,2), logarithmically; rock and
# unreached cells are left dark. The line is the least-cost route to (29,19).

# %%
start, goal = (5, 2), (29, 19)
surface = grid.surface(start)
cost, route = grid.route(start, goal)

figure, axes = plt.subplots(figsize=(8, 5.5))
axes.set_facecolor("#303030")
shown = np.ma.masked_where(~np.isfinite(surface) | (surface == 0), surface)
image = axes.imshow(shown, origin="lower", cmap="viridis", norm=LogNorm(), interpolation="nearest")
axes.plot(route[:, 0], route[:, 1], color="white", linewidth=2, label=f"route, cost {cost:.2f}")
axes.plot(*start, "o", color="white")
axes.plot(*goal, "s", color="white")
axes.set_xlabel("x")
axes.set_ylabel("y")
axes.set_title(f"Least cost from {start}")
axes.legend(loc="upper left")
figure.colorbar(image, ax=axes, label="cost")
picture = OUTPUT / "mine_drifts_surface.png"
figure.savefig(picture, dpi=100)
print(f"route of {len(route)} points, cost {cost:.2f}; picture in {picture}")
