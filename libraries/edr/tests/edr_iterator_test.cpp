// The layout iterator over small trees styled by a sheet: which objects come
// out, whether neighbouring texts touch, and where a lineage lands.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_iterator.h"
#include "libraries/edr/tests/edr_fixture.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Builds a styled tree from a short string and walks it back into a string, so a test can compare
// the two. A test sets doc first, then calls styleSheet(), then build(), because group types are
// entries in the document's dictionary.
class Iterator : public EdrTest {
protected:
  // Borrowed from withDoc and valid only inside its callback.
  Edr *doc = nullptr;
  // Reverse of ids, for describe(). Both maps hold ids of one document's dictionary and must be
  // emptied when doc changes.
  std::map<int32_t, std::string> names;
  std::map<std::string, int32_t> ids;

  // Adds the name to the dictionary on first use and answers from ids afterwards, so a rule and
  // the groups built later under the same name share one id.
  int32_t type(const char *name) {
    if (ids.count(name) == 0) {
      int32_t id = 0;
      EXPECT_EQ(Edr_Dict_addCharString(doc, name, &id), 0);
      ids[name] = id;
      names[id] = name;
    }
    return ids[name];
  }

  // Makes a rule that matches groups of the named type and gives each listed property an
  // enumerated value. The finished rule is passed to the sheet by address and not used here again.
  void rule(Edr_StyleSheet *sheet, const char *name, std::initializer_list<std::pair<int32_t, uint16_t>> props) {
    Edr_StyleRule *r = nullptr;
    ASSERT_EQ(Edr_StyleRule_create(&r), 0);
    Edr_StyleRule_setTypeSelector(r, type(name));
    for (auto &p : props) {
      Edr_Style_Property prop;
      Edr_Style_clearProperty(&prop);
      Edr_Style_setPropertyType(&prop, p.first, p.second);
      Edr_StyleRule_addProperty(r, &prop);
    }
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &r), 0);
  }

  void styleSheet() {
    // Must come before the rules, since type() adds their names to this dictionary.
    ASSERT_EQ(Edr_setStringDictionary(doc, Ustrdict_create(nullptr)), 0);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &sheet), 0);
    rule(sheet, "blk", {{Edr_StyleP_Display, Edr_StyleV_Block}});
    rule(sheet, "none", {{Edr_StyleP_Display, Edr_StyleV_None}});
    // Display None alone would hide the group; together with an absolute position it must still
    // come out as an item.
    rule(sheet, "abs", {{Edr_StyleP_Display, Edr_StyleV_None}, {Edr_StyleP_Position, Edr_StyleV_Absolute}});
    rule(sheet, "flt", {{Edr_StyleP_Float, Edr_StyleV_Left}});
    rule(sheet, "brk", {{Edr_StyleP_KeldaBreak, Edr_StyleV_BreakLine}});
    rule(sheet, "pgbrk", {{Edr_StyleP_KeldaBreak, Edr_StyleV_BreakPage}});
    rule(sheet, "wrap", {{Edr_StyleP_KeldaTextWrapping, Edr_StyleV_Square}});
    // Has no rule, so such groups keep the default display and act as inline.
    type("inl");
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
  }

  // Builds children of parent from a small text: "(type ... )" is a group,
  // 'word' a text object (underscores stand for spaces), "#w" a style object
  // setting Width and "#c" one setting Color.
  const char *build(Edr_Obj parent, const char *s) {
    // Returns where reading stopped, which lets a nested call tell its caller where to go on. For
    // "(inl 'ab') 'c'" the inner call adds 'ab' to inl and returns just after the ")", and the
    // outer loop continues with 'c'.
    while (*s != 0) {
      while (*s == ' ') s++;
      if (*s == ')' || *s == 0) return *s == ')' ? s + 1 : s;
      Edr_Obj made = nullptr;
      if (*s == '(') {
        s++;
        std::string t;
        while (*s != ' ' && *s != ')') t += *s++;
        EXPECT_EQ(Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type(t.c_str()), &made), 0);
        s = build(made, s);
      } else if (*s == '#') {
        Edr_Style_Property p;
        Edr_Style_clearProperty(&p);
        if (s[1] == 'w') {
          Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, 0x10000);
        } else {
          // The first byte, 255, is what walk() looks for when it writes "r".
          const uint8_t red[4] = {255, 0, 0, 255};
          Edr_Style_setPropertyColor(&p, Edr_StyleP_Color, red);
        }
        EXPECT_EQ(Edr_Primitive_style(doc, parent, Edr_InsertPosition_LastChild, &made, &p), 0);
        s += 2;
      } else if (*s == '\'') {
        std::u16string text;
        // Two quotes in a row give a text of length 0, which the tree cases use.
        for (s++; *s != '\''; s++) text += (char16_t)(*s == '_' ? ' ' : *s);
        s++;
        EXPECT_EQ(Edr_Primitive_text(doc, parent, Edr_InsertPosition_LastChild, &made, (const uint16_t *)text.data(),
                                     (int)text.size()),
                  0);
      }
      // The parent keeps the new object in the tree; only the handle is given back.
      Edr_Obj_releaseHandle(doc, made);
    }
    return s;
  }

  // Turns an object back into the notation build() reads. "#pos" has no counterpart there: it
  // names a marker that the iterator itself hands out.
  static std::string describe(Edr_Obj o, const std::map<int32_t, std::string> &names) {
    switch (Edr_getObjectType(o)) {
    case Edr_ObjectType_Group: {
      auto n = names.find(Edr_getGroupData(o)->type);
      // Type 0, used for the sections, is not in the map and would read as "g".
      return n == names.end() ? "g" : n->second;
    }
    case Edr_ObjectType_Text: {
      std::string s;
      const Edr_Text *t = Edr_getTextData(o);
      for (int i = 0; i < t->length; i++) s += t->chars[i] == ' ' ? '_' : (char)t->chars[i];
      return s;
    }
    case Edr_ObjectType_Style:
      return Edr_getStyleData(o)->type == Edr_StyleP_Width      ? "#w"
             : Edr_getStyleData(o)->type == Edr_StyleP_Position ? "#pos"
                                                                 : "#?";
    default:
      return "?";
    }
  }

  // Items as text: separated items apart with ",", touching texts with "+".
  std::string walk(Edr_Obj section, std::string *colours = nullptr) {
    // The sheets stay locked while the context and the iterator exist, so both are destroyed
    // before the unlock.
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *base = nullptr;
    EXPECT_EQ(Edr_Style_Context_create(doc, &base, nullptr, section), 0);
    Edr_Iterator *it = nullptr;
    std::string out;
    EXPECT_EQ(Edr_Iterator_create(doc, section, base, &it), 0);
    int done = 0;
    // The guard ends a walk that never reports done, so a broken iterator fails the comparison
    // instead of hanging the test.
    for (int guard = 0; it != nullptr && !done && guard < 100; guard++) {
      Edr_IteratorItem item;
      int separated = 0;
      EXPECT_EQ(Edr_Iterator_next(it, &item, &separated, &done), 0);
      // A section without items gives a null object on the first call, so the result is an empty
      // string.
      if (item.object == nullptr) break;
      out += describe(item.object, names);
      if (colours != nullptr) {
        // Writes one letter per item, "r" for the red of "#c" and "k" otherwise, in step with the
        // items in out.
        uint16_t code = 0;
        Edr_Style_Word w[2];
        Edr_Style_getProperty(item.style, Edr_StyleP_Color, &code, w);
        *colours += w[0].bytes[0] == 255 ? "r" : "k";
      }
      // The separated flag describes the gap after this item, and is written only if the walk goes
      // on. With 'ab' followed by an empty text, ab is not the last step, so the result ends in a
      // comma: "ab,".
      if (!done) out += separated ? "," : "+";
    }
    Edr_Iterator_destroy(it);
    Edr_Style_Context_destroy(base);
    Edr_StyleSheets_unlock(doc);
    return out;
  }
};

