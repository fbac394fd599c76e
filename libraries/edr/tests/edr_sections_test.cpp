// Sections, master pages, fills, change detection and the purge of
// unattached objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "libraries/edr/tree/edr_sections.h"
#include <string.h>
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/edr/tests/edr_fixture.h"

namespace {

class Sections : public EdrTest {
protected:
  // Sections typed 1, 2, 3 ... each holding one text object.
  static void fill(Edr *doc, Edr_Obj root, int n) {
    const uint16_t x[] = {'x'};
    for (int i = 1; i <= n; i++) {
      Edr_Obj s = group(doc, root, i);
      Edr_Obj t = nullptr;
      ASSERT_EQ(Edr_Primitive_text(doc, s, 2, &t, x, 1), 0);
      Edr_Obj_releaseHandle(doc, t);
      Edr_Obj_releaseHandle(doc, s);
    }
  }
  static void clearChanged(Edr *doc) {
    for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next) Edr_detectChangedGroups(doc, s);
  }
  // "123" with a * after each section whose subtree is marked changed.
  static std::string marks(Edr *doc) {
    std::string out;
    for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next) {
      out += std::to_string(Edr_getGroupData(s)->type);
      bool changed = (s->flags & Edr_Flag_Changed) != 0;
      for (Edr_Obj c = Edr_getGroupData(s)->first; c != nullptr; c = c->next) changed |= (c->flags & Edr_Flag_Changed) != 0;
      if (changed) out += "*";
    }
    return out;
  }
  // A * for each section whose own changed flag is set, a - for the others.
  static std::string ownMarks(Edr *doc) {
    std::string own;
    for (Edr_Obj s = Edr_getGroupData(doc->root)->first; s != nullptr; s = s->next)
      own += (s->flags & Edr_Flag_Changed) != 0 ? '*' : '-';
    return own;
  }
};

TEST_F(Sections, AddDeleteAndMoveMarkTheSectionsAfter) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    fill(doc, root, 1);
    EXPECT_EQ(Edr_deleteSection(doc, 0), Edr_Error_LastSection);
    EXPECT_EQ(shape(root), "0(1(t))");
    fill(doc, root, 2); // 1 1 2
    EXPECT_EQ(Edr_addSection(doc, 3), 0); // the count: appended
    EXPECT_EQ(shape(root), "0(1(t) 1(t) 2(t) 0)");
    EXPECT_EQ(Edr_addSection(doc, 9), 0);
    EXPECT_EQ(Edr_deleteSection(doc, 9), Error_NotFound);
    EXPECT_EQ(Edr_deleteSection(doc, 4), 0);
    EXPECT_EQ(Edr_deleteSection(doc, 0), 0);
    EXPECT_EQ(shape(root), "0(1(t) 2(t) 0)");
    Edr_Obj_releaseHandle(doc, group(doc, root, 3)); // 1 2 0 3
    EXPECT_EQ(Edr_deleteSection(doc, 2), 0);          // 1 2 3
    purge(doc);
  });
  // Moving forwards and backwards.
  struct Case {
    int from, to;
    const char *order, *marked;
  } cases[] = {{0, 2, "0(2(t) 3(t) 1(t))", "2*3*1*"}, {2, 0, "0(3(t) 1(t) 2(t))", "3*1*2*"}, {0, 1, "0(2(t) 1(t) 3(t))", "2*1*3"}};
  for (const Case &c : cases) {
    withDoc([&](Edr *&doc, Edr_Obj root) {
      fill(doc, root, 3);
      clearChanged(doc);
      EXPECT_EQ(Edr_moveSection(doc, c.from, c.to), 0);
      EXPECT_EQ(shape(root), c.order) << c.from << "->" << c.to;
      EXPECT_EQ(marks(doc), c.marked) << c.from << "->" << c.to;
      EXPECT_EQ(Edr_moveSection(doc, 1, 1), 0);
      EXPECT_EQ(Edr_moveSection(doc, 0, 5), Error_BadArgument);
    });
  }
}

