// Flux settings: parameter words from the type tables, GPU support by type,
// the settings messages, and the capture of both panels into an instance.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/rasteriser/wasp.h"
#include "ui/animation/flux_settings.h"
#include "ui/animation/tests/effect_fixture.h"
#include "ui/animation/tests/recording_animatee.h"

namespace {

// The base words by type code at rotations 0, 1, 2, -1 (for Slide the
// normal word / the reversed one), as the transition types define them.
const char *const BaseWords = R"(
| 0x1000 | 0x0 | 0x10 | 0x20 | 0x30 |
| 0x1001 | 0x20 | 0x30 | 0x0 | 0x10 |
| 0x1002 | 0x10 | 0x0 | 0x30 | 0x20 |
| 0x1003 | 0x30 | 0x20 | 0x10 | 0x0 |
| 0x1004–0x1007 | as 0x1000–0x1003 plus 0x40 | | | |
| 0x1008–0x100B | as 0x1000–0x1003 plus 0x80 | | | |
| 0x100C–0x100F | as 0x1000–0x1003 plus 0x100 | | | |
| 0x2000 | 0x0 | 0x10 | 0x20 | 0x30 |
| 0x2001 | 0x10 | 0x0 | 0x30 | 0x20 |
| 0x3000 | 0x100 | 0x800 | 0x200 | 0x400 |
| 0x3001 | 0x200 | 0x400 | 0x100 | 0x800 |
| 0x3002 | 0x400 | 0x100 | 0x800 | 0x200 |
| 0x3003 | 0x800 | 0x200 | 0x400 | 0x100 |
| 0x3004 | 0xF10 | 0xF10 | 0xF10 | 0xF10 |
| 0x3005 | 0x5F00 | 0x5F00 | 0x5F00 | 0x5F00 |
| 0x3006 | 0x500 | 0x900 | 0xA00 | 0x600 |
| 0x3007 | 0x600 | 0x500 | 0x900 | 0xA00 |
| 0x3008 | 0x900 | 0xA00 | 0x600 | 0x500 |
| 0x3009 | 0xA00 | 0x600 | 0x500 | 0x900 |
| 0x300A | 0x5B00 | 0x5E00 | 0x5700 | 0x5D00 |
| 0x300B | 0x5700 | 0x5D00 | 0x5B00 | 0x5E00 |
| 0x300C | 0x5E00 | 0x5700 | 0x5D00 | 0x5B00 |
| 0x300D | 0x5D00 | 0x5B00 | 0x5E00 | 0x5700 |
| 0x300E | 0x300 | 0xC00 | 0x300 | 0xC00 |
| 0x300F | 0xC00 | 0x300 | 0xC00 | 0x300 |
| 0x3010 | 0xF00 | 0xF00 | 0xF00 | 0xF00 |
| 0x3011 | 0x130 | 0x830 | 0x230 | 0x430 |
| 0x3012 | 0x430 | 0x130 | 0x830 | 0x230 |
| 0x3013 | 0x830 | 0x230 | 0x430 | 0x130 |
| 0x3014 | 0x230 | 0x830 | 0x130 | 0x430 |
| 0x3015 | 0x330 | 0xC30 | 0x330 | 0xC30 |
| 0x3016 | 0xC30 | 0x330 | 0xC30 | 0x330 |
| 0x3017 | 0x1F30 | 0x1F30 | 0x1F30 | 0x1F30 |
| 0x3018 | 0x120 | 0x420 | 0x220 | 0x820 |
| 0x3019 | 0x220 | 0x820 | 0x120 | 0x420 |
| 0x301A | 0x420 | 0x120 | 0x820 | 0x220 |
| 0x301B | 0x820 | 0x220 | 0x420 | 0x120 |
| 0x301C | 0x320 | 0xC20 | 0x320 | 0xC20 |
| 0x301D | 0xC20 | 0x320 | 0xC20 | 0x320 |
| 0x301E | 0xF20 | 0xF20 | 0xF20 | 0xF20 |
| 0x301F | 0xF50F40 | 0xF50F40 | 0xF50F40 | 0xF50F40 |
| 0x3020 | 0x4C50F40 | 0x4C50F40 | 0x4C50F40 | 0x4C50F40 |
| 0x3021 | 0x82F0F40 | 0x82F0F40 | 0x82F0F40 | 0x82F0F40 |
| 0x3022 | 0x2F30F40 | 0x2F30F40 | 0x2F30F40 | 0x2F30F40 |
| 0x3023 | 0x8C50F40 | 0x8C50F40 | 0x8C50F40 | 0x8C50F40 |
| 0x3024 | 0xF51F40 | 0xF51F40 | 0xF51F40 | 0xF51F40 |
| 0x3025 | 0x430F40 | 0x430F40 | 0x430F40 | 0x430F40 |
| 0x3026 | 0x30F40 | 0x30F40 | 0x30F40 | 0x30F40 |
| 0x4000 | 0x10 / 0x40 | 0x13 / 0x43 | 0x11 / 0x41 | 0x12 / 0x42 |
| 0x4001 | 0x11 / 0x41 | 0x12 / 0x42 | 0x10 / 0x40 | 0x13 / 0x43 |
| 0x4002 | 0x12 / 0x42 | 0x10 / 0x40 | 0x13 / 0x43 | 0x11 / 0x41 |
| 0x4003 | 0x13 / 0x43 | 0x11 / 0x41 | 0x12 / 0x42 | 0x10 / 0x40 |
| 0x4004 | 0x14 / 0x44 | 0x17 / 0x47 | 0x15 / 0x45 | 0x16 / 0x46 |
| 0x4005 | 0x16 / 0x46 | 0x14 / 0x44 | 0x17 / 0x47 | 0x15 / 0x45 |
| 0x4006 | 0x17 / 0x47 | 0x15 / 0x45 | 0x16 / 0x46 | 0x14 / 0x44 |
| 0x4007 | 0x15 / 0x45 | 0x16 / 0x46 | 0x14 / 0x44 | 0x17 / 0x47 |
| 0x4008 | 0x28 / 0x88 | 0x28 / 0x88 | 0x28 / 0x88 | 0x28 / 0x88 |
| 0x4009 | 0x24 / 0x85 | 0x27 / 0x86 | 0x25 / 0x84 | 0x26 / 0x87 |
| 0x400A | 0x26 / 0x87 | 0x24 / 0x85 | 0x27 / 0x86 | 0x25 / 0x84 |
| 0x400B | 0x27 / 0x86 | 0x25 / 0x84 | 0x26 / 0x87 | 0x24 / 0x85 |
| 0x400C | 0x25 / 0x84 | 0x26 / 0x87 | 0x24 / 0x85 | 0x27 / 0x86 |
| 0x5000 | 0x50 / 0x51 | 0x53 / 0x52 | 0x51 / 0x50 | 0x52 / 0x53 |
| 0x5001 | 0x52 / 0x53 | 0x50 / 0x51 | 0x53 / 0x52 | 0x51 / 0x50 |
| 0x5002 | 0x51 / 0x50 | 0x52 / 0x53 | 0x50 / 0x51 | 0x53 / 0x52 |
| 0x5003 | 0x53 / 0x52 | 0x51 / 0x50 | 0x52 / 0x53 | 0x50 / 0x51 |
| 0x6000 | 0x0 | 0xA | 0x6 | 0xC |
| 0x6001 | 0x4 | 0xE | 0x2 | 0x8 |
| 0x6002 | 0x2 | 0x8 | 0x4 | 0xE |
| 0x6003 | 0x6 | 0xC | 0x0 | 0xA |
| 0x8000 | 0x0 | 0x0 | 0x0 | 0x0 |
)";

