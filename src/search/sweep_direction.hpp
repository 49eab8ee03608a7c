// SweepDirection: whether a sweep's labels are costs from the cells it starts
// at, or costs to them.
#pragma once

namespace quorvane {

// A step's price depends on the cell it leaves, so the cost from a cell to a
// target differs from the cost from the target to the cell. kFromSources
// labels every cell with the least cost from the nearest of the cells the
// sweep starts at; kToTargets with the least cost from the cell to the
// cheapest of them, by sweeping every move backward: a cell is offered the
// price of the move out of it plus the label of the cell it lands on.
enum class SweepDirection { kFromSources, kToTargets };

}  // namespace quorvane
