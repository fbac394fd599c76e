// The cascade on a small document: sheets of the three origins, attribute and
// inline rules, descendant, child and sibling selectors and pseudo-classes.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

Edr_Style_Property keyword(int32_t type, uint16_t code, uint16_t flags = 0) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, type, code);
  p.flags = flags;
  return p;
}

// The number is stored as it stands, with no fraction bits: 5 here is printed by describe() as
// "_Number 5".
Edr_Style_Property number(int32_t type, int32_t n) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, n);
  return p;
}

// v is in inches with 16 fraction bits: 0x10000 is one inch and 0x30000 is three.
Edr_Style_Property length(int32_t type, int32_t v) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, type, v);
  return p;
}

// v has 16 fraction bits and its unit comes from code: 0x20000 with LengthRelEm is 2 em, and
// 0x320000 with Percent is 50 %.
Edr_Style_Property relative(int32_t type, uint16_t code, int32_t v) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRelLen(&p, type, code, v);
  return p;
}

// n is the index of a standard colour. describe() maps the stored bytes back to that index, so the
// tests can compare small numbers instead of channel values.
Edr_Style_Property color(int n, uint16_t flags = 0) {
  Edr_Style_Color c;
  Edr_Style_setStandardColor(&c, n);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, &c.r);
  p.flags = flags;
  return p;
}

// One step of a selector. value is a dictionary id or a combinator such as Edr_Selector_Child,
// which takes a node of its own between its two operands; pseudo is 0 when there is no
// pseudo-class.
struct Node {
  int32_t value;
  uint32_t pseudo;
};

// The specificity is given by the caller and not worked out from the nodes, so a test can set it
// freely. Nodes are added left to right as in CSS text. An empty node list makes a rule for direct
// attachment to a group through ownRule().
Edr_StyleRule *makeRule(std::initializer_list<Node> nodes, int32_t specificity,
                        std::initializer_list<Edr_Style_Property> props) {
  Edr_StyleRule *r = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&r), 0);
  for (const Node &n : nodes) EXPECT_EQ(Edr_StyleRule_addSelector(r, n.value, n.pseudo, 0), 0);
  Edr_StyleRule_setSpecificity(r, specificity);
  for (const Edr_Style_Property &p : props) EXPECT_EQ(Edr_StyleRule_addProperty(r, &p), 0);
  return r;
}

const int Imp = Edr_Style_Flag_Important;

class Cascade : public EngineThreads {
protected:
  Edr *doc = nullptr;
  std::map<std::string, int32_t> ids;
  // Holds the handles that withDoc releases at the end, keyed by test name. Reusing a name would
  // overwrite a handle and leave the earlier one unreleased.
  std::map<std::string, Edr_Obj> objects;
  // Indexed by origin: 0 is Local, 1 is User and 2 is Author.
  Edr_StyleSheet *sheets[3] = {};

  // Interns a name on first use and remembers the id. Ids follow the order of first use here,
  // which matters wherever class names are sorted by id.
  int32_t id(const char *name) {
    if (ids.count(name) == 0) {
      int32_t v = 0;
      EXPECT_EQ(Edr_Dict_addCharString(doc, name, &v), 0);
      ids[name] = v;
    }
    return ids[name];
  }