// Same order as the table's word columns: Rotations[r] goes to the code under test while r indexes
// Expect::word, so -1 reads the fourth word.
const int Rotations[4] = {0, 1, 2, -1};

// One table row. For types outside Slide the second entry carries no meaning of its own, and the
// tests read it just for codes 0x4000 to 0x5FFF.
struct Expect {
  uint32_t code;
  uint32_t word[4][2]; // by rotation: normal, reversed (Slide only)
};

// Splits on bars and trims blanks. The bar that opens a row yields an empty cell 0, so the code is
// cell 1 and the four words are cells 2 to 5. Nothing follows the closing bar, so getline adds no
// extra cell there.
std::vector<std::string> cells(const std::string &line) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string cell;
  while (std::getline(ss, cell, '|')) {
    size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
    // An all-blank cell has no first character to start from, and substr would throw when given
    // npos as its start.
    out.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
  }
  return out;
}

// Builds one Expect per type code, in table order. The order matters because the shorthand rows
// copy their words from the first four entries.
std::vector<Expect> parseTable() {
  std::vector<Expect> rows;
  std::stringstream ss(BaseWords);
  std::string line;
  while (std::getline(ss, line)) {
    // The raw string starts with a line break, so its first line is empty and has no cell 2 to
    // look at.
    if (line.empty()) continue;
    std::vector<std::string> c = cells(line); // c[0] is before the first bar
    // Shorthand row for four codes. "0x1008–0x100B" with "plus 0x80" gives first = 0x1008 and plus
    // = 0x80; for i = 1 the words of 0x1001 (0x20, 0x30, 0x0, 0x10) become 0xA0, 0xB0, 0x80, 0x90
    // under code 0x1009.
    if (c[2].rfind("as ", 0) == 0) {
      uint32_t first = (uint32_t)std::stoul(c[1].substr(0, 6), nullptr, 16);
      uint32_t plus = (uint32_t)std::stoul(c[2].substr(c[2].find("plus ") + 5), nullptr, 16);
      for (uint32_t i = 0; i < 4; i++) {
        // A copy, not a reference: the push_back below may reallocate rows and would leave a
        // reference dangling.
        Expect e = rows[i]; // 0x1000-0x1003 come first
        e.code = first + i;
        // The reversed entry keeps the unshifted value. These are Flip codes, for which the tests
        // don't read it.
        for (auto &w : e.word) w[0] += plus;
        rows.push_back(e);
      }
      continue;
    }
    Expect e = {(uint32_t)std::stoul(c[1], nullptr, 16), {}};
    for (int r = 0; r < 4; r++) {
      const std::string &v = c[2 + r];
      // "0x10 / 0x40" splits into 0x10 and 0x40; stoul skips the leading blank and stops at the
      // trailing one. Without a slash, npos makes substr take the whole cell and both entries get
      // the same word.
      size_t slash = v.find('/');
      e.word[r][0] = (uint32_t)std::stoul(v.substr(0, slash), nullptr, 16);
      e.word[r][1] = slash == std::string::npos ? e.word[r][0]
                                                : (uint32_t)std::stoul(v.substr(slash + 1), nullptr, 16);
    }
    rows.push_back(e);
  }
  return rows;
}

