// The rows of a results file's text split into their columns, for tests that
// compare answers row by row; the header is checked on the way.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "results/results_file.hpp"

namespace quorvane::testing {

struct ResultsRow {
  std::string from;  // the source's two columns, "x,y"
  std::string to;    // the target's, "x,y" (",", a source that reaches none)
  std::string cost;
  std::string distance;
  std::string line;  // the whole row as written
};

inline std::vector<ResultsRow> resultsRowsOf(const std::string& csv) {
  std::vector<ResultsRow> rows;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line + "\n", kResultsHeader);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1) {
      f.push_back(line.substr(start, comma - start));
    }
    f.push_back(line.substr(start));
    EXPECT_EQ(f.size(), 6u) << line;
    if (f.size() == 6) rows.push_back(ResultsRow{f[0] + "," + f[1], f[2] + "," + f[3], f[4], f[5], line});
  }
  return rows;
}

}  // namespace quorvane::testing