// The check looks inside only the sections an object's change noted: a
// bit left under a section nothing noted is not read (the check costs
// what changed, not the document), and each way a section's content
// changes notes it.
TEST_F(Sections, ChangeDetectionLooksOnlyInsideNotedSections) {
  const uint16_t y[] = {'y'};
  struct Case {
    const char *what;
    std::function<void(Edr *, Edr_Obj section)> change;
  } cases[] = {
      {"text replaced", [&](Edr *doc, Edr_Obj s) { ASSERT_EQ(Edr_Obj_setText(doc, Edr_getGroupData(s)->first, y, 1), 0); }},
      {"object appended after the last",
       [&](Edr *doc, Edr_Obj s) {
         Edr_Obj last = Edr_getGroupData(s)->first, t = nullptr;
         ASSERT_EQ(Edr_Object_claimReference(doc, last), 0);
         EXPECT_EQ(Edr_Primitive_text(doc, last, Edr_InsertPosition_After, &t, y, 1), 0);
         Edr_Obj_releaseHandle(doc, t);
         Edr_Obj_releaseHandle(doc, last);
       }},
      {"group inside a group",
       [&](Edr *doc, Edr_Obj s) { Edr_Obj_releaseHandle(doc, group(doc, s, 9)); }},
      {"object removed",
       [&](Edr *doc, Edr_Obj s) {
         ASSERT_EQ(Edr_writeLockDocument(doc), 0);
         Edr_Obj first = Edr_getGroupData(s)->first;
         Edr_moveToUnattached(doc, first, first);
         Edr_writeUnlockDocument(doc);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      fill(doc, root, 3);
      EXPECT_EQ(Edr_detectChangedSections(doc), 0);
      clearChanged(doc);
      // A bit set behind the check's back in section 1: never noted.
      Edr_Obj hidden = Edr_getGroupData(Edr_Object_getSectionGroup(doc, 0))->first;
      hidden->flags |= Edr_Flag_Changed;
      Edr_Obj third = Edr_getSectionGroup(doc, 2);
      ASSERT_NE(third, nullptr);
      c.change(doc, third);
      Edr_Obj_releaseHandle(doc, third);
      EXPECT_EQ(Edr_detectChangedSections(doc), 0);
      EXPECT_EQ(ownMarks(doc), "--*");
      EXPECT_NE(hidden->flags & Edr_Flag_Changed, 0u) << "section 1 was looked into";
      hidden->flags &= ~(uint32_t)Edr_Flag_Changed;
      purge(doc);
    });
  }
}