// Right for the codes in the table only. Code 1 would come out as Flip and 0x7002 as Fly, so
// ModuleAdjustments names the module in each of its cases.
int moduleOf(uint32_t code) {
  if (code < 0x3000) return FluxModule_Flip;
  if (code < 0x4000) return FluxModule_Wipe;
  if (code < 0x6000) return FluxModule_Slide;
  if (code < 0x7000) return FluxModule_PageTurn;
  return FluxModule_Fly;
}

struct Chosen {
  int err, module;
  uint32_t word;
};
// Runs the selection on freshly initialised settings, so no field set for one case can leak into
// the next.
Chosen choose(uint32_t type, int rotation, uint32_t flags = 0, int32_t repeats = 0) {
  EffectFluxSettings s;
  EffectFluxSettings_initialise(&s);
  s.type = type;
  s.flags = flags;
  s.repeats = repeats;
  // Start values that no expected result uses: a call that returned 0 without writing its outputs
  // would fail the module and word checks.
  Chosen c = {0, -1, 0xDEAD};
  c.err = EffectFluxSettings_selectModule(&s, rotation, &c.module, &c.word);
  return c;
}

TEST(FluxSettings, ParameterWordsFollowTheTypeTableAtEveryRotation) {
  std::vector<Expect> rows = parseTable();
  // The 79 rows are Flip 4 read plus 12 derived, 2 blinds, 0x3000 to 0x3026, 0x4000 to 0x400C,
  // four codes each for 0x5000 and 0x6000, and 0x8000. A row lost in parsing would otherwise just
  // shorten the loop and pass unnoticed.
  ASSERT_EQ(rows.size(), 16u + 2u + 39u + 13u + 4u + 4u + 1u);
  for (const Expect &e : rows)
    for (int r = 0; r < 4; r++) {
      // std::hex stays in force for the rotation too, so a failure at -1 is reported as rotation
      // ffffffff.
      SCOPED_TRACE(testing::Message() << std::hex << e.code << " rotation " << Rotations[r]);
      Chosen c = choose(e.code, Rotations[r]);
      ASSERT_EQ(c.err, 0);
      EXPECT_EQ(c.module, moduleOf(e.code));
      uint32_t want = e.word[r][0];
      // The table holds base words without a count. For 0x2000 at rotation 1 the base 0x10 becomes
      // 0x17 when neither the repeats field nor the type gives a number.
      if (e.code == 0x2000 || e.code == 0x2001) want |= 7; // seven blinds by default
      // This type carries the 2 even with no repeats set, so 0x8C50F40 is expected as 0x8C50F42.
      if (e.code == 0x3023) want |= 2;
      EXPECT_EQ(c.word, want);
      if (e.code >= 0x4000 && e.code < 0x6000) {
        // Bit 0x100000 of the type asks for the reversed motion, which for Slide is a separate
        // word: 0x4000 at rotation 1 goes from 0x13 to 0x43.
        EXPECT_EQ(choose(e.code | 0x100000, Rotations[r]).word, e.word[r][1]);
        // Bits 16 to 19 of the type hold a repeat count. The 5 placed there must not show up in a
        // Slide word.
        EXPECT_EQ(choose(e.code | 0x50000, Rotations[r]).word, e.word[r][0]); // no repeat nibble
      }
    }
  // Any rotation other than the four counts as 0.
  EXPECT_EQ(choose(0x3000, 5).word, 0x100u);
}

