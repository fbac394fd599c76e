// Style sheets parsed into a document's sheet: selectors, specificity, the
// at-rules, and the cascade of the parsed rules.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_css_sheet.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Widens byte by byte and does not decode UTF-8. The cast through unsigned char keeps a byte such
// as 0xE9 at U+00E9, where a signed char would be sign-extended to U+FFE9.
std::u16string wide(const std::string &s) {
  std::u16string out;
  for (char c : s) out += (char16_t)(unsigned char)c;
  return out;
}

class CssSheet : public EngineThreads {
protected:
  Edr *doc = nullptr;
  Edr_StyleSheet *sheet = nullptr;

  // A failing ASSERT inside body returns from body alone, so the root handle, the document and the
  // engine subset are still released afterwards. A failing ASSERT in the set-up lines leaves the
  // whole lambda at once. The dictionary is set before any parsing because name() turns the
  // selector ids back into text through it.
  void withDoc(std::function<void()> body) {
    run([&] {
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0);
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
      ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
      ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
      body();
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    });
  }

  // The two combinators are special selector values with no dictionary string, so they are tested
  // before the lookup. The looked-up string belongs to the caller and is freed here once copied.
  std::string name(int32_t id) {
    if (id == Edr_Selector_Child) return ">";
    if (id == Edr_Selector_AdjacentSibling) return "+";
    char *s = Ustrdict_getStringChar(doc->dictionary, id);
    std::string out = s != nullptr ? s : "?";
    Pal_Mem_free(s);
    return out;
  }

  // Every rule of the sheet as "selector nodes {specificity} colour-or-count".
  std::string rules() {
    std::string out;
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      if (!out.empty()) out += " | ";
      std::vector<std::string> nodes;
      // Nodes are listed in their stored order, which is the order of the source text, and a
      // pseudo-class is appended as its decimal value: a:HOVER prints as "a:32".
      for (Edr_Selector *s = r->selectors; s != nullptr; s = s->next)
        nodes.push_back(name(s->value) + (s->pseudo ? ":" + std::to_string(s->pseudo) : ""));
      for (size_t i = 0; i < nodes.size(); i++) out += (i ? " " : "") + nodes[i];
      // An Author rule is stored with 2000 added, so p.c is held as 2011 and printed as {11}: 1
      // for the type and 10 for the class.
      out += " {" + std::to_string(r->specificity - 2000) + "}"; // less the Author bonus
      int n = 0;
      for (Edr_PropertyNode *p = r->first; p != nullptr; p = p->next) n++;
      out += " " + std::to_string(n);
    }
    return out;
  }

  // Parses into the current sheet member, so a test can swap the sheet between calls. The length
  // counts 16-bit units and no terminator is passed. With no base, css_parse receives a null base
  // URL.
  int parse(const std::string &text, Css_ImportCallback cb = nullptr, void *data = nullptr,
            const char *base = nullptr) {
    std::u16string w = wide(text);
    Url *baseUrl = base ? Url_createFromUtf8(base) : nullptr;
    int err = css_parse(ctx, doc, baseUrl, (const uint16_t *)w.data(), (long)w.size(), sheet, cb, data);
    Url_destroy(baseUrl);
    return err;
  }
};

TEST_F(CssSheet, SelectorsAndAtRules) {
  // The expected text pins some limits. Ten classes still count in full, 1 + 10 * 10 = 101, though
  // the key stops after seven of them; twelve types count 12 though nine nodes are kept. A
  // selector that is not supported drops out alone, as a[href] does between h1 and .x, and a
  // ruleset left with no known property adds no rule.
  struct Case {
    const char *sheet;
    const char *rules;
  } cases[] = {
      {"p { color: red }", "p {1} 1"},
      {"h1, a[href], .x { color: red; margin-top: 1px }", "h1 {1} 2 | .x {10} 2"},
      {"div > p { color: red }", ""},
      {"div + p { color: red }", "div + p {2} 1"},
      {"p.b.a { color: red } p.a.b { color: blue }", "p.b.a {21} 1 | p.b.a {21} 1"},
      {"a:HOVER { color: red }", "a:32 {11} 1"},
      {"a:hovering { color: red } a:hover:link { color: red } p:lang(en) { color: red } i { color: red }",
       "i {1} 1"},
      {"#main { color: red } * { color: red } *.c { color: red }", "#main {100} 1 | * {0} 1 | .c {10} 1"},
      {"p.c[class] { color: red } p[class] { color: red }", "p.c {11} 1"},
      {"@media print { p { color: red } } @media all { i { color: red } } @media scr { b { color: red } }",
       "i {1} 1"},
      {"@media { u { color: red } }", "u {1} 1"},
      {"p { color: red } @import \"x.css\"; i { color: red }", "p {1} 1 | i {1} 1"},
      {"@charset \"utf-8\"; <!-- p { color: red } --> @page :first { margin: 1in } @font-face { x: y } i { color: red }",
       "p {1} 1 | i {1} 1"},
      {"@unknown foo { p { color: red } } i { color: red }", "i {1} 1"},
      {"p { color: red; } } ; i { color: red", "p {1} 1"},
      {"p { } i { foo: bar } b { color: red }", "b {1} 1"},
      {"p.a.b.c.d.e.f.g.h.i.j { color: red }", "p.b.a.c.d.e.f.g {101} 1"},
      {"a b c d e f g h i j k l { color: red }", "a b c d e f g h i {12} 1"},
      {") p { color: red } i { color: red }", "i {1} 1"},
  };
  withDoc([&] {
    // The document and its dictionary live through all the cases while the sheet is replaced for
    // each. Class names are sorted by dictionary id, so the order in which they were first met
    // carries over: .b is met before .a in the p.b.a case, and the later ten-class case relies on
    // that. Moving cases can change the expected keys.
    for (const Case &c : cases) {
      Edr_StyleSheet_destroy(sheet);
      ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
      // Malformed input is not an error: the parser returns 0 and skips what it cannot use, so
      // only the rule list shows the difference.
      EXPECT_EQ(0, parse(c.sheet)) << c.sheet;
      EXPECT_EQ(c.rules, rules()) << c.sheet;
    }
  });
}

