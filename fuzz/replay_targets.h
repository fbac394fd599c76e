// The table of fuzz targets the replay program (replay_main.cpp) runs: each
// target's entry points, renamed apart when the targets are compiled into
// the one program (fuzz/CMakeLists.txt writes the table).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct FuzzReplay_Target {
  const char *name;
  int (*initialise)(int *argc, char ***argv); // null for a target without one
  int (*testOneInput)(const uint8_t *data, size_t size);
};

extern const FuzzReplay_Target FuzzReplay_targets[];
extern const size_t FuzzReplay_targetCount;