// A change notes the objects from it up to its section, the walk up ending
// at the first one already noted; a check clears the notes under each
// section it looks into, and an insertion as a section notes it. So every
// change deep in a nesting is found in the section that holds it: after a
// check, after the nesting moved, and after its section was set aside,
// changed there and put back.
TEST_F(Sections, EachChangeDeepInANestingIsFoundInTheSectionHoldingIt) {
  const uint16_t y[] = {'y'};
  struct Case {
    const char *what;
    // Acts on the document whose second section holds the nesting (top,
    // claimed) with the text bottom at its foot; the sections' own marks
    // expected after the next check, and after a change of bottom then.
    std::function<void(Edr *, Edr_Obj top, Edr_Obj bottom)> act;
    const char *first, *again;
  } cases[] = {
      {"changed where it was made",
       [&](Edr *doc, Edr_Obj, Edr_Obj bottom) { ASSERT_EQ(Edr_Obj_setText(doc, bottom, y, 1), 0); }, "-*-", "-*-"},
      {"changed, then moved into the third section",
       [&](Edr *doc, Edr_Obj top, Edr_Obj bottom) {
         ASSERT_EQ(Edr_Obj_setText(doc, bottom, y, 1), 0);
         Edr_Obj third = Edr_getSectionGroup(doc, 2);
         ASSERT_EQ(Edr_insertObject(doc, third, Edr_InsertPosition_LastChild, top, nullptr), 0);
         Edr_Obj_releaseHandle(doc, third);
       },
       "-**", "--*"},
      {"its section set aside, changed there and put back first",
       [&](Edr *doc, Edr_Obj top, Edr_Obj bottom) {
         Edr_Obj second = Edr_getSectionGroup(doc, 1);
         ASSERT_EQ(Edr_writeLockDocument(doc), 0);
         Edr_moveToUnattached(doc, second, second);
         Edr_writeUnlockDocument(doc);
         ASSERT_EQ(Edr_detectChangedSections(doc), 0);
         clearChanged(doc);
         ASSERT_EQ(Edr_Obj_setText(doc, bottom, y, 1), 0);
         Edr_Obj first = Edr_getSectionGroup(doc, 0);
         ASSERT_EQ(Edr_insertObject(doc, first, Edr_InsertPosition_Before, second, nullptr), 0);
         Edr_Obj_releaseHandle(doc, first);
         Edr_Obj_releaseHandle(doc, second);
         (void)top;
       },
       "***", "*--"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    withDoc([&](Edr *&doc, Edr_Obj root) {
      fill(doc, root, 3);
      Edr_Obj section = Edr_getSectionGroup(doc, 1), top = group(doc, section, 7), parent = top;
      Edr_Obj_releaseHandle(doc, section);
      ASSERT_EQ(Edr_Object_claimReference(doc, parent), 0);
      for (int i = 0; i < 30; i++) {
        Edr_Obj child = group(doc, parent, 8);
        Edr_Obj_releaseHandle(doc, parent);
        parent = child;
      }
      Edr_Obj bottom = nullptr;
      ASSERT_EQ(Edr_Primitive_text(doc, parent, 2, &bottom, y, 1), 0);
      Edr_Obj_releaseHandle(doc, parent);
      EXPECT_EQ(Edr_detectChangedSections(doc), 0);
      clearChanged(doc);
      c.act(doc, top, bottom);
      EXPECT_EQ(Edr_detectChangedSections(doc), 0);
      EXPECT_EQ(ownMarks(doc), c.first);
      clearChanged(doc);
      ASSERT_EQ(Edr_Obj_setText(doc, bottom, y, 1), 0);
      EXPECT_EQ(Edr_detectChangedSections(doc), 0);
      EXPECT_EQ(ownMarks(doc), c.again);
      Edr_Obj_releaseHandle(doc, bottom);
      Edr_Obj_releaseHandle(doc, top);
      purge(doc);
    });
  }
}

TEST_F(Sections, ChangeDetectionRedoesEverythingWhenNothingChanged) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    fill(doc, root, 3);
    clearChanged(doc);
    EXPECT_EQ(Edr_detectChangedSections(doc), 0);
    EXPECT_EQ(marks(doc), "1*2*3*");
    clearChanged(doc);
    Edr_Obj t = Edr_getGroupData(Edr_Object_getSectionGroup(doc, 1))->first;
    Edr_Object_markChanged(t);
    EXPECT_EQ(Edr_detectChangedSections(doc), 0);
    EXPECT_EQ(marks(doc), "12*3");
    EXPECT_EQ(t->flags & Edr_Flag_Changed, 0u); // consumed
    // A changed master page changes every section.
    clearChanged(doc);
    Edr_Obj header = nullptr;
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 4, 0, &header), 0);
    header->flags |= Edr_Flag_Changed;
    Edr_Obj_releaseHandle(doc, header);
    Edr_detectChangedSections(doc);
    EXPECT_EQ(marks(doc), "1*2*3*");
  });
}

int visit(Edr *, Edr_Obj group, int *, void *data) {
  ((std::vector<Edr_Obj> *)data)->push_back(group);
  return 0;
}

TEST_F(Sections, MasterPagesAndFillsAreMadeOnceAndNumbered) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    Edr_Obj header = nullptr, same = nullptr, footer = nullptr, other = nullptr;
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 7, &header), 0); // any other kind: header
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 0, &same), 0);
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 1, 1, &footer), 0);
    ASSERT_EQ(Edr_getMasterPageGroup(doc, 2, 1, &other), 0);
    EXPECT_EQ(header, same);
    EXPECT_NE(header, footer);
    std::vector<Edr_Obj> headers, footers;
    EXPECT_EQ(Edr_iterateMasterPages(doc, 0, visit, &headers), 0);
    EXPECT_EQ(Edr_iterateMasterPages(doc, 1, visit, &footers), 0);
    EXPECT_EQ(headers, std::vector<Edr_Obj>{header}); // page 2 has no header
    EXPECT_EQ(footers, (std::vector<Edr_Obj>{other, footer}));
    for (Edr_Obj g : {header, same, footer, other}) Edr_Obj_releaseHandle(doc, g);

    int32_t numbers[4] = {0, 0, 5, 0};
    Edr_Obj fills[4];
    for (int i = 0; i < 4; i++) ASSERT_EQ(Edr_getFillGroup(doc, &numbers[i], &fills[i]), 0);
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);
    EXPECT_EQ(numbers[2], 5);
    EXPECT_EQ(numbers[3], 6);
    int32_t again = 2;
    Edr_Obj second = nullptr;
    ASSERT_EQ(Edr_getFillGroup(doc, &again, &second), 0);
    EXPECT_EQ(second, fills[1]);
    Edr_Obj_releaseHandle(doc, second);
    for (Edr_Obj g : fills) Edr_Obj_releaseHandle(doc, g);
    // The records hold their groups: a purge leaves them.
    Edr_Obj list = nullptr;
    ASSERT_EQ(Edr_getPurgeableObjects(doc, &list), 0);
    EXPECT_EQ(list, nullptr);
  });
}