  // A null type gives the group the type 0. The class ids are sorted and closed with a 0 that
  // counts towards the length passed on, so {".x"} is handed over as two entries.
  Edr_Obj group(const char *name, Edr_Obj parent, const char *type, std::initializer_list<const char *> classes = {}) {
    Edr_Obj g = nullptr;
    EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type ? id(type) : 0, &g), 0);
    if (classes.size() > 0) {
      std::vector<int32_t> v;
      for (const char *c : classes) v.push_back(id(c));
      std::sort(v.begin(), v.end());
      v.push_back(0);
      EXPECT_EQ(Edr_Obj_setGroupStyles(doc, g, v.data(), (int)v.size()), 0);
    }
    objects[name] = g;
    return g;
  }

  // Installs a shared rule as the document does.
  void ownRule(Edr_Obj g, int kind, Edr_StyleRule *rule) {
    // The optional part of the group must exist before a rule pointer can be stored in it below.
    ASSERT_EQ(Edr_Object_createGroupOptional(g), 0);
    Edr_SharedRule *grown =
        (Edr_SharedRule *)Pal_Mem_realloc(doc->sharedRules, (doc->sharedRuleCount + 1) * sizeof(Edr_SharedRule));
    ASSERT_NE(grown, nullptr);
    // The table pointer is replaced only after the null check, since a failed realloc leaves the
    // old block valid. The table grows by exactly one entry, so capacity and count stay equal.
    doc->sharedRules = grown;
    doc->sharedRules[doc->sharedRuleCount++] = {1, rule};
    doc->sharedRuleCapacity = doc->sharedRuleCount;
    // Kind 1 attaches the rule as the attribute rule and any other value as the inline rule. The
    // group and the document's table then point to the same rule object.
    if (kind == 1)
      Edr_getGroupData(g)->optional->attrStyleRule = rule;
    else
      Edr_getGroupData(g)->optional->inlineStyleRule = rule;
  }

  // The order of calls matters: between rules of equal origin, importance and specificity, the one
  // added later wins.
  void add(int origin, Edr_StyleRule *rule) { ASSERT_EQ(Edr_StyleSheet_addRule(sheets[origin], &rule), 0); }

  void withDoc(std::function<void()> body) {
    run([&] {
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0);
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      // The root goes into the same map as the groups, so it is released with them and walk() can
      // find its name.
      objects["root"] = root;
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      for (int o = 0; o < 3; o++) {
        ASSERT_EQ(Edr_StyleSheet_create(ctx, o, &sheets[o]), 0);
        ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheets[o]), 0);
      }
      body();
      // Handles go before the document they belong to. The map is then cleared so that no stale
      // handle stays behind.
      for (auto &kv : objects) Edr_Obj_releaseHandle(doc, kv.second);
      objects.clear();
      Edr_destroy(doc);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    });
  }

  // The document of the cascade cases:
  //   root > div.outer > (p.x > span) (p) (span with own rules) (a visited) (a)
  //   root > div.solo (a second section for the limited and root cases)
  void buildDocument() {
    Edr_Obj root = objects["root"];
    Edr_Obj div = group("div", root, "div");
    Edr_Obj p1 = group("p1", div, "p", {".x"});
    group("s1", p1, "span");
    group("p2", div, "p");
    Edr_Obj s2 = group("s2", div, "span", {".fl"});
    Edr_Obj a1 = group("visited", div, "a");
    Edr_Obj a2 = group("link", div, "a");
    // Both anchors are marked as links, and only the first also gets the hyperlink flag below that
    // makes it visited. This separates :link from :visited on otherwise equal elements.
    for (Edr_Obj a : {a1, a2}) a->flags |= (uint32_t)Edr_Manager_Link << Edr_Flag_ManagerShift;
    ASSERT_EQ(Edr_Object_createGroupOptional(a1), 0);
    Edr_getGroupData(a1)->optional->hyperlinkFlags = 1;
    // The attribute rule sets Width and Height to 1 inch, the inline rule sets Width to 3, and the
    // Author span rule sets both to 2. The result is Width 3 and Height 2, which places Author
    // between the two.
    ownRule(s2, 1, makeRule({}, 0, {length(Edr_StyleP_Width, 0x10000), length(Edr_StyleP_Height, 0x10000)}));
    ownRule(s2, 2, makeRule({}, 0, {length(Edr_StyleP_Width, 0x30000)}));
    int32_t px = 0;
    // A compound selector is a single node whose value is the id of the joined text "p.x", so that
    // text has to be in the dictionary before the rule can name it.
    ASSERT_EQ(Edr_Dict_addCharString(doc, "p.x", &px), 0);

    const int32_t div_ = id("div"), p = id("p"), span = id("span"), a = id("a"), x = id(".x"), fl = id(".fl");
    // Importance bands.
    add(0, makeRule({{p, 0}}, 1, {color(12, Imp)}));
    add(2, makeRule({{p, 0}}, 1, {color(2)}));
    // The span colours are important in both User and Author sheets, and User wins with 5. For the
    // div below, Local and Author are both important and Author wins with 6.
    add(1, makeRule({{span, 0}}, 1, {color(5, Imp)}));
    add(2, makeRule({{span, 0}}, 1, {color(8, Imp), length(Edr_StyleP_Width, 0x20000),
                                    length(Edr_StyleP_Height, 0x20000),
                                    keyword(Edr_StyleP_BorderTopColor, Edr_StyleV_SameAsColor)}));
    add(0, makeRule({{div_, 0}}, 1, {color(12, Imp), keyword(Edr_StyleP_FontWeight, Edr_StyleV_Bold)}));
    add(2, makeRule({{div_, 0}}, 1, {color(6, Imp)}));
    // Sheet order; Display kept; the stop at a drawing property.
    add(2, makeRule({{p, 0}}, 1, {number(Edr_StyleP_Orphans, 1), keyword(Edr_StyleP_FontWeight, Edr_StyleV_Lighter)}));
    add(2, makeRule({{p, 0}}, 1, {number(Edr_StyleP_Orphans, 2)}));
    // p1 matches both Display rules. Block has the higher specificity, 11 against 10, yet the
    // expected value is Table, because a Display of Table is not replaced by a later rule.
    add(2, makeRule({{x, 0}}, 10, {keyword(Edr_StyleP_Display, Edr_StyleV_Table)}));
    add(2, makeRule({{px, 0}}, 11, {keyword(Edr_StyleP_Display, Edr_StyleV_Block)}));
    // Property 700 stands first in the rule, so Widows 7 behind it is not reached and p2 keeps the
    // default of 2.
    add(2, makeRule({{p, 0}}, 1, {number(700, 9),
                                 number(Edr_StyleP_Widows, 7)}));
    // Relations and pseudo-classes.
    add(2, makeRule({{div_, 0}, {span, 0}}, 2, {number(Edr_StyleP_TextIndent, 5)}));
    // Matches s2, which lies directly in the div, but not s1, which lies inside p1. The plain
    // descendant rule above matches both.
    add(2, makeRule({{div_, 0}, {Edr_Selector_Child, 0}, {span, 0}}, 2, {number(Edr_StyleP_WordSpacing, 9)}));
    add(2, makeRule({{p, 0}, {Edr_Selector_AdjacentSibling, 0}, {p, 0}}, 2, {number(Edr_StyleP_Zindex, 3)}));
    add(2, makeRule({{p, Edr_Pseudo_FirstChild}}, 11, {length(Edr_StyleP_MarginTop, 0x10000)}));
    add(2, makeRule({{a, Edr_Pseudo_Link}}, 11, {number(Edr_StyleP_Zindex, 8)}));
    add(2, makeRule({{a, Edr_Pseudo_Visited}}, 11, {number(Edr_StyleP_Zindex, 16)}));
    add(2, makeRule({{a, Edr_Pseudo_Hover}}, 11, {number(Edr_StyleP_Orphans, 32)}));
    // This rule must not leak into the paragraph's own context: p1 keeps Zindex Auto, and 42 shows
    // up only in the context made for :after.
    add(2, makeRule({{p, Edr_Pseudo_After}}, 11, {number(Edr_StyleP_Zindex, 42)}));
    // Computed values.
    add(2, makeRule({{fl, 0}}, 10, {keyword(Edr_StyleP_Display, Edr_StyleV_Inline),
                                   keyword(Edr_StyleP_Float, Edr_StyleV_Left)}));
  }

  // Contexts of the whole tree in document order, parents first.
  std::map<std::string, Edr_Style_Context *> walk() {
    std::map<std::string, Edr_Style_Context *> out;
    // Turns the map round from handle to name, so that groups found by walking the tree can be
    // filed under their test names. This relies on the walk yielding the same handles that group()
    // stored.
    std::map<Edr_Obj, std::string> names;
    for (auto &kv : objects) names[kv.second] = kv.first;
    std::function<void(Edr_Obj, Edr_Style_Context *)> visit = [&](Edr_Obj g, Edr_Style_Context *parent) {
      Edr_Style_Context *c = nullptr;
      EXPECT_EQ(Edr_Style_Context_create(doc, &c, parent, g), 0);
      out[names[g]] = c;
      // Text objects are skipped because creating a context for anything but a group is an error.
      for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
        if (Edr_getObjectType(k) == Edr_ObjectType_Group) visit(k, c);
    };
    visit(objects["root"], nullptr);
    return out;
  }

  // Runs in name order, so "div" goes before its child "p1". That works because a child context
  // keeps its parent alive. The map still holds the old pointers afterwards and must not be used
  // again.
  static void release(std::map<std::string, Edr_Style_Context *> &contexts) {
    for (auto &kv : contexts) Edr_Style_Context_destroy(kv.second);
  }
};