TEST_F(Iterator, ItemsOfSmallTrees) {
  struct Case {
    const char *tree;
    const char *items;
    const char *why;
  } cases[] = {
      {"(inl 'ab' 'cd')", "ab+cd", "an inline group gives its texts, which touch"},
      {"'ab_' 'cd'", "ab_,cd", "a space ends the first text"},
      {"'ab' '_cd'", "ab,_cd", "a space starts the second"},
      {"'ab' ''", "ab,", "an empty text separates"},
      {"(blk 'x') 'y'", "blk,y", "a block group is one item"},
      {"(none 'x') 'y'", "y", "Display None hides the group and its content"},
      {"(abs 'x') 'y'", "abs,y", "positioned, it is an item even with Display None"},
      {"(flt 'x') 'y'", "flt,y", "floated"},
      {"(brk 'x') 'y'", "brk,x+y", "a line break group comes out before its content"},
      {"(pgbrk 'x') 'y'", "x+y", "a page break does not stop the walk"},
      {"#w 'x'", "#w,x", "a Width style object is an item"},
      {"#c 'x'", "x", "a colour style object is folded"},
      {"(inl) 'x'", "inl,x", "an empty group is an item"},
      {"", "", "nothing"},
      {"(wrap 'a' (inl 'b')) 'c'", "wrap,a,#pos,inl,b+c",
       "a group inside a wrapping box is announced by a Position marker first"},
  };
  // Each tree gets its own document, so the ids cached for the previous one are dropped before
  // styleSheet() registers the names again.
  for (const Case &c : cases) {
    withDoc([&](Edr *&d, Edr_Obj root) {
      doc = d;
      ids.clear();
      names.clear();
      styleSheet();
      Edr_Obj section = nullptr;
      ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
      build(section, c.tree);
      EXPECT_EQ(walk(section), c.items) << c.tree << ": " << c.why;
      Edr_Obj_releaseHandle(doc, section);
    });
  }
}

