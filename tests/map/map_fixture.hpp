// A small points file that shows every kind of cell the map draws.
#pragma once

namespace quorvane::testing {

// x 0..5, y 0..3. A drift along the bottom row flowing east, a ramp up x = 4
// flowing north to the far corner (5,3); (0,3) open but walled in by rock;
// (2,2) listed as blocked; (-1,0) an open point left of the rectangle.
//
//   y=3  o . . . . o
//   y=2  . . # . ^ .
//   y=1  . . . . ^ .
//   y=0  > > > > > .     (o open, . rock, # listed as blocked)
inline constexpr const char* kFixture =
    "x,y,t\n"
    "0,0,0\n1,0,0\n2,0,0\n3,0,0\n4,0,0\n"
    "4,1,90\n4,2,90\n5,3,180\n"
    "0,3,0\n"
    "2,2,1\n"
    "-1,0,0\n";

}  // namespace quorvane::testing