// Codes 1 to 8 carry a value and are printed with it, as in "_Length 65536". Other codes are
// keywords and print their name only, so a bold weight reads as "700".
std::string describe(const Edr_Style_Context *ctx, int32_t id) {
  uint16_t code = 0;
  Edr_Style_Word w[2];
  Edr_Style_getProperty(ctx, id, &code, w);
  char buf[64];
  if (code == Edr_StyleV__Color)
    snprintf(buf, sizeof buf, "colour %d", Edr_Style_getStandardColor((const Edr_Style_Color *)w[0].bytes));
  else if (code >= 1 && code <= 8)
    snprintf(buf, sizeof buf, "%s %d", Edr_Style_valueString(code), w[0].i);
  else
    snprintf(buf, sizeof buf, "%s", Edr_Style_valueString(code));
  return buf;
}

TEST_F(Cascade, ComputedValuesFollowOriginsSpecificityRelationsAndPseudoClasses) {
  withDoc([&] {
    buildDocument();
    Edr_StyleSheets_lock(doc, nullptr);
    auto contexts = walk();
    struct Case {
      const char *object;
      int32_t id;
      const char *expected;
      const char *why;
    } cases[] = {
        {"p1", Edr_StyleP_Color, "colour 12", "an important Local colour beats a plain Author one"},
        {"s1", Edr_StyleP_Color, "colour 5", "an important User colour beats an important Author one"},
        {"div", Edr_StyleP_Color, "colour 6", "an important Author colour beats an important Local one"},
        {"s2", Edr_StyleP_Width, "_Length 196608", "the inline rule beats Author"},
        {"s2", Edr_StyleP_Height, "_Length 131072", "Author beats the attribute rule"},
        {"p2", Edr_StyleP_Orphans, "_Number 2", "equal specificity: the later rule"},
        {"p1", Edr_StyleP_Display, "Table", "Display Table is kept"},
        {"p2", Edr_StyleP_Widows, "_Number 2", "the walk stops at a drawing property"},
        {"s1", Edr_StyleP_TextIndent, "_Number 5", "descendant two levels down"},
        {"s2", Edr_StyleP_TextIndent, "_Number 5", "descendant one level down"},
        {"s2", Edr_StyleP_WordSpacing, "_Number 9", "child"},
        {"s1", Edr_StyleP_WordSpacing, "Normal", "not a grandchild"},
        {"p2", Edr_StyleP_Zindex, "_Number 3", "the next sibling"},
        {"p1", Edr_StyleP_Zindex, "Auto", "not the first sibling"},
        {"p1", Edr_StyleP_MarginTop, "_Length 65536", ":first-child"},
        {"p2", Edr_StyleP_MarginTop, "_Length 0", "not a first child"},
        {"visited", Edr_StyleP_Zindex, "_Number 16", ":visited"},
        {"link", Edr_StyleP_Zindex, "_Number 8", ":link"},
        {"link", Edr_StyleP_Orphans, "_Number 2", ":hover never matches"},
        {"p1", Edr_StyleP_FontWeight, "400", "Lighter under Bold"},
        {"div", Edr_StyleP_FontWeight, "700", "Bold"},
        {"s2", Edr_StyleP_Display, "Block", "blockified by a float"},
        {"s1", Edr_StyleP_BorderTopColor, "colour 5", "SameAsColor reads Color"},
    };
    for (const Case &c : cases) {
      // Looking up an unknown name in the map inserts a null, so a misspelt object stops here
      // instead of being passed on to describe().
      ASSERT_NE(contexts[c.object], nullptr) << c.object;
      EXPECT_EQ(describe(contexts[c.object], c.id), c.expected) << c.object << ": " << c.why;
    }
    EXPECT_TRUE(Edr_Style_Context_hasAfterPseudoElem(contexts["p1"]));
    EXPECT_FALSE(Edr_Style_Context_hasAfterPseudoElem(contexts["s1"]));
    EXPECT_TRUE(Edr_Style_isExplicitProperty(contexts["s2"], Edr_StyleP_Width));
    // Being explicit depends on where the winning value came from: the inline Width of s2 counts,
    // while the colour of p1 does not.
    EXPECT_FALSE(Edr_Style_isExplicitProperty(contexts["p1"], Edr_StyleP_Color)) << "it came from a Local sheet";

    // The :after context applies only the :after rules.
    Edr_Style_Context *after = nullptr;
    // The parent passed is the context of the div, and p1 is only the object whose :after rules
    // are matched.
    ASSERT_EQ(Edr_Style_Context_createAfterPseudo(doc, contexts["div"], objects["p1"], &after), 0);
    EXPECT_EQ(describe(after, Edr_StyleP_Zindex), "_Number 42");
    EXPECT_EQ(describe(after, Edr_StyleP_Orphans), "_Number 2");
    Edr_Style_Context_destroy(after);

    // A limited context computes only the limit's property.
    Edr_Style_Context *limited = nullptr;
    int32_t limit = Edr_StyleP_Color;
    ASSERT_EQ(Edr_Style_Context_createLimited(doc, &limit, &limited, contexts["div"], objects["p2"]), 0);
    EXPECT_EQ(describe(limited, Edr_StyleP_Color), "colour 12");
    EXPECT_EQ(describe(limited, Edr_StyleP_Orphans), "_Number 2");
    // With all properties computed p2 has Zindex 3 from the p + p rule. Auto shows that this rule
    // was left out when only Color was asked for.
    EXPECT_EQ(describe(limited, Edr_StyleP_Zindex), "Auto");
    Edr_Style_Context_destroy(limited);

    // Not a group.
    Edr_Obj text = nullptr;
    const uint16_t t[1] = {'x'};
    ASSERT_EQ(Edr_Primitive_text(doc, objects["p2"], Edr_InsertPosition_LastChild, &text, t, 1), 0);
    Edr_Style_Context *none = nullptr;
    // On failure the out pointer stays null, so there is no context to destroy.
    EXPECT_EQ(Edr_Style_Context_create(doc, &none, contexts["p2"], text), Edr_Style_Error_NotGroup);
    EXPECT_EQ(none, nullptr);
    // This handle never went into objects, so withDoc would not release it.
    Edr_Obj_releaseHandle(doc, text);

    release(contexts);
    Edr_StyleSheets_unlock(doc);
  });
}