TEST(FluxSettings, ModuleAdjustments) {
  // Each case starts from the base word and applies what the type's upper bits, the flags and the
  // repeats add. In the type, the low 16 bits are the code, 0xF0000 the repeat nibble, 0x100000
  // reverse and 0x200000 the alternative look.
  struct Case {
    const char *what;
    // The same flag bit means different things by module: 1 selects the alternative for dissolve
    // and for wipes up to 0x3010, where it adds 0x2000, while 2 and 4 give 0x600 on a flip. For
    // Fly, 2 and 8 together give 0x600 and 4 adds nothing.
    uint32_t type, flags;
    // Combined with the type's nibble by OR, not by addition or override: a nibble of 1 with 2
    // repeats gives 3, and a nibble of 1 with 1 repeat would still be 1.
    int32_t repeats;
    int rotation;
    int module;
    // For the high-quality page turn this is an angle in degrees, wrapped at 360: 0x7002 has 180
    // at rotation 0, 270 at 1, 0 at 2 and 90 at -1. Reversing adds 0x200 on top, giving 692 for
    // the first of these.
    uint32_t word;
  } cases[] = {
      {"dissolve", 1, 0, 0, 0, FluxModule_Dissolve, 0},
      {"dissolve drops repeats and reverse", 0x1F0001, 0, 5, 1, FluxModule_Dissolve, 0},
      {"dissolve alternative by flag", 1, 1, 0, 0, FluxModule_Dissolve, 1},
      {"dissolve alternative by type", 0x200001, 0, 0, 2, FluxModule_Dissolve, 1},
      {"blinds default seven", 0x2000, 0, 0, 0, FluxModule_Flip, 0x7},
      {"blinds three repeats", 0x2000, 0, 3, 0, FluxModule_Flip, 0x3},
      {"blinds nibble in the type", 0x32001, 0, 0, 1, FluxModule_Flip, 0x3},
      {"repeats OR the type's nibble", 0x12000, 0, 2, 0, FluxModule_Flip, 0x3},
      {"flip reversed", 0x101000, 0, 0, 1, FluxModule_Flip, 0x30},
      {"flip reflections and bounce", 0x1000, 6, 0, 0, FluxModule_Flip, 0x600},
      {"flip nibble", 0x41004, 0, 0, 0, FluxModule_Flip, 0x44},
      {"wipe reversed", 0x103000, 0, 0, 0, FluxModule_Wipe, 0x1100},
      {"wipe alternative up to 0x3010", 0x3010, 1, 0, 0, FluxModule_Wipe, 0x2F00},
      {"wipe alternative by type", 0x203002, 0, 0, 0, FluxModule_Wipe, 0x2400},
      {"no wipe alternative beyond", 0x3011, 1, 0, 0, FluxModule_Wipe, 0x130},
      {"wipe nibble", 0x3000, 0, 4, 0, FluxModule_Wipe, 0x104},
      {"0x3023 always ends in 2", 0x3023, 0, 9, 0, FluxModule_Wipe, 0x8C50F42},
      {"page turn reversed", 0x106000, 0, 0, 1, FluxModule_PageTurn, 0xB},
      {"page turn nibble", 0x6001, 0, 1, 0, FluxModule_PageTurn, 0x5},
      {"HQ 0x7002 rotation 0", 0x7002, 0, 0, 0, FluxModule_PageTurnHQ, 180},
      {"HQ 0x7002 rotation 1", 0x7002, 0, 0, 1, FluxModule_PageTurnHQ, 270},
      {"HQ 0x7002 rotation 2", 0x7002, 0, 0, 2, FluxModule_PageTurnHQ, 0},
      {"HQ 0x7002 rotation -1", 0x7002, 0, 0, -1, FluxModule_PageTurnHQ, 90},
      {"HQ reversed", 0x107002, 0, 0, 0, FluxModule_PageTurnHQ, 180 + 0x200},
      {"HQ 0x7000", 0x7000, 0, 0, 0, FluxModule_PageTurnHQ, 270},
      {"HQ 0x7007 rotation -1", 0x7007, 0, 0, -1, FluxModule_PageTurnHQ, 225},
      {"HQ other rotation", 0x7001, 0, 0, 7, FluxModule_PageTurnHQ, 225},
      {"fly options", 0x8000, 0xA, 0, 0, FluxModule_Fly, 0x600},
      {"fly flag 2 unused", 0x8000, 0x4, 2, 0, FluxModule_Fly, 0x2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The argument order differs from the field order: choose takes the rotation second, before
    // flags and repeats.
    Chosen got = choose(c.type, c.rotation, c.flags, c.repeats);
    EXPECT_EQ(got.err, 0);
    EXPECT_EQ(got.module, c.module);
    EXPECT_EQ(got.word, c.word);
  }
  // Mostly the codes right next to a valid range, such as 0x1010 after 0x100F or 0x3027 after
  // 0x3026. An unknown code must be refused with 8 instead of falling into the neighbouring
  // module.
  for (uint32_t bad : {0x0u, 0x2u, 0x0FFFu, 0x1010u, 0x2002u, 0x3027u, 0x400Du, 0x5004u, 0x6004u,
                       0x7008u, 0x8001u, 0xFFFFu}) {
    SCOPED_TRACE(testing::Message() << std::hex << bad);
    EXPECT_EQ(choose(bad, 0).err, 8);
  }
}

// The answer goes by ranges of the low 16 bits, not by whether the type exists: 0xFFFF reports 1
// here although selectModule refuses it with 8. Among the wipes, 0x3010 and everything from 0x301F
// on report 0. Upper bits are ignored, so 0x3F0001 counts as 1.
TEST(FluxSettings, GpuSupportByTypeCode) {
  struct Case {
    uint32_t type;
    int gpu;
  } cases[] = {{1, 1},          {0, 0},       {0x0FFF, 0},   {0x1000, 1},  {0x2FFF, 1},
               {0x3000, 1},     {0x300F, 1},  {0x3010, 0},   {0x3011, 1},  {0x301E, 1},
               {0x301F, 0},     {0x3FFF, 0},  {0x4000, 1},   {0x5FFF, 1},  {0x6000, 0},
               {0x106000, 0},   {0x7FFF, 0},  {0x8000, 1},   {0xFFFF, 1},  {0x3F0001, 1}};
  for (const Case &c : cases) {
    EffectFluxSettings s;
    EffectFluxSettings_initialise(&s);
    s.type = c.type;
    EXPECT_EQ(EffectFluxSettings_gpuSupported(&s), c.gpu) << std::hex << c.type;
  }
}

TEST(FluxSettings, MessagesSetAndGetTheFields) {
  EffectFluxSettings s;
  EffectFluxSettings_initialise(&s);
  // The plain 32-bit properties. 71 is left out because it carries a pointer, and 77 because it is
  // refused.
  const uint32_t props[] = {69, 70, 72, 73, 74, 75, 76, 78, 79, 80, 81, 82};
  // All values are written before any is read back, and each differs from the others, so two
  // properties sharing one field would show up in the second loop. A set passes the value itself
  // with size 0.
  for (uint32_t p : props) EXPECT_EQ(EffectFluxSettings_updateSettings(&s, p, (intptr_t)(p * 3), 0), 1);
  for (uint32_t p : props) {
    int32_t v = -1;
    // A get passes the address of a 32-bit variable and its size, 4.
    EXPECT_EQ(EffectFluxSettings_updateSettings(&s, p | Animatee_Get, (intptr_t)&v, 4), 1);
    EXPECT_EQ(v, (int32_t)(p * 3)) << p;
  }
  // Ties two property numbers to their fields, which the round trip alone can't do: 69 is the type
  // (207) and 82 the page darkening (246).
  EXPECT_EQ(s.type, 69u * 3);
  EXPECT_EQ(s.page.darkening, 82 * 3);
  // A batch bit is only a hint.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 72 | Animatee_Batch, 9, 0), 1);
  EXPECT_EQ(s.width, 9);
  int dummy = 0;
  // The partner travels as a pointer in the message value. Only the address is compared, so s must
  // not be used for a capture in this test: dummy is no client.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 71, (intptr_t)&dummy, 0), 1);
  EXPECT_EQ(s.partner, (UnidispClient *)&dummy);
  int32_t out = 5;
  // Refused: the partner through a 32-bit get, the progress, a wrong size,
  // properties outside the table.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 71 | Animatee_Get, (intptr_t)&out, 4), 0);
  // A refused get must leave the caller's variable untouched.
  EXPECT_EQ(out, 5);
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 77, 0x8000, 0), 0);
  // A set with size 4 is refused, since a set carries its value directly. Accepting it would store
  // an address as the width.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 72, (intptr_t)&out, 4), 0);
  // The refusal has to come before any write: out has 4 bytes, and 8 would run past its end.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 72 | Animatee_Get, (intptr_t)&out, 8), 0);
  // 68 and 83 are the neighbours of the accepted range, 69 to 82.
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 68, 1, 0), 0);
  EXPECT_EQ(EffectFluxSettings_updateSettings(&s, 83, 1, 0), 0);
  // Still the 9 stored through the batch message, so none of the refused calls changed the field.
  EXPECT_EQ(s.width, 9);
}

