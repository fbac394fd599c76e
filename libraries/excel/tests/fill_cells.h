// The cells a walk over fills covers: the tests of the fill walk compare
// the areas it gives (runs of equal paint joined) with a scan of every
// address cell by cell.
#pragma once

#include <stdio.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

// fills: areas written "(r,c):k " or "(r,c)-(r2,c2):k "; gives each cell
// they cover as "r,c:k " in address order, and "twice r,c " for a cell
// covered by two of them.
inline std::string FillTest_cells(const std::string &fills) {
  std::vector<std::tuple<int, int, int>> cells;
  for (size_t at = 0; (at = fills.find('(', at)) != std::string::npos;) {
    int r = 0, c = 0, r2 = 0, c2 = 0, k = 0;
    if (sscanf(fills.c_str() + at, "(%d,%d)-(%d,%d):%d", &r, &c, &r2, &c2, &k) != 5) {
      if (sscanf(fills.c_str() + at, "(%d,%d):%d", &r, &c, &k) != 3) break;
      r2 = r, c2 = c;
    }
    for (int y = r; y <= r2; y++)
      for (int x = c; x <= c2; x++) cells.emplace_back(y, x, k);
    at = fills.find(' ', at);
    if (at == std::string::npos) break;
  }
  std::sort(cells.begin(), cells.end());
  std::string out;
  for (size_t i = 0; i < cells.size(); i++) {
    auto [r, c, k] = cells[i];
    if (i > 0 && std::get<0>(cells[i - 1]) == r && std::get<1>(cells[i - 1]) == c)
      out += "twice " + std::to_string(r) + "," + std::to_string(c) + " ";
    else
      out += std::to_string(r) + "," + std::to_string(c) + ":" + std::to_string(k) + " ";
  }
  return out;
}

// The number of areas in a list of fills.
inline int FillTest_areas(const std::string &fills) { return (int)std::count(fills.begin(), fills.end(), '('); }
