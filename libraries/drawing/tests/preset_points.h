// The independent evaluator of the DrawingML presets (preset_points.py) run
// over the committed resource: per preset name, the end point of every
// command of every drawn path for a w x h shape (y downwards). Empty when
// python3 cannot be run.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

inline std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> PresetPoints_expected(int32_t w, int32_t h) {
  std::map<std::string, std::vector<std::pair<int32_t, int32_t>>> out;
  std::string command = std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR +
                        "/libraries/drawing/tests/preset_points.py " + KELDA_SOURCE_DIR +
                        "/libraries/drawing/escher/preset_shapes.xml.gz " + std::to_string(w) + " " +
                        std::to_string(h);
  FILE *f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char line[65536];
  while (fgets(line, sizeof line, f) != nullptr) {
    std::istringstream in(line);
    std::string name;
    in >> name;
    int32_t x, y;
    while (in >> x >> y) out[name].push_back({x, y});
  }
  pclose(f);
  return out;
}