TEST_F(Cascade, FontSizesWeightsAndRelativeLengthsResolveOnce) {
  withDoc([&] {
    Edr_Obj root = objects["root"];
    // Lengths are inches times 65536, so the default 12 points are 12 / 72 * 65536, rounded to
    // 10923. Larger gives 14 points (12743), Smaller 10 points (9102), 2 em 2 * 10923 = 21846, and
    // Thick 4 points (3641).
    struct Case {
      std::vector<Edr_Style_Property> parent, child;
      int32_t id;
      const char *expected;
      const char *why;
    } cases[] = {
        {{}, {keyword(Edr_StyleP_FontSize, Edr_StyleV_Larger)}, Edr_StyleP_FontSize, "_Length 12743", "Larger"},
        {{}, {keyword(Edr_StyleP_FontSize, Edr_StyleV_Smaller)}, Edr_StyleP_FontSize, "_Length 9102", "Smaller"},
        {{}, {relative(Edr_StyleP_FontSize, Edr_StyleV__LengthRelEm, 0x20000)}, Edr_StyleP_FontSize,
         "_Length 21846", "2 em of 12 points"},
        {{}, {relative(Edr_StyleP_Width, Edr_StyleV__LengthRelEm, 0x30000)}, Edr_StyleP_Width, "_Length 32769",
         "3 em against the inherited size"},
        {{}, {relative(Edr_StyleP_Orphans, Edr_StyleV__LengthRelEm, 0x30000)}, Edr_StyleP_Orphans, "_Number 2",
         "an em outside the em table falls back to the default"},
        {{keyword(Edr_StyleP_FontWeight, Edr_StyleV_W300)}, {keyword(Edr_StyleP_FontWeight, Edr_StyleV_Lighter)},
         Edr_StyleP_FontWeight, "200", "Lighter under 300"},
        {{keyword(Edr_StyleP_FontWeight, Edr_StyleV_W100)}, {keyword(Edr_StyleP_FontWeight, Edr_StyleV_Lighter)},
         Edr_StyleP_FontWeight, "100", "Lighter under 100"},
        {{}, {keyword(Edr_StyleP_Color, Edr_StyleV_SameAsColor)}, Edr_StyleP_Color, "colour 1",
         "SameAsColor on Color itself gives the default"},
        {{}, {keyword(Edr_StyleP_Display, Edr_StyleV_InlineTable), keyword(Edr_StyleP_Float, Edr_StyleV_Right),
              keyword(Edr_StyleP_Position, Edr_StyleV_Absolute)},
         Edr_StyleP_Display, "Table", "positioned InlineTable"},
        {{}, {keyword(Edr_StyleP_Display, Edr_StyleV_InlineTable), keyword(Edr_StyleP_Float, Edr_StyleV_Right),
              keyword(Edr_StyleP_Position, Edr_StyleV_Absolute)},
         Edr_StyleP_Float, "None", "a positioned float"},
        {{}, {keyword(Edr_StyleP_Float, Edr_StyleV_Left)}, Edr_StyleP_Display, "Inline",
         "a float alone keeps the default Display"},
        {{length(Edr_StyleP_Height, 0x20000)}, {relative(Edr_StyleP_Height, Edr_StyleV__Percent, 0x320000)},
         Edr_StyleP_Height, "_Length 65536", "half the parent's height"},
        {{}, {relative(Edr_StyleP_LineHeight, Edr_StyleV__Percent, 0xC80000)}, Edr_StyleP_LineHeight,
         "_Length 21846", "200 % line height"},
        {{}, {keyword(Edr_StyleP_BorderTopWidth, Edr_StyleV_Thick)}, Edr_StyleP_BorderTopWidth, "_Length 3641",
         "Thick"},
    };
    int n = 0;
    for (const Case &c : cases) {
      // The names differ per case because groups of earlier cases stay in the document and their
      // handles stay in objects until the end.
      std::string name = "c" + std::to_string(n++);
      Edr_Obj parent = group((name + "p").c_str(), root, (name + "p").c_str());
      Edr_Obj child = group(name.c_str(), parent, name.c_str());
      Edr_StyleRule *r = nullptr;
      Edr_StyleRule_create(&r);
      for (const Edr_Style_Property &p : c.parent) Edr_StyleRule_addProperty(r, &p);
      // Once attached, the rule belongs to the document's table, so r can be reused for the
      // child's rule. Both rules are in place before the sheets are locked and the contexts are
      // made.
      ownRule(parent, 2, r);
      Edr_StyleRule_create(&r);
      for (const Edr_Style_Property &p : c.child) Edr_StyleRule_addProperty(r, &p);
      ownRule(child, 2, r);
      Edr_StyleSheets_lock(doc, nullptr);
      Edr_Style_Context *pc = nullptr, *cc = nullptr;
      // The parent context gets no parent of its own although the group sits under the root, so
      // values the case does not set start from the defaults.
      ASSERT_EQ(Edr_Style_Context_create(doc, &pc, nullptr, parent), 0);
      ASSERT_EQ(Edr_Style_Context_create(doc, &cc, pc, child), 0);
      EXPECT_EQ(describe(cc, c.id), c.expected) << c.why;
      Edr_Style_Context_destroy(cc);
      Edr_Style_Context_destroy(pc);
      Edr_StyleSheets_unlock(doc);
    }
  });
}