TEST_F(Sections, PurgeTakesUnheldObjectsAndLeavesAClaimedChild) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    Edr_Obj g = group(doc, root, 5);
    Edr_Obj kept = group(doc, g, 6);
    Edr_Obj_releaseHandle(doc, group(doc, g, 7));
    ASSERT_EQ(Edr_Obj_destroy(doc, g), 0); // g's claim goes with it
    Edr_Obj list = nullptr;
    ASSERT_EQ(Edr_getPurgeableObjects(doc, &list), 0);
    // g is taken; its children went to the unattached list, where 7 (held
    // by nobody) is taken too and 6 stays.
    ASSERT_NE(list, nullptr);
    std::string taken;
    for (Edr_Obj o = list; o != nullptr; o = o->next) {
      taken += shape(o) + " ";
      EXPECT_NE(o->flags & Edr_Flag_Finalised, 0u);
    }
    EXPECT_EQ(taken, "7 5 ");
    EXPECT_EQ(unattached(doc), "6");
    // A failed pass puts them back, no longer finalised.
    Edr_restorePurgeableObjects(doc, list);
    EXPECT_EQ(unattached(doc), "7 5 6");
    for (Edr_Obj o = doc->unattached; o != nullptr; o = o->next) EXPECT_EQ(o->flags & Edr_Flag_Finalised, 0u);
    ASSERT_EQ(Edr_getPurgeableObjects(doc, &list), 0);
    Edr_destroyObjectList(doc, list);
    EXPECT_EQ(unattached(doc), "6");
    Edr_Obj_releaseHandle(doc, kept);
    purge(doc);
  });
}

TEST_F(Sections, PlaceholdersAndOnDemandStates) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    fill(doc, root, 2);
    EXPECT_EQ(Edr_getOnDemandLoadingState(doc, 5), 4);
    Edr_setOnDemandLoadingState(doc, 1, 2);
    EXPECT_EQ(Edr_getOnDemandLoadingState(doc, 1), 2);
    EXPECT_EQ(Edr_setPlaceHolderState(doc, 0, 1), 0);
    EXPECT_EQ(Edr_getPlaceHolderState(doc, 0), 1);
    EXPECT_EQ(shape(root), "0(1 2(t))"); // its content waits in the unattached list
    EXPECT_EQ(unattached(doc), "t");
    EXPECT_EQ(Edr_setPlaceHolderState(doc, 0, 0), 0);
    EXPECT_EQ(Edr_getPlaceHolderState(doc, 0), 0);
    EXPECT_EQ(Edr_setPlaceHolderState(doc, 9, 1), 0);
    purge(doc);
  });
}


// A rule whose background image is text (a URL) or a keyword.
Edr_StyleRule *imageRule(const char *url, uint16_t keyword = 0) {
  Edr_StyleRule *rule = nullptr;
  EXPECT_EQ(Edr_StyleRule_create(&rule), 0);
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  if (url != nullptr)
    Edr_Style_setPropertyString(&p, Edr_StyleP_BackgroundImage, ustrdupchar(url), (int32_t)strlen(url));
  else
    Edr_Style_setPropertyType(&p, Edr_StyleP_BackgroundImage, keyword);
  EXPECT_EQ(Edr_StyleRule_addProperty(rule, &p), 0);
  Edr_Style_destroyProperty(&p);
  return rule;
}

int32_t fillNumber(Edr_StyleRule *rule) {
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_KeldaFillId);
  return p == nullptr ? -1 : p->value.i;
}