TEST_F(Iterator, FoldedStylesReachTheFollowingSiblingsOnly) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    doc = d;
    styleSheet();
    Edr_Obj section = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    // a and b come before the colour and give "kk", c and the block follow it inside inl and give
    // "rr", and e lies outside inl and gives "k". The text d does not appear, as a block is one
    // item.
    build(section, "'a' (inl 'b' #c 'c' (blk 'd')) 'e'");
    std::string colours;
    EXPECT_EQ(walk(section, &colours), "a+b+c,blk,e");
    EXPECT_EQ(colours, "kkrrk") << "the colour reaches c and the block after it, not e";
    Edr_Obj_releaseHandle(doc, section);
  });
}

// A restart's walk in a long section goes from the section's start to the
// block of the lineage at once, its style made on arrival; a walk already
// past that block does not go back to it but on to the section's end.
TEST_F(Iterator, ALineageFarDownALongSectionIsReachedFromItsStartOnly) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    doc = d;
    styleSheet();
    Edr_Obj section = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    std::string text = "'a' #c";
    for (int i = 0; i < 300; i++) text += " (blk 'x" + std::to_string(i) + "')";
    build(section, text.c_str());
    Edr_Obj target = Edr_getFirstObjectInGroup(section);
    // Children 0 and 1 are 'a' and the colour object, so block number n is child 2 + n and this
    // stops at the one holding x250.
    for (int i = 0; i < 2 + 250; i++) target = Edr_getNextObjectInGroup(target);
    Edr_Lineage *lineage = nullptr;
    // Taken from the text inside the target, so the walk has to stop at an ancestor of the
    // lineage's last object.
    ASSERT_EQ(Edr_Obj_findLineage(doc, Edr_getFirstObjectInGroup(target), &lineage), 0);
    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *base = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &base, nullptr, section), 0);
    // The object and display the walk hands out after itemsBefore items and
    // an advance to the lineage l, and whether it is done.
    auto landing = [&](const Edr_Lineage *l, int itemsBefore, uint16_t *display, int *done) {
      // A fresh iterator per call, so one landing does not affect the next; base is shared by all
      // of them.
      Edr_Iterator *it = nullptr;
      EXPECT_EQ(Edr_Iterator_create(doc, section, base, &it), 0);
      Edr_IteratorItem item = {};
      int separated = 0;
      for (int i = 0; i < itemsBefore; i++) EXPECT_EQ(Edr_Iterator_next(it, &item, &separated, done), 0);
      // The advance only moves the position; the object is handed out by the call to next after
      // it.
      EXPECT_EQ(Edr_Iterator_advanceToObjectLineage(it, l), 0);
      EXPECT_EQ(Edr_Iterator_next(it, &item, &separated, done), 0);
      *display = 0;
      // A walk that has run out may leave no style, and display then stays 0.
      if (item.style != nullptr) Edr_Style_getProperty(item.style, Edr_StyleP_Display, display, nullptr);
      Edr_Obj found = item.object;
      Edr_Iterator_destroy(it);
      return found;
    };
    // 'a', then the first block: the target is after both.
    for (int itemsBefore : {0, 1, 2}) {
      uint16_t display = 0;
      int done = 0;
      EXPECT_EQ(landing(lineage, itemsBefore, &display, &done), target) << itemsBefore;
      EXPECT_EQ(display, Edr_StyleV_Block) << "its style is made on arrival";
    }
    // Past the target, far down the section or near its start: the walk
    // runs out.
    Edr_Obj early = Edr_getFirstObjectInGroup(section);
    // Child 5, the block holding x3. This lineage ends at the block itself, not at a text inside
    // it.
    for (int i = 0; i < 2 + 3; i++) early = Edr_getNextObjectInGroup(early);
    Edr_Lineage *earlyLineage = nullptr;
    // Lineages are looked up with the sheets unlocked throughout this test, so the lock is given
    // up for this call and taken again before walking.
    Edr_StyleSheets_unlock(doc);
    ASSERT_EQ(Edr_Obj_findLineage(doc, early, &earlyLineage), 0);
    Edr_StyleSheets_lock(doc, nullptr);
    // The colour object is not an item, so 262 items are 'a' and the blocks x0 to x260, past x250,
    // and 12 items are 'a' and x0 to x10, past x3.
    for (auto [l, itemsBefore] : {std::pair{lineage, 2 + 260}, {earlyLineage, 2 + 10}}) {
      uint16_t display = 0;
      int done = 0;
      EXPECT_EQ(landing(l, itemsBefore, &display, &done), nullptr) << itemsBefore;
      EXPECT_EQ(done, 1);
    }
    Edr_Style_Context_destroy(base);
    Edr_StyleSheets_unlock(doc);
    // The caller owns a found lineage and frees it as one piece of memory.
    Pal_Mem_free(lineage);
    Pal_Mem_free(earlyLineage);
    Edr_Obj_releaseHandle(doc, section);
  });
}

