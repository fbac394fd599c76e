// Helpers of the path tests: paths as word vectors and recorded walks.
#pragma once

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "libraries/rasteriser/path.h"

// Converts between literal word vectors and paths, and turns a walk into text, so tests can
// compare whole paths with plain equality. An element is a tag word followed by its x, y pairs. A
// test feeds such words to build, then looks at the result through wordsOf, which copies the
// internal words, or through walk, which passes a log as the context pointer for the callbacks to
// append to.
typedef std::vector<int32_t> Words;

inline Words wordsOf(const Wasp_Path *p) {
  return Words(Wasp_Path_getInternalData(p),
               Wasp_Path_getInternalData(p) + Wasp_Path_getInternalDataSize(p));
}

// A path owned by the test.
struct TestPath {
  Wasp_Path *p = nullptr;
  TestPath() { EXPECT_EQ(Wasp_Path_create(&p, 0x10000), 0); }
  // The object owns p, so hand it on by reference or through the conversion, not by copy.
  ~TestPath() { Wasp_Path_destroy(p); }
  Wasp_Path *operator->() { return p; }
  operator Wasp_Path *() { return p; }
};

// Appends elements given as plain words (tag, points...) through the
// building functions.
inline int build(Wasp_Path *p, const Words &w) {
  for (size_t i = 0; i < w.size();) {
    const int32_t *e = &w[i];
    int error = 0;
    switch (e[0]) {
    case Wasp_PathTag_Move: error = Wasp_Path_moveTo(p, e[1], e[2]); break;
    case Wasp_PathTag_Line: error = Wasp_Path_lineTo(p, e[1], e[2]); break;
    case Wasp_PathTag_Gap: error = Wasp_Path_gapTo(p, e[1], e[2]); break;
    case Wasp_PathTag_Quadratic: error = Wasp_Path_quadraticTo(p, e[1], e[2], e[3], e[4]); break;
    case Wasp_PathTag_Bezier:
      error = Wasp_Path_bezierTo(p, e[1], e[2], e[3], e[4], e[5], e[6]);
      break;
    case Wasp_PathTag_Close: error = Wasp_Path_close(p); break;
    default: ADD_FAILURE() << "bad tag " << e[0]; return -1;
    }
    if (error) return error;
    // The low two bits of a tag hold its point count: with 3 points the step is 1 + 2 * 3 = 7
    // words.
    i += 1 + 2 * (e[0] & 3);
  }
  return 0;
}

// Records every callback of a walk as text.
struct WalkLog {
  std::string text;
};

inline std::string pt(const int32_t *p) {
  return p ? "(" + std::to_string(p[0]) + "," + std::to_string(p[1]) + ")" : "-";
}

// One instantiation per table index lets a callback log its own slot. Slot 7 prints up to three
// points, slot 4 none.
template <int Slot> int logSlot(const int32_t *points, void *context, const int32_t *current,
                                const int32_t *start) {
  WalkLog *log = (WalkLog *)context;
  log->text += std::to_string(Slot) + ":";
  for (int i = 0; points && i < (Slot & 3); i++) log->text += pt(points + 2 * i);
  log->text += " cur=" + pt(current) + " start=" + pt(start) + "; ";
  return 0;
}

inline const Wasp_Path_ElementFn *logTable() {
  static const Wasp_Path_ElementFn table[16] = {
      logSlot<0>, logSlot<1>, logSlot<2>,  logSlot<3>,  logSlot<4>,  logSlot<5>,
      logSlot<6>, logSlot<7>, logSlot<8>,  logSlot<9>,  logSlot<10>, logSlot<11>,
      logSlot<12>, logSlot<13>, logSlot<14>, logSlot<15>};
  return table;
}

inline std::string walk(const Wasp_Path *p, int *result = nullptr) {
  WalkLog log;
  int r = Wasp_Path_processElements(p, logTable(), &log);
  if (result) *result = r;
  return log.text;
}