TEST(FluxSettings, SendSettingsReplaysInOrderAndHandsThePartnerOver) {
  EffectFluxSettings s;
  EffectFluxSettings_initialise(&s);
  // Each property gets its own number as its value, which lets the replay loop check any message
  // by comparing its value with its word.
  for (uint32_t p = 69; p <= 82; p++)
    if (p != 71 && p != 77) EffectFluxSettings_updateSettings(&s, p, (intptr_t)p, 0);
  int partner = 0;
  s.partner = (UnidispClient *)&partner;
  RecordingAnimatee rec;
  Animatee_initialise(&rec.animatee, nullptr, RecordingAnimatee::message, nullptr);
  EffectFluxSettings_sendSettings(&s, &rec.animatee);
  std::vector<uint32_t> order;
  for (auto &m : rec.messages) {
    order.push_back(m.word);
    EXPECT_EQ(m.size, 0);
    // 71 is the exception because its value is the partner's address.
    if (m.word != 71) EXPECT_EQ(m.value, (intptr_t)m.word);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{69, 70, 76, 78, 79, 80, 81, 82, 71, 72, 73, 74, 75}));
  // Index 8 is the ninth message, 71 in the order above. The partner goes out after the type and
  // shading values but before 72 to 75.
  EXPECT_EQ(rec.messages[8].value, (intptr_t)&partner);
  EXPECT_EQ(s.partner, nullptr); // the animatee took it
}