TEST_F(Iterator, LineagesAndAncestorBlocks) {
  withDoc([&](Edr *&d, Edr_Obj root) {
    doc = d;
    styleSheet();
    Edr_Obj section = nullptr;
    ASSERT_EQ(Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, &section), 0);
    build(section, "'a' (blk 'b') (blk (inl 'c'))");
    // The third child of the section, the block around inl; c is the text two levels below it.
    Edr_Obj second = Edr_getNextObjectInGroup(Edr_getNextObjectInGroup(Edr_getFirstObjectInGroup(section)));
    Edr_Obj c = Edr_getFirstObjectInGroup(Edr_getFirstObjectInGroup(second));

    Edr_Lineage *lineage = nullptr;
    ASSERT_EQ(Edr_Obj_findLineage(doc, c, &lineage), 0);
    // Root, section, second, inl and c make five, outermost first, with a null entry after the
    // last. The block is second, because inl, though nearer to c, is inline.
    EXPECT_EQ(lineage->count, 5);
    EXPECT_EQ(lineage->objects[0], root);
    EXPECT_EQ(lineage->objects[4], c);
    EXPECT_EQ(lineage->objects[5], nullptr);
    EXPECT_EQ(lineage->block, second);
    EXPECT_TRUE(Edr_Obj_objectInLineage(lineage, section));
    EXPECT_FALSE(Edr_Obj_objectInLineage(lineage, Edr_getFirstObjectInGroup(section)));

    Edr_StyleSheets_lock(doc, nullptr);
    Edr_Style_Context *base = nullptr;
    ASSERT_EQ(Edr_Style_Context_create(doc, &base, nullptr, section), 0);
    Edr_Iterator *it = nullptr;
    ASSERT_EQ(Edr_Iterator_create(doc, section, base, &it), 0);
    // Root and section lie above the walk, so the first object of the lineage it can meet is
    // second.
    ASSERT_EQ(Edr_Iterator_advanceToObjectLineage(it, lineage), 0);
    Edr_IteratorItem item;
    int separated = 0, done = 0;
    ASSERT_EQ(Edr_Iterator_next(it, &item, &separated, &done), 0);
    EXPECT_EQ(item.object, second) << "the lineage's first object on the walk";
    ASSERT_NE(item.style, nullptr);
    uint16_t display = 0;
    Edr_Style_getProperty(item.style, Edr_StyleP_Display, &display, nullptr);
    EXPECT_EQ(display, Edr_StyleV_Block) << "its style was made on arrival";
    // The block is the section's last child, so nothing follows it.
    EXPECT_EQ(done, 1);
    Edr_Iterator_destroy(it);
    Edr_Style_Context_destroy(base);
    Edr_StyleSheets_unlock(doc);
    Pal_Mem_free(lineage);

    ASSERT_EQ(Edr_Obj_findLineage(doc, root, &lineage), 0);
    EXPECT_EQ(lineage->count, 1);
    EXPECT_EQ(lineage->objects[0], root);
    EXPECT_EQ(lineage->objects[1], nullptr);
    Pal_Mem_free(lineage);
    EXPECT_EQ(Edr_Obj_findLineage(doc, nullptr, &lineage), Error_BadArgument);

    Edr_Obj block = nullptr;
    ASSERT_EQ(Edr_Obj_findAncestorBlock(doc, c, &block), 0);
    EXPECT_EQ(block, second);
    // The block comes back with a claimed handle, which has to be released like any other.
    Edr_Obj_releaseHandle(doc, block);
    // Neither section nor root is styled as a block, so the search from 'a' finds none and also
    // clears the pointer left from the call before.
    EXPECT_EQ(Edr_Obj_findAncestorBlock(doc, Edr_getFirstObjectInGroup(section), &block), Error_NotFound);
    EXPECT_EQ(block, nullptr);
    Edr_Obj_releaseHandle(doc, section);
  });
}

} // namespace