TEST_F(CssSheet, ImportsGoToTheCallbackResolvedAndOnlyAtTheStart) {
  withDoc([&] {
    std::vector<std::string> urls;
    // Without captures the lambda converts to a plain function pointer, so the vector travels
    // through data. The callback owns the URL it is given and must destroy it; returning 0 lets
    // the parse go on.
    auto cb = [](Url *url, void *data, int32_t origin) {
      char *s = Url_toUtf8String(url, Url_All);
      ((std::vector<std::string> *)data)->push_back(std::string(s ? s : "?") + "@" + std::to_string(origin));
      Pal_Mem_free(s);
      Url_destroy(url);
      return 0;
    };
    const char *base = "http://example.com/css/main.css";
    // Three of the eight imports get through. Those dropped are the print one, the empty one, the
    // file URL under an http base, the sheet importing itself, and e.css, which comes after a
    // ruleset.
    EXPECT_EQ(0, parse("@import url(a.css); @import \"../b.css\" screen; @import c.css print; @import d.css; "
                       "@import ''; @import url(file:///etc/x.css); @import url(http://example.com/css/main.css); "
                       "p { color: red } @import e.css;",
                       cb, &urls, base));
    ASSERT_EQ(3u, urls.size());
    EXPECT_EQ("http://example.com/css/a.css@2", urls[0]);
    EXPECT_EQ("http://example.com/b.css@2", urls[1]);
    EXPECT_EQ("http://example.com/css/d.css@2", urls[2]);
    EXPECT_EQ("p {1} 1", rules());
    // Without a base nothing is imported.
    urls.clear();
    EXPECT_EQ(0, parse("@import a.css; p { color: red }", cb, &urls));
    EXPECT_TRUE(urls.empty());
    auto stop = [](Url *url, void *, int32_t) {
      Url_destroy(url);
      return 51;
    };
    // A nonzero result from the callback ends up as the result of css_parse itself, here 51.
    EXPECT_EQ(51, parse("@import a.css; p { color: red }", stop, nullptr, base));
  });
}

TEST_F(CssSheet, EveryPrefixOfASheetParses) {
  // Packs in the constructs that are awkward to cut short: escaped quotes, comments, nested
  // blocks, functions, and a string holding ";}" which must not close its declaration.
  const std::string text =
      "@charset \"x\"; @import url(\"a\\\"b\") screen; <!-- h1.a.b, p#i:hover, a[class] > b + c { "
      "font: italic 12pt/1.5 'A b', c; background: url(x) rgb(1%,2,3) left top !important; color = 0f0 } "
      "@media screen, print { p { margin: 1px 2px; clip: rect(1px 2px 3px 4px) } } @page :first { x: y } "
      "/* c */ i { content: \"\\41 ;}\" } -->";
  withDoc([&] {
    // The bounds take in both the empty prefix and the whole text. The last pass leaves the full
    // sheet in place, and the check after the loop reads it; margin sets four sides there and clip
    // accounts for the other four of the 8.
    for (size_t n = 0; n <= text.size(); n++) {
      Edr_StyleSheet_destroy(sheet);
      ASSERT_EQ(Edr_StyleSheet_create(ctx, 2, &sheet), 0);
      EXPECT_EQ(0, parse(text.substr(0, n))) << n;
    }
    // The first ruleset holds ">" and adds nothing.
    EXPECT_EQ("p {1} 8 | i {1} 1", rules());
  });
}