TEST_F(Cascade, FontScaleSameAsColorAndCopyOnWriteMends) {
  withDoc([&] {
    Edr_Obj root = objects["root"];
    Edr_Obj parent = group("scaled", root, "scaled");
    Edr_Obj child = group("sized", parent, "sized");
    Edr_StyleRule *r = nullptr;
    Edr_StyleRule_create(&r);
    // 0x320000 is 50 with 16 fraction bits. The scale sits on the parent and the size of 0x20000
    // on the child, so the expected 65536 shows that the scale is inherited and applied to the
    // child's own size.
    Edr_Style_Property scale = relative(Edr_StyleP_KeldaFontScale, Edr_StyleV__Percent, 0x320000);
    Edr_StyleRule_addProperty(r, &scale);
    ownRule(parent, 2, r);
    Edr_StyleRule_create(&r);
    Edr_Style_Property size = length(Edr_StyleP_FontSize, 0x20000);
    Edr_StyleRule_addProperty(r, &size);
    ownRule(child, 2, r);
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *pc = nullptr, *cc = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &pc, nullptr, parent), 0);
    ASSERT_EQ(Edr_Style_Context_create(doc, &cc, pc, child), 0);
    EXPECT_EQ(describe(cc, Edr_StyleP_FontSize), "_Length 65536") << "scaled once by 50 %";
    // Applying properties one at a time recomputes every value: the scale
    // must not apply again.
    Edr_Style_Property orphans = number(Edr_StyleP_Orphans, 4);
    ASSERT_EQ(Edr_Style_applyProperty(cc, &orphans), 0);
    // The second call repeats the recomputation on a context that has already been recomputed
    // once. If the scale were applied again, the size would fall to 32768.
    ASSERT_EQ(Edr_Style_applyProperty(cc, &orphans), 0);
    EXPECT_EQ(describe(cc, Edr_StyleP_FontSize), "_Length 65536");
    EXPECT_EQ(describe(cc, Edr_StyleP_Orphans), "_Number 4");

    // SameAsColor on Color: the lookup stops after one redirection.
    Edr_Style_Property same = keyword(Edr_StyleP_Color, Edr_StyleV_SameAsColor);
    ASSERT_EQ(Edr_Style_applyProperty(cc, &same), 0);
    EXPECT_EQ(describe(cc, Edr_StyleP_Color), "colour 1");

    // Copy on write of a context outside the cache held twice.
    Edr_Style_Context *after = nullptr;
    ASSERT_EQ(Edr_Style_Context_createAfterPseudo(doc, pc, child, &after), 0);
    Edr_Style_Context_newRef(after);
    Edr_Style_Context *mine = after;
    // The call gives up the reference held through mine and stores the copy there. Each of the two
    // contexts then has one holder, which is why each is destroyed once further down.
    ASSERT_EQ(Edr_Style_Context_copyAndRelease(&mine), 0);
    EXPECT_NE(mine, after) << "two holders: a copy is made";
    Edr_Style_Property widows = number(Edr_StyleP_Widows, 9);
    ASSERT_EQ(Edr_Style_applyProperty(mine, &widows), 0);
    EXPECT_EQ(describe(mine, Edr_StyleP_Widows), "_Number 9");
    EXPECT_EQ(describe(after, Edr_StyleP_Widows), "_Number 2") << "the other holder's context is unchanged";
    EXPECT_EQ(describe(mine, Edr_StyleP_FontSize), "_Length 65536");
    // mine now has a single holder, so the same call returns the same pointer and adds no
    // reference. alone is just a second name for it and needs no destroy of its own.
    Edr_Style_Context *alone = mine;
    ASSERT_EQ(Edr_Style_Context_copyAndRelease(&alone), 0);
    EXPECT_EQ(alone, mine) << "a context held once is written in place";
    Edr_Style_Context_destroy(mine);
    Edr_Style_Context_destroy(after);

    // Orphaning keeps the inherited values.
    ASSERT_EQ(Edr_Style_Context_orphan(cc, nullptr), 0);
    EXPECT_EQ(Edr_Style_Context_getParent(cc), nullptr);
    // The size still reflects the parent's 50 % scale although the link to that parent is gone.
    EXPECT_EQ(describe(cc, Edr_StyleP_FontSize), "_Length 65536");

    Edr_Style_Context_destroy(cc);
    Edr_Style_Context_destroy(pc);
    Edr_StyleSheets_unlock(doc);
  });
}

