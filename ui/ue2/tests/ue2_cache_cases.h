// The property-cache cases that hold for the common record of every
// control type, as a table a type's tests run over handles of their own:
// the calls made with the cache open (their results), what the control saw
// meanwhile and what the end of the cache sent, the class update recorded
// by recordUpdate.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/ue2/tests/ue2_fixture.h"

namespace ue2test {

// The common update of a flush, recorded: which numbered values and which
// special fields it was given.
inline IErrorClass *recordUpdate(UE2Control *, UE2PropertyCache *c) {
  std::string line = "update";
  for (int n = 0; n <= UE2Control_MaxProperty; n++)
    if (c->dirtyProperties[n / 32] & (1u << (n % 32))) line += " " + S(n) + "=" + S(c->propertyValues[n]);
  line += " special=" + S(c->dirtyFlags);
  note(line);
  return nullptr;
}

// One case: calls made with a cache open (result codes collected), what
// the control saw meanwhile, and what ending the cache sends.
struct CacheCase {
  const char *name;
  std::function<std::vector<int>(UE2Control *)> body;
  std::vector<int> results;
  std::vector<std::string> whileOpen;
  std::vector<std::string> atEnd;
};

const int B = UE2Error_BadArgument;

// Cases that hold for the common record of every control type.
inline std::vector<CacheCase> commonCases() {
  return {
      {"the last of two values counts, once",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setProperty(h, 0, 5)), number(UE2Control_setProperty(h, 0, 9))};
       },
       {0, 0},
       {},
       {"update 0=9 special=0"}},
      {"the more-follows flag is not part of the number",
       [](UE2Control *h) {
         int32_t v = 0;
         int r = number(UE2Control_setProperty(h, 0x40000004, 0x8000));
         int g = number(UE2Control_getProperty(h, 4, &v));
         return std::vector<int>{r, g, v};
       },
       {0, 0, 0x8000},
       {},
       {"update 4=32768 special=0"}},
      {"a value not set is asked of the control",
       [](UE2Control *h) {
         int32_t v = 0;
         int r = number(UE2Control_setProperty(h, 1, 3));
         int g = number(UE2Control_getProperty(h, 2, &v));
         return std::vector<int>{r, g};
       },
       {0, 0},
       {"getProperty 2"},
       {"update 1=3 special=0"}},
      {"numbers above 60 or with bit 31 are refused, nothing stored",
       [](UE2Control *h) {
         std::vector<int> r;
         for (uint32_t n : {61u, 63u, 64u, 0x80000000u, 0x80000001u, 0xC0000002u, 0x7FFFFFFFu})
           r.push_back(number(UE2Control_setProperty(h, n, 1)));
         int32_t v = 7;
         r.push_back(number(UE2Control_getProperty(h, 61, &v)));
         r.push_back(number(UE2Control_getProperty(h, 0x80000000u, &v)));
         r.push_back(v);
         return r;
       },
       {B, B, B, B, B, B, B, B, B, 0},
       {},
       {"update special=0"}},
      {"special fields wait for the end",
       [](UE2Control *h) {
         int32_t visible = 9;
         std::vector<int> r{number(UE2Control_setVisible(h, 1)), number(UE2Control_setOrigin(h, 4, 5)),
                            number(UE2Control_setEnabled(h, 0)), number(UE2Control_setData(h, 77))};
         r.push_back(number(UE2Control_getVisible(h, &visible)));
         r.push_back(visible);
         return r;
       },
       {0, 0, 0, 0, 0, 1},
       {},
       {"update special=15"}},
      {"accelerator, focus index and drag support come after the update, in that order",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setDragSupport(h, 2)), number(UE2Control_setFocusIndex(h, 6)),
                                 number(UE2Control_setAcceleratorKey(h, 0x41))};
       },
       {0, 0, 0},
       {},
       {"update special=112", "setAcceleratorKey 65", "setFocusIndex 6", "setDragSupport 2"}},
      {"background tags 6 and 7 both reach the control, after the background's other values",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setBackgroundProperties(h, 6, 10, 7, 20, 1, 0xFF, 0)),
                                 number(UE2Control_setBorderProperties(h, 3, 2, 0))};
       },
       {0, 0},
       {},
       {"updateBackground style=0 path=null imageAlpha=0 colour=255 colourAlpha=0 tile=10x20 auto=0 share=0 "
        "orientation=0 margins=0,0,0,0 flags=200",
        "updateBorder 0 0 2 flags=4", "update special=0"}},
      {"a bad second tag leaves cache and control unchanged",
       [](UE2Control *h) {
         return std::vector<int>{number(UE2Control_setBorderProperties(h, 1, 5, 15, 1, 0)),
                                 number(UE2Control_setBackgroundProperties(h, 1, 5, 15, 1, 0))};
       },
       {B, B},
       {},
       {"update special=0"}},
      {"flags go to the control at once",
       [](UE2Control *h) {
         int32_t on = 0;
         int r = number(UE2Control_setFlag(h, 5, 1));
         int g = number(UE2Control_getFlag(h, 5, &on));
         return std::vector<int>{r, g, on};
       },
       {0, 0, 1},
       {"setFlags 128 128"},
       {"update special=0"}},
  };
}

} // namespace ue2test