/* ---- captures ------------------------------------------------------------------------------- */

struct Made {
  // One global record for all module callbacks. The Panels constructor resets it, so two Panels
  // alive at once would mix their counts.
  int count = 0;
  uint32_t parameter = 0;
  int frames = 0;
  const void *settings = nullptr;
  Wasp_Bitmap *a = nullptr, *maskA = nullptr, *b = nullptr, *maskB = nullptr;
  int destroyed = 0;
} made;

// Notes what the flux code hands to a module. Only the pointers are kept, so tests may compare a,
// b and the masks at any time but may look into the bitmaps only while the settings still hold
// them.
int madeCreate(void **data, uint32_t parameter, int frames, const void *settings, Wasp_Bitmap *a,
               Wasp_Bitmap *maskA, Wasp_Bitmap *b, Wasp_Bitmap *maskB, Gpu_Texture *, Gpu_Texture *,
               int, int, int, int, Kelda_Context *) {
  made.count++;
  made.parameter = parameter;
  made.frames = frames;
  made.settings = settings;
  made.a = a;
  made.maskA = maskA;
  made.b = b;
  made.maskB = maskB;
  *data = &made;
  return 0;
}
// Counts through the global record and ignores the instance data it is given.
void madeDestroy(void *, Kelda_Context *) { made.destroyed++; }
// Accepting every parameter word lets the same module fill every slot, whatever type a test picks.
int acceptAll(uint32_t, const void *, Kelda_Context *) { return 1; }
int nothing(void *, const void *, Kelda_Context *) { return 0; }
int nothingAdvance(void *, Kelda_Context *, void *) { return 0; }
int nothingSkip(void *, Kelda_Context *) { return 0; }