// A context copied because it is shared still carries the descendant
// rules being matched: a span under the copy of a div's context matches
// "div span" as under the div's own context.
TEST_F(Cascade, ACopiedContextKeepsTheRulesItsChildrenMatch) {
  withDoc([&] {
    buildDocument();
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *rc = nullptr, *pc = nullptr, *shared = nullptr, *sc = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &rc, nullptr, objects["root"]), 0);
    ASSERT_EQ(Edr_Style_Context_create(doc, &pc, rc, objects["div"]), 0);
    Edr_Style_Context_newRef(pc);
    // shared keeps the original pointer, because copyAndRelease overwrites pc with the copy. Both
    // must be destroyed at the end.
    shared = pc;
    ASSERT_EQ(Edr_Style_Context_copyAndRelease(&pc), 0);
    EXPECT_NE(pc, shared) << "two holders: a copy is made";
    ASSERT_EQ(Edr_Style_Context_create(doc, &sc, pc, objects["s2"]), 0);
    // 5 comes only from the "div span" rule. The span can match it only if the copy carries over
    // the partly matched rules of the div.
    EXPECT_EQ(describe(sc, Edr_StyleP_TextIndent), "_Number 5");
    Edr_Style_Context_destroy(sc);
    Edr_Style_Context_destroy(pc);
    Edr_Style_Context_destroy(shared);
    Edr_Style_Context_destroy(rc);
    Edr_StyleSheets_unlock(doc);
  });
}

