// Barriers: files that make the cells they name rock, or multiply their
// friction (a door), read onto a grid's cells.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "grid/geo_reference.hpp"

namespace quorvane {

// What the barrier file at `path` does to the cells of the grid `geo`
// places, row-major from the bottom row (geo.width * geo.height values): 1
// for a cell it leaves alone, NaN for rock, else the factor its friction
// multiplies the cell's by (the product where several features or rows name
// a cell; rock stays rock).
//  - a vector layer (namesVectorLayer): every cell each feature touches,
//    with its numeric field `friction` (readBarrierLayer, through the GIS
//    seam; refused in one line when the program has none);
//  - any other file is a CSV list as readCells reads one (map points under
//    an X,Y header, else cell indices x,y), with an optional column
//    `friction` named in its header: each row's cell, rock where the row
//    gives no friction.
// Throws InputError naming the file and the line or feature: a row that
// does not parse, a cell outside the rectangle, a friction that is not a
// number above 0.
std::vector<double> readBarrierCells(const std::string& path, const GeoReference& geo,
                                     const std::atomic<bool>* stop = nullptr);

}  // namespace quorvane
