#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_rule_index.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// A property list written as "C1 F2 L2 Sab W9": Color, FontSize (number),
// FontSize (length), FontFamily string, Width, each with its value.
Edr_StyleRule *ruleOf(const std::string &text, int32_t name) {
  Edr_StyleRule *r = nullptr;
  if (Edr_StyleRule_create(&r) != 0) return nullptr;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string item = text.substr(at, end - at);
    at = end + 1;
    if (item.empty()) continue;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    int32_t n = atoi(item.c_str() + 1);
    switch (item[0]) {
    case 'C': Edr_Style_setPropertyNumber(&p, Edr_StyleP_Color, n); break;
    case 'F': Edr_Style_setPropertyNumber(&p, Edr_StyleP_FontSize, n); break;
    case 'L': Edr_Style_setPropertyLength(&p, Edr_StyleP_FontSize, n); break;
    case 'W': Edr_Style_setPropertyNumber(&p, Edr_StyleP_Width, n); break;
    case 'S': {
      size_t len = item.size() - 1;
      uint16_t *w = (uint16_t *)Pal_Mem_malloc((len + 1) * 2);
      for (size_t i = 0; i <= len; i++) w[i] = (uint8_t)item.c_str()[i + 1];
      Edr_Style_setPropertyString(&p, Edr_StyleP_FontFamily, w, (int32_t)len);
      break;
    }
    }
    Edr_StyleRule_addProperty(r, &p);
    Edr_Style_destroyProperty(&p);
  }
  Edr_StyleRule_setStyleNameSelector(r, name);
  return r;
}

std::string many(int n, int changed) {
  std::string s;
  for (int i = 0; i < n; i++) s += "W" + std::to_string(i == changed ? 1000 : i) + " ";
  return s;
}

// What walking the sheet finds: the reference the index must agree with.
Edr_StyleRule *walk(Edr_StyleSheet *sheet, const Edr_StyleRule *probe, int32_t minName) {
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r))
    if (Edr_StyleRule_getSimpleSelector(r) >= minName && Edr_StyleRule_areRulesEqual(r, probe)) return r;
  return nullptr;
}

int atLeast(const Edr_StyleRule *candidate, void *minName) {
  return Edr_StyleRule_getSimpleSelector(candidate) >= *(int32_t *)minName;
}

// The sheet's rules; a rule's name is 10 times its place plus 10.
const char *const SheetRules[] = {"C1 F2", "F2 C1", "C1 F3", "C1", "C1 C1", "Sab", "C1 L2", "", nullptr};

struct Case {
  const char *probe;
  int32_t minName; // names below are passed over
  int32_t expected; // name of the rule found, 0 for none
};

class StyleRuleIndex : public EngineThreads {
protected:
  Edr_StyleSheet *sheet = nullptr;
  std::vector<Case> cases;

  void build() {
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 0, &sheet), 0);
    int32_t name = 10;
    for (int i = 0; SheetRules[i] != nullptr; i++, name += 10) {
      Edr_StyleRule *r = ruleOf(SheetRules[i], name);
      ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
    }
    Edr_StyleRule *big = ruleOf(many(70, -1), 90);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &big), 0);
    cases = {
        {"C1 F2", 0, 10},        // equal, same order: the first of two equal rules
        {"F2 C1", 0, 10},        // order does not matter
        {"F2 C1", 15, 20},       // the filter passes over the first
        {"C1 F3", 0, 30},        //
        {"C1 F4", 0, 0},         // one value differs
        {"C1 W2", 0, 0},         // one property differs
        {"C1 L2", 0, 70},        // the same value of another kind is another rule
        {"C1 F2 F2", 0, 0},      // one more property
        {"C1", 0, 40},           //
        {"C1 C1", 0, 50},        // duplicates count
        {"C1 F2 C1", 0, 0},      //
        {"Sab", 0, 60},          //
        {"Sba", 0, 0},           // same length and kind, other text
        {"Sabc", 0, 0},          //
        {"", 0, 80},             // the empty rule
        {"W9", 0, 0},            //
        {nullptr, 0, 90},        // 70 properties (the big rule)
        {nullptr, 0, -1},        // 70 properties, one of them differing
    };
  }

  Edr_StyleRule *probeOf(size_t i) {
    if (cases[i].probe != nullptr) return ruleOf(cases[i].probe, 1);
    return ruleOf(many(70, cases[i].expected == -1 ? 35 : -1), 1);
  }

  // Every case through index; failures are counted, not asserted, so that a
  // run under allocation failure can report them after disarming.
  std::string check(Edr_StyleRuleIndex *index) {
    std::string wrong;
    for (size_t i = 0; i < cases.size(); i++) {
      Edr_StyleRule *probe = probeOf(i);
      if (probe == nullptr) return "probe";
      Edr_StyleRule *found = nullptr;
      Edr_StyleSheet_lock(sheet);
      Edr_StyleRuleIndex_find(index, sheet, probe, atLeast, &cases[i].minName, &found);
      Edr_StyleRule *reference = walk(sheet, probe, cases[i].minName);
      Edr_StyleSheet_unlock(sheet);
      int32_t expected = cases[i].expected < 0 ? 0 : cases[i].expected;
      int32_t got = found == nullptr ? 0 : Edr_StyleRule_getSimpleSelector(found);
      if (found != reference || got != expected) wrong += std::to_string(i) + ":" + std::to_string(got) + " ";
      Edr_StyleRule_destroy(probe);
    }
    return wrong;
  }
};