TEST_F(Cascade, ASecondWalkTakesEveryContextFromTheCacheAndFailuresLeakNothing) {
  withDoc([&] {
    buildDocument();
    Edr_StyleSheets_lock(doc, nullptr);
    auto first = walk();
    int32_t made = doc->styleData->cache->count;
    // One record per group: the root, the div, two paragraphs, two spans and two anchors make 8.
    EXPECT_EQ(made, (int32_t)first.size());
    release(first);
    auto second = walk();
    EXPECT_EQ(doc->styleData->cache->count, made) << "no new context record";
    // The records used here held other values during the first walk. Zindex 3 shows that no
    // leftover from a previous user is taken for the result.
    EXPECT_EQ(describe(second["p2"], Edr_StyleP_Zindex), "_Number 3") << "recycled contexts compute afresh";
    release(second);
    Edr_StyleSheets_unlock(doc);

    // The sorted rules go once a sheet changes.
    int changed = 0;
    Edr_StyleSheets_lock(doc, &changed);
    // The first lock was given null, so this is the first call in the test that asks about
    // changes, and it reports the rules added by buildDocument(). The sorted rules are then absent
    // until contexts are made again.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(doc->styleData->sortedRules, nullptr);
    Edr_StyleSheets_unlock(doc);

    // The function handed over below is a lambda without captures, so it reaches the document
    // through this static variable, which needs no capture.
    static Edr *target;
    target = doc;
    // Drops the records left by the two walks, so that the code under test has to allocate its
    // own.
    Edr_StyleData_destroyCache(doc->styleData);
    Pal_Mem_Test_Report report;
    EXPECT_EQ(Pal_Mem_Test_everyFailure(
                  [](void *) {
                    Edr *d = target;
                    int err = 0;
                    std::vector<Edr_Style_Context *> made;
                    std::function<void(Edr_Obj, Edr_Style_Context *)> visit = [&](Edr_Obj g, Edr_Style_Context *p) {
                      Edr_Style_Context *c = nullptr;
                      int e = Edr_Style_Context_create(d, &c, p, g);
                      if (e != 0) {
                        // Keeps the first error and goes on with the remaining siblings. The
                        // subtree of the failed group is skipped, because its children would have
                        // no parent context.
                        if (err == 0) err = e;
                        return;
                      }
                      made.push_back(c);
                      for (Edr_Obj k = Edr_getFirstObjectInGroup(g); k != nullptr; k = Edr_getNextObjectInGroup(k))
                        if (Edr_getObjectType(k) == Edr_ObjectType_Group) visit(k, c);
                    };
                    visit(Edr_getRootGroup(d), nullptr);
                    for (Edr_Style_Context *c : made) Edr_Style_Context_destroy(c);
                    // Everything built on demand is thrown away on success and on failure alike,
                    // so each run starts from the same state and makes the same allocations. The
                    // contexts go first, since their records belong to the cache.
                    Edr_StyleData_destroyCache(d->styleData);
                    Edr_Style_destroySortedRules(d->styleData);
                    Edr_Style_freeMatchBuffers(d->styleData);
                    return err;
                  },
                  nullptr, 0, &report),
              0)
        << "allocation " << report.failedAt << " fault " << report.fault;
  });
}

