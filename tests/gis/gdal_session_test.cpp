// The error trap's word on a failure: GDAL's last message, except that running
// out of memory is said as such whatever a driver reported after it (SQLite
// writing a GeoPackage into memory says "disk I/O error").
#include "gis/gdal_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvane {
namespace {

struct Raised {
  CPLErrorNum number;
  const char* message;
};

TEST(GdalErrorTrap, SaysOutOfMemoryWhateverFailureFollows) {
  struct Case {
    std::vector<Raised> raised;
    std::string said;
  };
  const std::vector<Case> cases = {
      {{}, "fallback"},
      {{{CPLE_AppDefined, "sqlite3_exec(COMMIT) failed: disk I/O error"}},
       "sqlite3_exec(COMMIT) failed: disk I/O error"},
      {{{CPLE_OutOfMemory, "Cannot extend in-memory file to 1 bytes"},
        {CPLE_AppDefined, "sqlite3_exec(COMMIT) failed: disk I/O error"}},
       "out of memory"},
      {{{CPLE_AppDefined, "sqlite3_step() failed: out of memory (7)"}, {CPLE_AppDefined, "write error"}},
       "out of memory"},
      {{{CPLE_FileIO, "Write failed: Cannot allocate memory"}}, "out of memory"},
  };
  for (const Case& c : cases) {
    const GdalErrorTrap trap;
    for (const Raised& raised : c.raised) CPLError(CE_Failure, raised.number, "%s", raised.message);
    EXPECT_EQ(GdalErrorTrap::lastMessage("fallback"), c.said) << c.raised.size() << " errors";
  }
  // A later trap starts afresh.
  const GdalErrorTrap trap;
  CPLError(CE_Failure, CPLE_AppDefined, "disk I/O error");
  EXPECT_EQ(GdalErrorTrap::lastMessage("fallback"), "disk I/O error");
}

}  // namespace
}  // namespace quorvane