TEST_F(StyleRuleIndex, FindsWhatAWalkOfTheSheetFinds) {
  run([&] {
    build();
    EXPECT_EQ(Edr_StyleRule_hash(sheet->first), Edr_StyleRule_hash(sheet->first->next)) << "order-free hash";
    Edr_StyleRuleIndex index = {};
    EXPECT_EQ(check(&index), "");
    EXPECT_EQ(check(&index), "") << "a second round over the built index";
    EXPECT_EQ(index.count, 9);

    // Rules appended after a lookup are found.
    Edr_StyleRule *late = ruleOf("W9", 100);
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &late), 0);
    cases[15].expected = 100;
    EXPECT_EQ(check(&index), "");

    // A rule changed after it was indexed is found by its new properties
    // once the index is reset.
    Edr_StyleRule *c1 = Edr_StyleSheet_getRuleAt(sheet, 3);
    Edr_Style_Property w;
    Edr_Style_clearProperty(&w);
    Edr_Style_setPropertyNumber(&w, Edr_StyleP_Width, 2);
    ASSERT_EQ(Edr_StyleRule_addProperty(c1, &w), 0);
    Edr_StyleRuleIndex_reset(&index);
    cases[8].expected = 0;   // "C1" no longer
    cases[5].expected = 40;  // "C1 W2" now
    EXPECT_EQ(check(&index), "");

    Edr_StyleRuleIndex_reset(&index);
    EXPECT_EQ(index.table, nullptr);
    Edr_StyleSheet_destroy(sheet);
  });
}

TEST_F(StyleRuleIndex, AnswersAlikeWhenAllocationsFail) {
  run([&] {
    build();
    // Probes are made first: the seam then fails only the index's own
    // allocations and those of the lookups.
    for (int onlyOne = 0; onlyOne <= 1; onlyOne++) {
      for (unsigned long n = 1; n <= 40; n++) {
        Edr_StyleRuleIndex index = {};
        std::vector<Edr_StyleRule *> probes;
        for (size_t i = 0; i < cases.size(); i++) probes.push_back(probeOf(i));
        std::string wrong;
        Pal_Mem_Test_failAllocation(n, onlyOne);
        for (int round = 0; round < 2; round++) {
          for (size_t i = 0; i < cases.size(); i++) {
            Edr_StyleRule *found = nullptr;
            Edr_StyleSheet_lock(sheet);
            Edr_StyleRuleIndex_find(&index, sheet, probes[i], atLeast, &cases[i].minName, &found);
            Edr_StyleSheet_unlock(sheet);
            int32_t expected = cases[i].expected < 0 ? 0 : cases[i].expected;
            int32_t got = found == nullptr ? 0 : Edr_StyleRule_getSimpleSelector(found);
            // Only the big rule's comparison allocates; when that fails
            // the walk fails alike (no match), so it may come back empty.
            bool big = cases[i].probe == nullptr;
            if (got != expected && !(big && got == 0)) wrong += std::to_string(i) + ":" + std::to_string(got) + " ";
          }
        }
        unsigned long injected = Pal_Mem_Test_failuresInjected();
        Pal_Mem_Test_disarm();
        EXPECT_EQ(wrong, "") << "failing allocation " << n << (onlyOne ? " alone" : " onwards");
        Edr_StyleRuleIndex_reset(&index);
        for (Edr_StyleRule *p : probes) Edr_StyleRule_destroy(p);
        if (injected == 0) break;
      }
    }
    Edr_StyleSheet_destroy(sheet);
  });
}

} // namespace