// One matching name in the list is enough, compared whole and without regard to case. A trailing
// comma or a stray brace makes the list fail. The empty list gives 0 here, although the parser
// keeps the rules of an @media block that has no list at all.
TEST_F(CssSheet, MediaLists) {
  struct Case {
    const char *text;
    int applies;
  } cases[] = {{"all", 1}, {"print, SCREEN", 1}, {"print", 0}, {"scr", 0}, {"", 0}, {"all,", 0}, {"all {", 0}};
  for (const Case &c : cases) {
    std::u16string w = wide(c.text);
    const uint16_t *b = (const uint16_t *)w.data();
    EXPECT_EQ(c.applies, css_checkMedia(b, b + w.size())) << c.text;
  }
}

TEST_F(CssSheet, ParsedRulesCascade) {
  withDoc([&] {
    // Uses EXPECT because ASSERT returns without a value and so cannot stand in a lambda that
    // returns one.
    auto id = [&](const char *s) {
      int32_t v = 0;
      EXPECT_EQ(0, Edr_Dict_addCharString(doc, s, &v));
      return v;
    };
    Edr_Obj root = doc->root;
    Edr_Obj div = nullptr, p1 = nullptr, p2 = nullptr, span = nullptr;
    ASSERT_EQ(0, Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, id("div"), &div));
    ASSERT_EQ(0, Edr_Primitive_group(doc, div, Edr_InsertPosition_LastChild, id("p"), &p1));
    ASSERT_EQ(0, Edr_Primitive_group(doc, div, Edr_InsertPosition_LastChild, id("p"), &p2));
    ASSERT_EQ(0, Edr_Primitive_group(doc, p1, Edr_InsertPosition_LastChild, id("span"), &span));
    // Class names carry their dot. They are passed in ascending id order with a closing 0, and the
    // count of 3 includes that 0.
    std::vector<int32_t> classes = {id(".y"), id(".x")};
    std::sort(classes.begin(), classes.end());
    const int32_t names[3] = {classes[0], classes[1], 0};
    ASSERT_EQ(0, Edr_Obj_setGroupStyles(doc, p1, names, 3));

    ASSERT_EQ(0, parse("p { color: blue; width: 1in } p.x.y { color: red } div span { margin-top: 2in } "
                       "p + p { width: 3in !important } p + p { width: 4in }"));
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *cr = nullptr, *cd = nullptr, *c1 = nullptr, *c2 = nullptr, *cs = nullptr;
    // Each context is made from its parent's context, so the order runs down the tree; the span
    // hangs under c1 because it lies inside p1.
    ASSERT_EQ(0, Edr_Style_Context_create(doc, &cr, nullptr, root));
    ASSERT_EQ(0, Edr_Style_Context_create(doc, &cd, cr, div));
    ASSERT_EQ(0, Edr_Style_Context_create(doc, &c1, cd, p1));
    ASSERT_EQ(0, Edr_Style_Context_create(doc, &cs, c1, span));
    ASSERT_EQ(0, Edr_Style_Context_create(doc, &c2, cd, p2));
    auto colour = [](Edr_Style_Context *c) {
      uint16_t code = 0;
      Edr_Style_Word w[2];
      Edr_Style_getProperty(c, Edr_StyleP_Color, &code, w);
      char buf[16];
      snprintf(buf, sizeof buf, "#%02x%02x%02x", w[0].bytes[0], w[0].bytes[1], w[0].bytes[2]);
      return std::string(buf);
    };
    // Lengths are in inches with 16 fraction bits, so 1in reads as 65536.
    auto length = [](Edr_Style_Context *c, int32_t prop) {
      uint16_t code = 0;
      Edr_Style_Word w[2];
      Edr_Style_getProperty(c, prop, &code, w);
      return w[0].i;
    };
    EXPECT_EQ("#ff0000", colour(c1));
    EXPECT_EQ("#0000ff", colour(c2));
    EXPECT_EQ(65536, length(c1, Edr_StyleP_Width));
    // Both p + p rules have the same specificity and 4in comes later, yet 3in wins because it is
    // important. The first p has no p before it and keeps the 1in of the plain rule.
    EXPECT_EQ(3 * 65536, length(c2, Edr_StyleP_Width));
    EXPECT_EQ(2 * 65536, length(cs, Edr_StyleP_MarginTop));
    for (Edr_Style_Context *c : {cs, c2, c1, cd, cr}) Edr_Style_Context_destroy(c);
    Edr_StyleSheets_unlock(doc);
    // The root is missing from this list because withDoc releases that handle itself.
    for (Edr_Obj o : {span, p2, p1, div}) Edr_Obj_releaseHandle(doc, o);
  });
}

} // namespace