// Fixture for the captures: the constructor sets up modules, panels, settings and screen, a test
// adjusts the fields, and create runs the capture. As all slots share one module, made shows the
// parameter word but not which slot was chosen.
struct Panels {
  Kelda_Context *ctx = KeldaTest_context();
  PatternClient incoming, outgoing;
  EffectFluxSettings s;
  Wasp_Screen *screen = nullptr;
  Unidisp_WaspContext dc = {};
  FluxInstance *instance = nullptr;
  explicit Panels(int rotation = 0) {
    made = Made();
    // EXPECT rather than ASSERT, since ASSERT returns from the function and can't be used in a
    // constructor.
    EXPECT_EQ(Flux_initialise(ctx), 0);
    FluxModule m = {madeCreate, madeDestroy, acceptAll, nothing, nothingAdvance, nothingSkip, nullptr};
    for (int i = 0; i < FluxModule_Count; i++) EXPECT_EQ(Flux_registerModule(ctx, i, &m), 0);
    // Colours here have red in the low byte. On the 5-6-5 screen below, this red reads back as
    // 0xF800 and the blue as 0x001F.
    PatternClient_init(&incoming, 0, 0, 40, 30, 0x0000FF); // red
    PatternClient_init(&outgoing, 10, 20, 40, 30, 0xFF0000); // blue
    EffectFluxSettings_initialise(&s);
    s.partner = &incoming.base;
    s.width = 40;
    s.height = 30;
    // A Slide type whose word depends on the rotation: 0x10 on an upright screen, 0x13 at rotation
    // 1.
    s.type = 0x4000;
    screen = TestScreen_create(ctx, 64, 48, Pixel_Format_b5g6r5, rotation, 0x808080);
  }
  // Tears down in reverse: the instance first, then the settings, the screen and finally the flux
  // registry. The instance may be null here, after a refused capture or when a test has already
  // destroyed it.
  ~Panels() {
    EffectFluxSettings_fluxDestroy(ctx, &s, instance);
    EffectFluxSettings_finalise(&s);
    Wasp_Screen_destroy(screen);
    Flux_finalise(ctx);
  }
  // The default size equals the partner's 40 by 30, so no scaling takes place. The default opacity
  // of 200 can be told apart from the 255 used for the incoming panel.
  int create(int w = 40, int h = 30, int opacity = 200) {
    return EffectFluxSettings_fluxCreate(ctx, &s, w, h, screen, &dc, &outgoing.base, opacity, &instance);
  }
};

// Reads two bytes, low byte first, so it fits 16-bit formats only. Red is stored as 0x00, 0xF8 and
// gives 0xF800.
uint32_t bitmapPixel(Wasp_Bitmap *b, int x, int y) {
  const uint8_t *p = Wasp_Bitmap_pixelAt(b, x, y);
  return (uint32_t)(p[0] | p[1] << 8);
}

TEST(FluxSettings, CaptureMakesBothPanelsAndTheInstance) {
  Panels p;
  ASSERT_EQ(p.create(), 0);
  ASSERT_NE(p.instance, nullptr);
  EXPECT_EQ(made.count, 1);
  EXPECT_EQ(made.parameter, 0x10u);
  EXPECT_EQ(made.frames, 60);
  EXPECT_EQ(made.settings, nullptr);
  // The module gets the very bitmaps the settings hold, not copies.
  EXPECT_EQ(made.a, p.s.incomingBitmap);
  EXPECT_EQ(made.b, p.s.outgoingBitmap);
  EXPECT_EQ(made.maskA, nullptr); // opaque panels need no mask
  ASSERT_NE(p.s.incomingBitmap, nullptr);
  EXPECT_EQ(p.s.incomingBitmap->width, 40);
  EXPECT_EQ(p.s.incomingBitmap->height, 30);
  EXPECT_EQ(bitmapPixel(p.s.incomingBitmap, 5, 5), 0xF800u); // red
  EXPECT_EQ(p.s.outgoingBitmap->width, 40);
  // The outgoing panel drawn at its render origin and the opacity given.
  EXPECT_EQ(p.outgoing.lastOrigin.x, 0);
  EXPECT_EQ(p.outgoing.lastOrigin.y, 0);
  EXPECT_EQ(p.outgoing.lastOpacity, 200);
  // The opacity argument applies to the outgoing panel alone.
  EXPECT_EQ(p.incoming.lastOpacity, 255);
  EXPECT_TRUE(p.incoming.moves.empty()); // shown: not moved

  // The high-quality page turn gets the shading, every other module none.
  EffectFluxSettings_fluxDestroy(p.ctx, &p.s, p.instance);
  // The fixture's destructor destroys whatever instance points to, so leaving the old pointer
  // would destroy it twice if the next create failed.
  p.instance = nullptr;
  EXPECT_EQ(made.destroyed, 1);
  EXPECT_EQ(p.s.incomingBitmap, nullptr);
  p.s.type = 0x7001;
  ASSERT_EQ(p.create(), 0);
  // Compares addresses: the module is handed the page block inside the settings themselves.
  EXPECT_EQ(made.settings, &p.s.page);
}

TEST(FluxSettings, TransparentPanelsKeepAMaskOnlyWhereNeeded) {
  Panels p;
  p.incoming.transparent = 1;
  p.incoming.rects[0].alpha = 128;
  p.outgoing.transparent = 1; // says so, yet paints every pixel opaque
  ASSERT_EQ(p.create(40, 30, 255), 0);
  ASSERT_NE(p.s.incomingMask, nullptr);
  // The mask follows from the pixels drawn, not from the client's transparent flag.
  EXPECT_EQ(p.s.outgoingMask, nullptr);
  EXPECT_EQ(made.maskA, p.s.incomingMask);
  EXPECT_EQ(bitmapPixel(p.s.outgoingBitmap, 5, 5), 0x001Fu); // blue
}