// A long run of contexts held at once (a long table's cells under their
// rows) and released: the cache keeps a few records for the next contexts
// and frees the rest, a context released hands its parent back at once,
// and contexts made afterwards come from the free records, computed afresh.
TEST_F(Cascade, TheCacheFollowsTheContextsInUse) {
  withDoc([&] {
    buildDocument();
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *rc = nullptr, *dc = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &rc, nullptr, objects["root"]), 0);
    ASSERT_EQ(Edr_Style_Context_create(doc, &dc, rc, objects["div"]), 0);
    // Each round makes a row and a cell, so 3000 rounds hold 6000 contexts at once, and the check
    // below expects 6002 with the root and the div. Contexts for the same group are not merged: p2
    // and s2 are used every time.
    const int Held = 3000;
    std::vector<Edr_Style_Context *> held;
    for (int i = 0; i < Held; i++) {
      Edr_Style_Context *row = nullptr, *cell = nullptr;
      ASSERT_EQ(Edr_Style_Context_create(doc, &row, dc, objects["p2"]), 0);
      ASSERT_EQ(Edr_Style_Context_create(doc, &cell, row, objects["s2"]), 0);
      Edr_Style_Context_destroy(row); // held through its child
      held.push_back(cell);
    }
    Edr_Style_ContextCache *cache = doc->styleData->cache;
    EXPECT_EQ(cache->count, 2 + 2 * Held);
    // Destroying a cell drops the last hold on its row, so both records become free here. Only the
    // root and div contexts stay in use, which is the 2 in the counts that follow.
    for (Edr_Style_Context *c : held) Edr_Style_Context_destroy(c);
    EXPECT_EQ(cache->freeCount, (int32_t)Edr_Style_ContextCache_KeptFree);
    EXPECT_EQ(cache->count, 2 + (int32_t)Edr_Style_ContextCache_KeptFree) << "the records beyond the kept ones freed";
    EXPECT_LE(cache->capacity, 4 * cache->count) << "the items shrink with the cache";
    // Made again, from the free records, with the rules in force.
    Edr_Style_Context *pc = nullptr, *sc = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &pc, dc, objects["p2"]), 0);
    ASSERT_EQ(Edr_Style_Context_create(doc, &sc, pc, objects["s2"]), 0);
    // An unchanged count means that both contexts came from the kept free records and nothing new
    // was allocated.
    EXPECT_EQ(cache->count, 2 + (int32_t)Edr_Style_ContextCache_KeptFree);
    EXPECT_EQ(describe(sc, Edr_StyleP_TextIndent), "_Number 5");
    EXPECT_EQ(describe(sc, Edr_StyleP_Width), "_Length 196608");
    Edr_Style_Context_destroy(sc);
    Edr_Style_Context_destroy(pc);
    Edr_Style_Context_destroy(dc);
    Edr_Style_Context_destroy(rc);
    Edr_StyleSheets_unlock(doc);
  });
}

TEST_F(Cascade, SelectorKeysConcatenateTheTypeAndSortedNames) {
  withDoc([&] {
    int32_t p = id("p"), x = id(".x"), y = id(".y");
    int32_t key = -1;
    // The names are given in the wrong order on purpose. .x was interned before .y and has the
    // smaller id, so the key must still come out as "p.x.y".
    int32_t names[2] = {y, x};
    EXPECT_EQ(Edr_Style_makeSelectorKey(doc, p, names, 2, 0, &key), 0);
    // With the add argument at 0 the function only looks the text up: an unknown key is no error
    // and is reported as 0. key started at -1, so the 0 was really written.
    EXPECT_EQ(key, 0) << "not interned yet";
    EXPECT_EQ(Edr_Style_makeSelectorKey(doc, p, names, 2, 1, &key), 0);
    int32_t expected = 0;
    Edr_Dict_findCharString(doc, "p.x.y", &expected);
    EXPECT_EQ(key, expected);
    EXPECT_EQ(Edr_Style_makeSelectorKey(doc, 0, &x, 1, 0, &key), 0);
    // With no type and a single name there is nothing to join, so the key is the id of that name
    // itself.
    EXPECT_EQ(key, x);
    int32_t many[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine names are more than a key can be built from, and the call fails even though adding is
    // allowed.
    EXPECT_EQ(Edr_Style_makeSelectorKey(doc, 0, many, 9, 1, &key), Error_BadArgument);
  });
}

} // namespace
