// Plain angles that are likely a mistake, told as Python tells such things.
#include "python/angle_warning.hpp"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "run/grid_reading.hpp"

namespace quorvane::python {

void warnOfPlainAngles(const PointsFile& points, std::string_view advice) {
  const std::optional<std::string> note = plainAnglesNote(points, advice);
  if (!note) return;
  // Level 1: the warning names the caller's line, the constructor's call.
  if (PyErr_WarnEx(PyExc_UserWarning, note->c_str(), 1) != 0) throw pybind11::error_already_set();
}

void warnOfStrayCodes(const PointsFile& points) {
  const std::optional<std::string> note =
      strayD8Note(points.strayD8Values, "name them with angles='grass' or 'taudem'");
  if (!note) return;
  if (PyErr_WarnEx(PyExc_UserWarning, note->c_str(), 1) != 0) throw pybind11::error_already_set();
}

}  // namespace quorvane::python