TEST_F(Sections, ImagesNamedByStyleRulesBecomeFills) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    // "Default" gets fill 0 and no fill.
    Edr_StyleRule *plain = imageRule(nullptr, Edr_StyleV_Default);
    EXPECT_EQ(Edr_addResourceImage(doc, nullptr, plain, Edr_StyleP_BackgroundImage), 0);
    EXPECT_EQ(fillNumber(plain), 0);
    EXPECT_EQ(doc->fills, nullptr);
    Edr_StyleRule_destroy(plain);

    // A sheet's URL resolves against the sheet: fill 1 holds a deferred
    // image that counts no activity.
    int32_t activities = doc->activityCount;
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, 0, &sheet), 0);
    Url *base = Url_createFromUtf8("file:///site/css/style.css");
    ASSERT_EQ(Edr_StyleSheet_setSourceUrl(sheet, base), 0);
    Edr_StyleRule *rule = imageRule("../img/back.png");
    Edr_StyleRule *added = rule;
    ASSERT_EQ(Edr_StyleSheet_addRule(sheet, &rule), 0);
    ASSERT_EQ(Edr_addStyleSheet(doc, sheet), 0);
    EXPECT_EQ(fillNumber(added), 1);
    ASSERT_NE(doc->fills, nullptr);
    Edr_Obj image = Edr_getGroupData(doc->fills->group)->first;
    ASSERT_NE(image, nullptr);
    char *text = Url_toUtf8String(Edr_getImageUrlData(image)->source, Url_All);
    EXPECT_STREQ(text, "file:///site/img/back.png");
    Pal_Mem_free(text);
    EXPECT_EQ(Edr_ImageUrl_getStatus(image), Edr_Image_None);
    EXPECT_EQ(doc->activityCount, activities);
    Edr_StyleSheet *first = nullptr;
    ASSERT_EQ(Edr_getStyleSheet(doc, nullptr, &first), 0);
    EXPECT_NE(first, nullptr);
    Edr_StyleSheet_destroy(first);

    // An inline rule of a document with a source registers its images too.
    Url *source = Url_createFromUtf8("file:///site/page.html");
    ASSERT_EQ(Edr_setSourceUrl(doc, source), 0);
    Edr_Obj g = group(doc, root, 0);
    ASSERT_EQ(Edr_Obj_setGroupInlineStyleRule(doc, g, imageRule("pic.png")), 0);
    ASSERT_NE(doc->fills, nullptr);
    EXPECT_EQ(doc->fills->number, 2);
    text = Url_toUtf8String(Edr_getImageUrlData(Edr_getGroupData(doc->fills->group)->first)->source, Url_All);
    EXPECT_STREQ(text, "file:///site/pic.png");
    Pal_Mem_free(text);
    Edr_Obj_releaseHandle(doc, g);
    Url_destroy(source);
    Url_destroy(base);
  });
}

TEST_F(Sections, DocumentElementAndLinks) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    EXPECT_EQ(Edr_getDocumentElement(doc), nullptr);
    Edr_Obj section = group(doc, root, 1);
    Edr_Obj a = group(doc, section, 2), b = group(doc, section, 3);
    Edr_Obj element = Edr_getDocumentElement(doc);
    EXPECT_EQ(element, b); // no child has children: the last group
    Edr_Obj_releaseHandle(doc, element);
    Edr_Obj_releaseHandle(doc, group(doc, a, 4));
    element = Edr_getDocumentElement(doc);
    EXPECT_EQ(element, a);
    Edr_Obj_releaseHandle(doc, element);
    Edr_Obj_releaseHandle(doc, a);
    int has = -1;
    EXPECT_EQ(Edr_hasLink(doc, &has), 0);
    EXPECT_EQ(has, 0);
    Url *link = Url_createFromUtf8("http://example.com/");
    ASSERT_EQ(Edr_Obj_setHyperlink(doc, b, link, 0), 0);
    Url_destroy(link);
    EXPECT_EQ(Edr_hasLink(doc, &has), 0);
    EXPECT_EQ(has, 1);
    Edr_Obj_releaseHandle(doc, b);
    Edr_Obj_releaseHandle(doc, section);
  });
}

} // namespace

