// Slide transitions stored on and read back from section groups.
#include <gtest/gtest.h>

#include <string>

#include "libraries/drawing/edr_transition.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// Stores slide transitions on a section group as three table indexes and reads them back by
// section number as one text of type, direction and speed. A single test adds one section, checks
// that it reads as null before anything is stored, then runs a table of index triples in order.
// The cases share that section, so each reading also shows what the calls before it left behind.
std::string narrowTransition(const uint16_t *t) {
  std::string s;
  for (; t != nullptr && *t != 0; t++) s += (char)*t;
  return s;
}

class SectionTransition : public EdrTest {};

TEST_F(SectionTransition, NamesByIndexAndRejectsIndexesPastTheTables) {
  withDoc([](Edr *&doc, Edr_Obj root) {
    Edr_Obj section = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    // Before one is stored the section has none, and that is no error:
    // neither without any attribute nor with others only.
    for (int others : {0, 1}) {
      if (others) ASSERT_EQ(Edr_Obj_setW3CPropertyString(doc, section, (const uint16_t *)u"note", (const uint16_t *)u"kept"), 0);
      uint16_t *none = nullptr;
      EXPECT_EQ(Edr_Section_getTransition(doc, 0, &none), 0) << others;
      EXPECT_EQ(none, nullptr) << others;
    }
    struct {
      int type, direction, speed, result;
      const char *stored; // what section 0 holds afterwards
    } cases[] = {
        {10, 3, 2, 0, "type:wipe; direction:r; speed:fast;"},
        {-1, 0, 0, 0, "type:none; direction:any; speed:slow;"},
        {22, 32, 5, 0, "type:wheel; direction:thrublk; speed:veryslow;"},
        {23, 0, 0, 8, "type:wheel; direction:thrublk; speed:veryslow;"},
        {0, 33, 0, 8, "type:wheel; direction:thrublk; speed:veryslow;"},
        {0, 0, 6, 8, "type:wheel; direction:thrublk; speed:veryslow;"},
    };
    // The order of the cases matters. A call refused with 8 must leave the stored text alone, so
    // the last three rows expect the wheel text that the third row stored. They go one past the
    // accepted 22, 32 and 5.
    for (auto &c : cases) {
      EXPECT_EQ(Edr_Section_setTransition(doc, section, c.type, c.direction, c.speed), c.result) << c.type;
      uint16_t *text = nullptr;
      EXPECT_EQ(Edr_Section_getTransition(doc, 0, &text), 0);
      EXPECT_EQ(narrowTransition(text), c.stored) << c.type << " " << c.direction << " " << c.speed;
      Pal_Mem_free(text);
    }
    uint16_t *text = nullptr;
    // A section number past the end and a null output pointer are both refused with 8.
    EXPECT_EQ(Edr_Section_getTransition(doc, 5, &text), 8);
    EXPECT_EQ(Edr_Section_getTransition(doc, 0, nullptr), 8);
    Edr_Obj_releaseHandle(doc, section);
  });
}

} // namespace