// The settings still give the partner as 40 by 30, while the capture is asked for 20 by 15. Both
// bitmaps must take the requested size.
TEST(FluxSettings, IncomingOfAnotherSizeIsScaledToTheOutgoing) {
  Panels p;
  ASSERT_EQ(p.create(20, 15), 0);
  EXPECT_EQ(p.s.incomingBitmap->width, 20);
  EXPECT_EQ(p.s.incomingBitmap->height, 15);
  EXPECT_EQ(p.s.outgoingBitmap->width, 20);
  EXPECT_EQ(bitmapPixel(p.s.incomingBitmap, 10, 7), 0xF800u);
}

TEST(FluxSettings, QuarterTurnedScreenCapturesSidesExchanged) {
  Panels p(1);
  ASSERT_EQ(p.create(), 0);
  EXPECT_EQ(p.s.incomingBitmap->width, 30);
  EXPECT_EQ(p.s.incomingBitmap->height, 40);
  EXPECT_EQ(Wasp_Bitmap_getRotation(p.s.outgoingBitmap), 1);
  EXPECT_EQ(made.parameter, 0x13u); // 0x4000 at rotation 1
}

TEST(FluxSettings, HiddenPartnerIsCapturedOffScreenAndPutBack) {
  // Runs once with a successful render and once with an error, which create must return unchanged.
  for (int fail : {0, 0x123}) {
    SCOPED_TRACE(fail);
    Panels p;
    p.incoming.area = {0, 0, 0, 0}; // not shown
    p.incoming.failRender = fail;
    // A place other than (0, 0), so the checks can tell that neither the off-screen box nor the
    // restored origin is taken from it.
    p.s.x = 3;
    p.s.y = 4;
    int err = p.create();
    EXPECT_EQ(err, fail);
    // One move out and one back. ASSERT, because moves[0] is read next.
    ASSERT_EQ(p.incoming.moves.size(), 2u);
    BoundingBox off = {0x40000000, 0, 0x40000000 + 40, 30};
    EXPECT_TRUE(BoundingBox_eq(&p.incoming.moves[0], &off));
    EXPECT_EQ(p.incoming.renders, 1);
    // Back to the invalid extent at (0, 0), also when the capture failed.
    BoundingBox none = {0, 0, 0, 0};
    EXPECT_TRUE(BoundingBox_eq(&p.incoming.area, &none));
    EXPECT_EQ(p.incoming.origin.x, 0);
    EXPECT_EQ(p.incoming.origin.y, 0);
    // After a failed render the module's create must not be reached.
    EXPECT_EQ(made.count, fail ? 0 : 1);
  }
}

// The off-screen box starts at 0x40000000. Adding a width of 0x7FFFFFFF would pass the 32-bit
// signed limit, so the right edge has to stop at 0x7FFFFFFF, and the large x must not shift the
// left edge.
TEST(FluxSettings, OffScreenMoveOfAHugePartnerStaysInRange) {
  Panels p;
  p.incoming.area = {0, 0, 0, 0};
  p.s.x = 0x7FFFFFF0;
  p.s.width = 0x7FFFFFFF;
  p.create(); // the capture itself may fail: the move is what is checked
  ASSERT_FALSE(p.incoming.moves.empty());
  EXPECT_EQ(p.incoming.moves[0].x0, 0x40000000);
  EXPECT_EQ(p.incoming.moves[0].x1, 0x7FFFFFFF);
}

TEST(FluxSettings, CaptureRefusals) {
  Panels p;
  p.s.partner = nullptr;
  EXPECT_EQ(p.create(), 8);
  // With the partner back in place, the next refusal can come only from the type.
  p.s.partner = &p.incoming.base;
  p.s.type = 0x0FFF;
  EXPECT_EQ(p.create(), 8);
  EXPECT_EQ(p.instance, nullptr);
  // The type is still 0x0FFF, which alone gives 8. Getting 16 shows that the null instance pointer
  // is checked before the type.
  EXPECT_EQ(EffectFluxSettings_fluxCreate(p.ctx, &p.s, 40, 30, p.screen, &p.dc, &p.outgoing.base, 255,
                                          nullptr),
            16);
  // None of the three refusals got as far as the module.
  EXPECT_EQ(made.count, 0);
}

} // namespace