namespace {

TEST_F(Sections, EmbeddedFontsGrowAndCloseTheGapWhenOneGoes) {
  withDoc([&](Edr *&doc, Edr_Obj) {
    // Stand-in handles: the engine's font set holds none of them, so
    // destroying them leaves the fonts alone.
    char handles[10];
    auto font = [&](int i) { return (struct Font_Embedded *)&handles[i]; };
    for (int i = 0; i < 10; i++) ASSERT_EQ(Edr_declareEmbeddedFont(doc, font(i)), 0);
    EXPECT_EQ(doc->embeddedFontCount, 10);
    EXPECT_EQ(doc->embeddedFontCapacity, 16);
    Edr_undeclareEmbeddedFont(doc, font(3));
    char other;
    Edr_undeclareEmbeddedFont(doc, (struct Font_Embedded *)&other); // not declared: nothing
    ASSERT_EQ(doc->embeddedFontCount, 9);
    int expected[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
    for (int i = 0; i < 9; i++) EXPECT_EQ(doc->embeddedFonts[i], font(expected[i])) << i;
  });
}

// Sections are found by place from the one found last: each answer stays
// the tree's own after sections come before, go, and are found backwards.
TEST_F(EdrTest, SectionsByPlaceStayRightAsSectionsComeAndGo) {
  withDoc([&](Edr *&doc, Edr_Obj root) {
    auto expectOrder = [&](const char *step) {
      std::vector<Edr_Obj> tree;
      for (Edr_Obj c = Edr_getGroupData(root)->first; c != nullptr; c = c->next) tree.push_back(c);
      // Forwards, backwards and forwards again, as readers go.
      for (int pass = 0; pass < 3; pass++)
        for (size_t k = 0; k < tree.size(); k++) {
          size_t i = pass == 1 ? tree.size() - 1 - k : k;
          EXPECT_EQ(Edr_Object_getSectionGroup(doc, (int)i), tree[i]) << step << " " << i;
          int n = -1;
          EXPECT_EQ(Edr_Obj_getSectionNumber(doc, tree[i], &n), 0);
          EXPECT_EQ(n, (int)i) << step;
        }
      EXPECT_EQ(Edr_Object_getSectionGroup(doc, (int)tree.size()), nullptr) << step;
    };
    for (int i = 0; i < 6; i++) Edr_Obj_releaseHandle(doc, group(doc, root, 10 + i));
    expectOrder("made");
    ASSERT_EQ(Edr_Object_getSectionGroup(doc, 4), Edr_getGroupData(root)->first->next->next->next->next);
    ASSERT_EQ(Edr_addSection(doc, 1), 0); // before the cursor
    expectOrder("added");
    ASSERT_NE(Edr_Object_getSectionGroup(doc, 5), nullptr);
    ASSERT_EQ(Edr_deleteSection(doc, 0), 0);
    expectOrder("deleted");
    ASSERT_NE(Edr_Object_getSectionGroup(doc, 5), nullptr);
    ASSERT_EQ(Edr_deleteSection(doc, 5), 0); // the cursor's own
    expectOrder("deleted the last found");
    // The next lookups from the last found, after a section appended (the
    // places before it stay) and after sections added and deleted in front.
    auto expectFrom = [&](int from, const char *step) {
      std::vector<Edr_Obj> tree;
      for (Edr_Obj c = Edr_getGroupData(root)->first; c != nullptr; c = c->next) tree.push_back(c);
      for (size_t i = (size_t)from; i < tree.size(); i++)
        EXPECT_EQ(Edr_Object_getSectionGroup(doc, (int)i), tree[i]) << step << " " << i;
      expectOrder(step);
    };
    for (int i = 0; i < 3; i++) {
      ASSERT_NE(Edr_Object_getSectionGroup(doc, 3), nullptr);
      Edr_Obj_releaseHandle(doc, group(doc, root, 20 + i));
      expectFrom(3, "appended");
    }
    ASSERT_NE(Edr_Object_getSectionGroup(doc, 3), nullptr);
    ASSERT_EQ(Edr_addSection(doc, 1), 0);
    expectFrom(3, "added before the last found");
    ASSERT_NE(Edr_Object_getSectionGroup(doc, 3), nullptr);
    ASSERT_EQ(Edr_deleteSection(doc, 2), 0);
    expectFrom(3, "deleted before the last found");
  });
}

} // namespace
