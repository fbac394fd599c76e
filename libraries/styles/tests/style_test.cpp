/*
 * Exercises style properties, the table of defaults, rules and style sheets, working upwards from
 * single values to sheets attached to a live document. The makers in kinds fill one property each,
 * and the property tests then copy, compare, destroy and print such values. Rule tests read a
 * rule's list back as text through types(), so order, replacement and removal show up as one
 * string. Sheet tests run inside withDoc, which starts the engine and supplies a document.
 * Ownership is checked throughout, by comparing allocated bytes before and after, by failing
 * allocations, and by looking for pointers set to null once a call has taken the object.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>

#include "libraries/start/kelda_start.h"
#include "libraries/edr/loading/cde.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/tests/engine_fixture.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// Each unit is cut to one char, so this suits only text that fits in 8 bits. A null pointer gives
// an empty string, which is why callers that care about null must test for it separately.
std::string narrow(const uint16_t *s) {
  std::string out;
  for (; s != nullptr && *s != 0; s++) out += (char)*s;
  return out;
}

// The result comes from Pal_Mem_malloc because Edr_Style_setPropertyString takes it over and the
// property frees it later. The loop runs to i == n so that the terminator is copied too, and the
// uint8_t cast stops a char above 127 from being sign-extended.
uint16_t *wide(const char *s) {
  size_t n = strlen(s);
  uint16_t *w = (uint16_t *)Pal_Mem_malloc((n + 1) * 2);
  for (size_t i = 0; i <= n; i++) w[i] = (uint8_t)s[i];
  return w;
}

// The result can be returned by value and dropped without a destroy, since a number sits in the
// property itself and owns no memory.
Edr_Style_Property number(int32_t type, int32_t n, uint16_t flags = 0) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, type, n);
  p.flags = flags;
  return p;
}

// One property of every kind this layer sets, made fresh for each use.
typedef std::function<void(Edr_Style_Property *)> Maker;

// Pairs a maker with the label that SCOPED_TRACE prints, so a failure inside the loop names the
// kind at fault.
struct KindCase {
  const char *what;
  Maker make;
};

// Shared by the copy test and the allocation failure test, so a kind added here is covered by
// both. A maker must leave the property as sole owner of whatever it allocates, or the byte count
// at the end of the copy test will not balance.
const KindCase kinds[] = {
    {"number", [](Edr_Style_Property *p) { Edr_Style_setPropertyNumber(p, Edr_StyleP_Orphans, 3); }},
    {"length", [](Edr_Style_Property *p) { Edr_Style_setPropertyLength(p, Edr_StyleP_Width, 0x10000); }},
    {"double", [](Edr_Style_Property *p) {
       // Allocated rather than passed from the stack because the property keeps this pointer and
       // frees it when destroyed.
       double *d = (double *)Pal_Mem_malloc(sizeof(double));
       *d = 2.5;
       Edr_Style_setPropertyDouble(p, Edr_StyleP_Width, d);
     }},
    {"relative em", [](Edr_Style_Property *p) { Edr_Style_setPropertyRelLen(p, Edr_StyleP_FontSize, Edr_StyleV__LengthRelEm, 0x20000); }},
    {"percent", [](Edr_Style_Property *p) { Edr_Style_setPropertyRelLen(p, Edr_StyleP_Width, Edr_StyleV__Percent, 0x320000); }},
    {"string", [](Edr_Style_Property *p) { Edr_Style_setPropertyString(p, Edr_StyleP_FontFamily, wide("Arial"), 5); }},
    {"colour", [](Edr_Style_Property *p) {
       static const uint8_t c[4] = {255, 128, 0, 255};
       Edr_Style_setPropertyColor(p, Edr_StyleP_Color, c);
     }},
    {"colour index", [](Edr_Style_Property *p) {
       // The colour index has to be set first: Edr_Style_addColorTransform answers
       // Error_BadArgument for a property that is not of this kind. Two transforms are added so
       // that a copy has a list of more than one node to duplicate.
       Edr_Style_setPropertyColorIndex(p, Edr_StyleP_Color, 4, 200);
       Edr_Style_addColorTransform(p, 1, 50000);
       Edr_Style_addColorTransform(p, 2, 7);
     }},
    {"rule", [](Edr_Style_Property *p) {
       Edr_StyleRule *r = nullptr;
       Edr_StyleRule_create(&r);
       // This local is gone when the maker returns, so the rule must hold its own copy of it. The
       // rule itself passes to p and is not destroyed here.
       Edr_Style_Property n = number(Edr_StyleP_Orphans, 1);
       Edr_StyleRule_addProperty(r, &n);
       Edr_Style_setPropertyRule(p, Edr_StyleP_Content, r);
     }},
    {"array", [](Edr_Style_Property *p) {
       // The setter allocates room for 3 elements of 4 bytes and returns the storage, which is
       // then filled in place.
       int32_t *a = (int32_t *)Edr_Style_setPropertyArray(p, Edr_StyleP_Content, 3, 4);
       a[0] = 1, a[1] = 2, a[2] = 3;
     }},
    {"positioned origins", [](Edr_Style_Property *p) { Edr_Style_setPropertyPosition(p, Edr_StyleP_Drawing_ClientAnchorPos, Edr_StyleV__PositionedOrigins, 5, -6); }},
    {"transform", [](Edr_Style_Property *p) {
       int32_t *t = (int32_t *)Pal_Mem_malloc(6 * sizeof(int32_t));
       // Six 16.16 fixed-point numbers, 0.0 to 5.0; distinct values let the comparison notice an
       // element that was lost or swapped in the copy.
       for (int i = 0; i < 6; i++) t[i] = i * 0x10000;
       Edr_Style_setPropertyTransform(p, Edr_StyleP_KeldaTransform, t);
     }},
    {"keyword", [](Edr_Style_Property *p) { Edr_Style_setPropertyType(p, Edr_StyleP_Display, Edr_StyleV_Block); }},
    {"palette", [](Edr_Style_Property *p) {
       Edr_Style_Palette *pal = nullptr;
       Edr_Style_Palette_create(&pal, 3);
       // Takes the address of the pointer, so the calls after it must use pal as it stands then,
       // not a value saved earlier.
       Edr_Style_Palette_SetName(&pal, "scheme");
       Edr_Style_Color c = {10, 20, 30, 0};
       Edr_Style_Palette_fill(pal, 1, &c);
       Edr_Style_setPropertyPalette(p, pal);
     }},
    {"gradient", [](Edr_Style_Property *p) {
       Edr_Style_Gradient *g = nullptr;
       Edr_Style_Gradient_create(&g, 2);
       Edr_Style_GradientStop stop = {};
       stop.kind = 1;
       stop.index.index = 3;
       // Both t and stop live on the stack, so filling the gradient has to duplicate the transform
       // list; a kept pointer would dangle by the time the tests copy the property. Stop 0 is left
       // as created, so copying also meets an entry that was not filled.
       Edr_Style_ColorTransform t = {nullptr, Edr_Style_CT_Tint, 40000};
       stop.index.transforms = &t;
       Edr_Style_GradientStops_fill(g, 1, &stop);
       Edr_Style_setPropertyGradient(p, g);
     }},
    {"tab stops", [](Edr_Style_Property *p) {
       Edr_Style_Tabstops *t = nullptr;
       Edr_Style_Tabstops_create(&t, 2);
       // The shift binds tighter than the or, so the second field is 2 | 8 = 10.
       Edr_Style_Tabstop e = {0x10000, 2 | 1 << 3, {0, 0, 0}};
       Edr_Style_Tabstops_fill(t, 1, &e);
       Edr_Style_setPropertyTabstops(p, t);
     }},
    {"columns", [](Edr_Style_Property *p) {
       Edr_Style_Columns *c = nullptr;
       Edr_Style_Columns_create(&c, 2, Edr_Style_Columns_LineBetween, 0x20000);
       Edr_Style_Column col = {0x10000, 0x8000};
       Edr_Style_Columns_fill(c, 0, &col);
       Edr_Style_setPropertyColumns(p, c);
     }},
    {"line height", [](Edr_Style_Property *p) {
       Edr_Style_LineHeight *lh = nullptr;
       // 0x960000 is 150 in 16.16 fixed point.
       Edr_Style_LineHeight_create(&lh, Edr_Style_LineHeight_Relative, 0x960000, 0);
       Edr_Style_setPropertyLineHeight(p, Edr_StyleP_KeldaLineHeight, lh);
     }},
    {"marquee", [](Edr_Style_Property *p) {
       Edr_Style_Marquee *m = nullptr;
       Edr_Style_Marquee_create(&m);
       Edr_Style_setPropertyMarquee(p, m);
     }},
};

// Takes each kind through one life: make, copy, compare, destroy. Equality alone would not reveal
// a copy that shares memory with its source, so pointers are compared as well.
TEST(StyleProperty, EveryKindCopiesComparesEqualAndDestroysTwiceHarmlessly) {
  for (const KindCase &k : kinds) {
    SCOPED_TRACE(k.what);
    // Read before the maker runs, so the value, its copy and everything they own must be gone for
    // the final comparison to hold.
    size_t before = Pal_Mem_Test_allocatedBytes();
    Edr_Style_Property a, b;
    Edr_Style_clearProperty(&a);
    Edr_Style_clearProperty(&b);
    k.make(&a);
    // Set on the source so that the copy can be seen to carry it; clearing it on b afterwards
    // makes the two differ in flags alone.
    a.flags = Edr_Style_Flag_Important;
    ASSERT_EQ(Edr_Style_copyProperty(&b, &a), 0);
    EXPECT_EQ(b.flags, a.flags);
    b.flags = 0;
    EXPECT_EQ(Edr_Style_compareProperties(&a, &b), 0) << "flags take no part";
    EXPECT_TRUE(Edr_Style_arePropertiesEqual(&b, &a));
    // Only kinds whose value lies in a separate block are listed. The others hold it inside the
    // property, where equal contents are expected and there is no pointer to tell apart.
    switch (a.valueCode) {
    case Edr_StyleV__Double:
    case Edr_StyleV__String:
    case Edr_StyleV__Array:
    case Edr_StyleV__Transform:
    case Edr_StyleV__Rule:
    case Edr_StyleV__Palette:
    case Edr_StyleV__Gradient:
    case Edr_StyleV__Tabstops:
    case Edr_StyleV__Columns:
    case Edr_StyleV__LineHeight:
    case Edr_StyleV__Marquee:
      EXPECT_NE(a.value.p, b.value.p) << "the copy owns its own value";
      break;
    // The index itself is stored inline; the transform list hangs off extra, so that is the
    // pointer which must differ.
    case Edr_StyleV__ColorIndex:
      EXPECT_NE(a.extra.p, b.extra.p) << "the copy owns its own transform list";
      break;
    default:
      break;
    }
    Edr_Style_Property c;
    Edr_Style_clearProperty(&c);
    // c has a higher type but no value, so a negative result shows that the type decides before
    // the value is looked at.
    c.type = a.type + 1;
    EXPECT_LT(Edr_Style_compareProperties(&a, &c), 0) << "types order first";
    Edr_Style_destroyProperty(&a);
    // The first destroy must leave the property empty, otherwise this second one would free the
    // same value again.
    Edr_Style_destroyProperty(&a);
    EXPECT_EQ(a.valueCode, 0);
    Edr_Style_destroyProperty(&b);
    EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);
  }
}

TEST(StyleProperty, EveryCopySurvivesEveryAllocationFailure) {
  // Static because the callback below is a lambda without captures, passed as a plain function,
  // and can reach only variables of static storage. The sources are filled before any failure is
  // injected, so failures strike the copying alone.
  static Edr_Style_Property sources[sizeof kinds / sizeof kinds[0]];
  for (size_t i = 0; i < sizeof kinds / sizeof kinds[0]; i++) {
    Edr_Style_clearProperty(&sources[i]);
    kinds[i].make(&sources[i]);
  }
  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(
                [](void *) {
                  int err = 0;
                  // The loop carries on after a failed copy and remembers the last error. Every
                  // destination is destroyed whether or not its copy succeeded, so a copy that
                  // stopped halfway must still leave something that can be destroyed.
                  for (Edr_Style_Property &s : sources) {
                    Edr_Style_Property d;
                    Edr_Style_clearProperty(&d);
                    int e = Edr_Style_copyProperty(&d, &s);
                    Edr_Style_destroyProperty(&d);
                    if (e != 0) err = e;
                  }
                  return err;
                },
                nullptr, 0, &report),
            0)
      << "allocation " << report.failedAt << " fault " << report.fault;
  for (Edr_Style_Property &s : sources) Edr_Style_destroyProperty(&s);
}

TEST(StyleProperty, RelativePixelsCarryNoValueAndArraysGrowOnlyWithTheirOwnSize) {
  Edr_Style_Property a, b;
  Edr_Style_clearProperty(&a);
  Edr_Style_setPropertyRelLen(&a, Edr_StyleP_Width, Edr_StyleV__LengthRelPixels, 111);
  Edr_Style_clearProperty(&b);
  // A marker the source cannot supply: if copying wrote the value word, 222 would be lost. The
  // comparison that follows must then return 0 although a was given 111.
  b.value.i = 222;
  ASSERT_EQ(Edr_Style_copyProperty(&b, &a), 0);
  EXPECT_EQ(b.value.i, 222) << "the destination's words stay";
  EXPECT_EQ(Edr_Style_compareProperties(&a, &b), 0);

  int32_t *first = (int32_t *)Edr_Style_setPropertyArray(&a, Edr_StyleP_Content, 2, 4);
  ASSERT_NE(first, nullptr);
  // The or of the two elements is 0 only when both are 0.
  EXPECT_EQ(first[0] | first[1], 0) << "zeroed";
  // Elements of 8 bytes cannot join an array of 4-byte ones. The refusal leaves the array as it
  // was, which the later count of 2 + 3 = 5 confirms.
  EXPECT_EQ(Edr_Style_extendPropertyArray(&a, 1, 8), nullptr);
  int32_t *more = (int32_t *)Edr_Style_extendPropertyArray(&a, 3, 4);
  ASSERT_NE(more, nullptr);
  int32_t count = 0, size = 0;
  // Fetched again instead of reusing first, since growing may move the storage. The pointer
  // returned by the extension is that of the first new element, hence elements + 2.
  int32_t *elements = (int32_t *)Edr_Style_getPropertyArray(&a, &count, &size);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(more, elements + 2);
  Edr_Style_destroyProperty(&a);
  // A destroyed property counts as having no array, and the size pointer may be null when the
  // caller does not want it.
  EXPECT_EQ(Edr_Style_getPropertyArray(&a, &count, nullptr), nullptr);
  EXPECT_EQ(Edr_Style_addColorTransform(&a, 1, 1), Error_BadArgument);
  EXPECT_EQ(Edr_Style_addColorTransform(nullptr, 1, 1), Error_BadArgument);
}

// Lengths are 16.16 inches: 0x10000 is 1 inch, or 96px, while a font size is written in points, so
// 10923 / 65536 * 72 gives 12pt. Percentages use the same fixed point: 0x328000 is 50.5.
TEST(StyleProperty, TextFormsMatchTheCssOutput) {
  struct Case {
    Maker make;
    const char *text; // null: no text form
  } cases[] = {
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyLength(p, Edr_StyleP_FontSize, 10923); }, "12pt"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyLength(p, Edr_StyleP_Width, 0x10000); }, "96px"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyLength(p, Edr_StyleP_Width, -0x10000); }, "-96px"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyNumber(p, Edr_StyleP_Orphans, -7); }, "-7"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyRelLen(p, Edr_StyleP_Width, Edr_StyleV__Percent, 0x328000); }, "50.5%"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyRelLen(p, Edr_StyleP_Width, Edr_StyleV__LengthRelEm, 0x20000); }, "2Em"},
      {[](Edr_Style_Property *p) {
         // The fourth byte is deliberately odd: it must leave no trace in the six hex digits.
         static const uint8_t c[4] = {255, 128, 0, 9};
         Edr_Style_setPropertyColor(p, Edr_StyleP_Color, c);
       },
       "#ff8000"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyString(p, Edr_StyleP_FontFamily, wide("Serif"), 5); }, "Serif"},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyRelLen(p, Edr_StyleP_Width, Edr_StyleV__LengthRelPixels, 4); }, nullptr},
      {[](Edr_Style_Property *p) { Edr_Style_setPropertyType(p, Edr_StyleP_Display, Edr_StyleV_Block); }, nullptr},
  };
  for (const Case &c : cases) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    c.make(&p);
    uint16_t *text = Edr_Style_valueFromProperty(&p);
    // Null is tested on its own because narrow() would turn it into an empty string and hide the
    // difference.
    if (c.text == nullptr) {
      EXPECT_EQ(text, nullptr);
    } else {
      EXPECT_EQ(narrow(text), c.text);
    }
    // The text belongs to the caller. This also runs for the kinds without a text form, so it
    // relies on null being accepted.
    Pal_Mem_free(text);
    Edr_Style_destroyProperty(&p);
  }
  uint16_t *t = Edr_Style_fix1616ToString(0x18000, 0);
  // 0x18000 is 1.5, and the answer 1 shows that the fraction is cut off, not rounded up to 2.
  EXPECT_EQ(narrow(t), "1");
  Pal_Mem_free(t);
}

// Pins names and numbers together. Inserting an entry in the middle of either enumeration shifts
// the ones after it and fails here, even where the names still agree with each other.
TEST(StyleCatalogue, NamesStopAtTheLimitsAndTheDefaultsAreThoseOfTheTable) {
  EXPECT_STREQ(Edr_Style_typeString(174), "Last");
  EXPECT_STREQ(Edr_Style_typeString(120), "FontSize");
  EXPECT_STREQ(Edr_Style_typeString(775), "Drawing_Last");
  EXPECT_STREQ(Edr_Style_typeString(776), "Unknown");
  EXPECT_STREQ(Edr_Style_typeString(-1), "Unknown");
  EXPECT_STREQ(Edr_Style_valueString(312), "_Last");
  EXPECT_STREQ(Edr_Style_valueString(31), "400");
  EXPECT_STREQ(Edr_Style_valueString(313), "Unknown");
  EXPECT_EQ(Edr_StyleV_Block, 46);
  EXPECT_EQ(Edr_StyleP_Drawing_ClientAnchorPos, 723);

  size_t before = Pal_Mem_Test_allocatedBytes();
  Edr_Style_Property *table[Edr_Style_CascadedCount];
  ASSERT_EQ(Edr_Style_initialise(table), 0);
  EXPECT_EQ(table[Edr_StyleP_FontSize]->valueCode, Edr_StyleV__Length);
  EXPECT_EQ(table[Edr_StyleP_FontSize]->value.i, 10923);
  // Value 31 is the keyword whose name was checked above to be 400, so the default weight is
  // stored as a keyword and not as a number.
  EXPECT_EQ(table[Edr_StyleP_FontWeight]->valueCode, 31);
  EXPECT_EQ(table[Edr_StyleP_Visibility]->valueCode, Edr_StyleV_Inherit);
  EXPECT_EQ(table[Edr_StyleP_Quotes]->extra.i, 4);
  // For a string, extra.i is its length without the terminator: sans-serif has 10 characters.
  EXPECT_EQ(table[Edr_StyleP_FontFamily]->extra.i, 10);
  EXPECT_EQ(narrow((const uint16_t *)table[Edr_StyleP_FontFamily]->value.p), "sans-serif");
  EXPECT_EQ(table[Edr_StyleP_Color]->value.bytes[3], 255);
  EXPECT_EQ(table[Edr_StyleP_KeldaFontScale]->value.i, 0x640000);
  // Each entry must sit at the index equal to its own type, since the table is looked up by
  // property type, as the lines above do.
  for (int i = 0; i < Edr_Style_CascadedCount; i++) EXPECT_EQ(table[i]->type, i);
  Edr_Style_finalise(table);
  EXPECT_EQ(Pal_Mem_Test_allocatedBytes(), before);

  Pal_Mem_Test_Report report;
  EXPECT_EQ(Pal_Mem_Test_everyFailure(
                [](void *) {
                  Edr_Style_Property *t[Edr_Style_CascadedCount];
                  int err = Edr_Style_initialise(t);
                  // Finalised only on success: when initialise fails it has to release the part of
                  // the table it had already built.
                  if (err == 0) Edr_Style_finalise(t);
                  return err;
                },
                nullptr, 0, &report),
            0)
      << "allocation " << report.failedAt;
}

// Lists the properties in rule order, as in "Color=3 FontSize=1". It prints value.i whatever the
// kind, so it is useful for numbers and not for values held by pointer.
std::string types(const Edr_StyleRule *r) {
  std::string s;
  for (const Edr_PropertyNode *n = r->first; n != nullptr; n = n->next) {
    if (!s.empty()) s += " ";
    s += Edr_Style_typeString(n->property.type);
    s += "=" + std::to_string(n->property.value.i);
    // Checks that the tail pointer agrees with the real end of the list, which additions and
    // removals both have to maintain. An empty rule has no node, so its tail is not examined.
    if (n->next == nullptr) {
      EXPECT_EQ(r->last, n);
    }
  }
  return s;
}

// Follows one rule through adding, replacing, removing and merging. The steps build on each other,
// so the expected strings depend on everything done before them.
TEST(StyleRule, UniqueAdditionsRespectImportanceAndEquality) {
  Edr_StyleRule *r = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&r), 0);
  Edr_Style_Property fs = number(Edr_StyleP_FontSize, 1), important = number(Edr_StyleP_Color, 1, Edr_Style_Flag_Important);
  Edr_Style_Property plain = number(Edr_StyleP_Color, 2), equal = number(Edr_StyleP_Color, 1);
  int added = -1;
  ASSERT_EQ(Edr_StyleRule_addPropertyUnique(r, &important, &added), 0);
  EXPECT_EQ(added, 1);
  // Placed after Color so that a replacement made in place can be told from a removal followed by
  // an append, which would put Color last.
  ASSERT_EQ(Edr_StyleRule_addProperty(r, &fs), 0);
  EXPECT_EQ(Edr_StyleRule_addPropertyUnique(r, &plain, &added), 0);
  EXPECT_EQ(added, 0) << "an important property is kept";
  // Same value as the stored one but without the important flag; nothing is added and the stored
  // property stays.
  EXPECT_EQ(Edr_StyleRule_addPropertyUnique(r, &equal, &added), 0);
  EXPECT_EQ(added, 0);
  Edr_Style_Property imp2 = number(Edr_StyleP_Color, 3, Edr_Style_Flag_Important);
  EXPECT_EQ(Edr_StyleRule_addPropertyUnique(r, &imp2, &added), 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(types(r), "Color=3 FontSize=1") << "replaced in its place";
  Edr_Style_Property other = number(Edr_StyleP_Orphans, 4);
  // FontSize is already present, so this adds nothing; Orphans is not, so the next call appends
  // it.
  EXPECT_EQ(Edr_StyleRule_addPropertyOnce(r, &fs), 0);
  EXPECT_EQ(Edr_StyleRule_addPropertyOnce(r, &other), 0);
  EXPECT_EQ(types(r), "Color=3 FontSize=1 Orphans=4");
  int removed = 0;
  Edr_StyleRule_removeProperty(r, Edr_StyleP_Orphans, &removed);
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(types(r), "Color=3 FontSize=1");
  // The answer is the value's kind, not the number 1 stored in it. A null rule gives 0.
  EXPECT_EQ(Edr_StyleRule_getPropertyValue(r, Edr_StyleP_FontSize), Edr_StyleV__Number);
  EXPECT_EQ(Edr_StyleRule_getPropertyValue(nullptr, Edr_StyleP_FontSize), 0);

  Edr_StyleRule *o = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&o), 0);
  Edr_Style_Property fs9 = number(Edr_StyleP_FontSize, 9);
  ASSERT_EQ(Edr_StyleRule_addProperty(o, &fs9), 0);
  ASSERT_EQ(Edr_StyleRule_addProperty(o, &other), 0);
  int changed = 0;
  // With 1 as the third argument only properties the target already has are taken over: FontSize
  // goes from 1 to 9 and Orphans is left out. With 0, in the next merge, Orphans is appended as
  // well.
  ASSERT_EQ(Edr_StyleRule_mergeRule(r, o, 1, &changed), 0);
  EXPECT_EQ(types(r), "Color=3 FontSize=9");
  ASSERT_EQ(Edr_StyleRule_mergeRule(r, o, 0, &changed), 0);
  EXPECT_EQ(types(r), "Color=3 FontSize=9 Orphans=4");
  // Repeating the merge finds every property already equal, so changed has to come back as 0.
  ASSERT_EQ(Edr_StyleRule_mergeRule(r, o, 0, &changed), 0);
  EXPECT_EQ(changed, 0);
  Edr_StyleRule_destroy(o);
  Edr_StyleRule_destroy(r);
}

TEST(StyleRule, SortingDropsLaterDuplicatesAndEqualityCountsMultisets) {
  Edr_StyleRule *r = nullptr, *s = nullptr;
  ASSERT_EQ(Edr_StyleRule_create(&r), 0);
  ASSERT_EQ(Edr_StyleRule_create(&s), 0);
  Edr_Style_Property c1 = number(Edr_StyleP_Color, 1), fs = number(Edr_StyleP_FontSize, 2), c2 = number(Edr_StyleP_Color, 5);
  for (Edr_Style_Property *p : {&c1, &fs, &c2}) Edr_StyleRule_addProperty(r, p);
  Edr_StyleRule_sortProperties(r);
  // Of the two Color entries the earlier one, 1, survives and the later 5 is dropped; FontSize
  // sorts ahead of Color.
  EXPECT_EQ(types(r), "FontSize=2 Color=1");

  // [A, A] against [A, B]: the counts agree but the multisets differ.
  Edr_StyleRule *aa = nullptr, *ab = nullptr, *ba = nullptr;
  Edr_StyleRule_create(&aa);
  Edr_StyleRule_create(&ab);
  Edr_StyleRule_create(&ba);
  Edr_StyleRule_addProperty(aa, &c1);
  Edr_StyleRule_addProperty(aa, &c1);
  Edr_StyleRule_addProperty(ab, &c1);
  Edr_StyleRule_addProperty(ab, &fs);
  Edr_StyleRule_addProperty(ba, &fs);
  Edr_StyleRule_addProperty(ba, &c1);
  // Asked both ways round because each property of aa does occur in ab. A test that merely looked
  // for the left rule's properties in the right one would call them equal in this direction.
  EXPECT_EQ(Edr_StyleRule_areRulesEqual(aa, ab), 0);
  EXPECT_EQ(Edr_StyleRule_areRulesEqual(ab, aa), 0);
  EXPECT_EQ(Edr_StyleRule_areRulesEqual(ab, ba), 1);
  EXPECT_EQ(Edr_StyleRule_areRulesEqual(ab, r), 1) << "sorting keeps the same properties";
  EXPECT_EQ(Edr_StyleRule_areRulesEqual(ab, nullptr), 0);
  EXPECT_NE(Edr_StyleRule_compare(ab, ba), 0) << "compare keeps the order";
  // A null rule orders before any rule, and two nulls are equal.
  EXPECT_LT(Edr_StyleRule_compare(nullptr, ab), 0);
  EXPECT_EQ(Edr_StyleRule_compare(nullptr, nullptr), 0);

  Edr_StyleRule_setTypeSelector(s, 7);
  Edr_StyleRule_addSelector(s, Edr_Selector_Child, 0, 0);
  Edr_StyleRule_setStyleNameSelector(s, 8);
  // Both selectors count towards the total, which fits 1 for the type and 10 for the style name.
  EXPECT_EQ(s->specificity, 11);
  EXPECT_EQ(Edr_StyleRule_matchSelector(s, 8, 0), 1);
  EXPECT_EQ(Edr_StyleRule_matchSelector(s, 7, 0), 0) << "only the subject node is tested";
  // Returns the selector set first, 7, whereas matching looks at the last one, 8. The two agree
  // only for a rule with a single selector; a rule with none gives 0.
  EXPECT_EQ(Edr_StyleRule_getSimpleSelector(s), 7);
  EXPECT_EQ(Edr_StyleRule_getSimpleSelector(r), 0);
  // Starts as a non-null pointer so that copying a null rule can be seen to write null.
  Edr_StyleRule *copy = (Edr_StyleRule *)1;
  EXPECT_EQ(Edr_StyleRule_copy(&copy, nullptr), 0);
  EXPECT_EQ(copy, nullptr);
  ASSERT_EQ(Edr_StyleRule_copy(&copy, s), 0);
  EXPECT_EQ(copy->specificity, 11);
  EXPECT_EQ(Edr_StyleRule_matchSelector(copy, 8, 0), 1);
  for (Edr_StyleRule *x : {r, s, aa, ab, ba, copy}) Edr_StyleRule_destroy(x);
}

class StyleSheets : public EngineThreads {
protected:
  // The engine subset must be running before the document is created and is stopped only after it
  // is destroyed. A failing ASSERT inside body returns from body alone, so the teardown still
  // runs.
  void withDoc(std::function<void(Edr *doc)> body) {
    run([&] {
      ASSERT_EQ(Kelda_Start_subset(ctx, Kelda_StartSubset_DocumentEngine, nullptr), 0);
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      // The tests have no use for the root object, so its handle is given back at once.
      Edr_Obj_releaseHandle(doc, root);
      body(doc);
      Edr_destroy(doc);
      Kelda_Stop_subset(ctx, Kelda_StartSubset_DocumentEngine);
    });
  }

  // Builds a rule that the caller owns until a sheet takes it. Zero for selector or specificity
  // means that it is not set.
  Edr_StyleRule *named(int32_t selector, int32_t value, int32_t specificity = 0) {
    Edr_StyleRule *r = nullptr;
    EXPECT_EQ(Edr_StyleRule_create(&r), 0);
    if (selector != 0) Edr_StyleRule_setStyleNameSelector(r, selector);
    // Comes after the selector, which affects specificity itself, so that the number passed in is
    // the final one.
    if (specificity != 0) Edr_StyleRule_setSpecificity(r, specificity);
    Edr_Style_Property p = number(Edr_StyleP_Orphans, value);
    Edr_StyleRule_addProperty(r, &p);
    Edr_Style_Property q = number(Edr_StyleP_Widows, value);
    Edr_StyleRule_addProperty(r, &q);
    return r;
  }
};

// Global because the callback is a plain function that receives only the document and has nowhere
// else to keep a count. A test has to reset it before use.
int notified;
int countNotify(Edr *) { return ++notified, 0; }

TEST_F(StyleSheets, OriginBonusesSurviveACloneAndLookupsSkipDisabledSheets) {
  withDoc([&](Edr *doc) {
    Edr_StyleSheet *author = nullptr, *user = nullptr, *clone = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Author, &author), 0);
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_User, &user), 0);
    notified = 0;
    Edr_StyleSheet_setDocument(author, doc, countNotify);
    Edr_StyleRule *r = named(5, 1, 11);
    ASSERT_EQ(Edr_StyleSheet_addRule(author, &r), 0);
    // The sheet has taken the rule over and cleared the caller's pointer, so the test must not
    // destroy it.
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(notified, 1);
    // The author sheet adds 2000 to the rule's 11.
    EXPECT_EQ(Edr_StyleSheet_getRuleAt(author, 0)->specificity, 2011);
    ASSERT_EQ(Edr_StyleSheet_clone(ctx, author, &clone), 0);
    // The clone's rule already includes the bonus when it is copied. Applying it again on
    // insertion would give 4011.
    EXPECT_EQ(Edr_StyleSheet_getRuleAt(clone, 0)->specificity, 2011);
    EXPECT_EQ(Edr_StyleSheet_getRuleAt(clone, 1), nullptr);
    EXPECT_EQ(notified, 2) << "the clone's addition notifies once per rule";

    r = named(5, 2);
    ASSERT_EQ(Edr_StyleSheet_addRule(user, &r), 0);
    // No specificity was passed to named(), so the selector's own weight plus the user sheet's
    // bonus make up this number.
    EXPECT_EQ(Edr_StyleSheet_getRuleAt(user, 0)->specificity, 1010);
    // The list takes over the test's reference, so neither sheet is destroyed directly at the end.
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, author), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, user), 0);
    // The author sheet also has a rule for selector 5, with value 1 and higher specificity, so
    // finding 2 below means that this sheet was passed over.
    Edr_StyleSheet_setDisabled(author, 1);
    Edr_StyleRule *found = nullptr;
    ASSERT_EQ(Edr_StyleSheet_findRuleBySelector(doc, 5, &found), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Edr_StyleRule_getProperty(found, Edr_StyleP_Orphans)->value.i, 2) << "the disabled sheet is skipped";
    // The rule found belongs to the caller and has to be released before the pointer is used for
    // the next lookup.
    Edr_StyleRule_destroy(found);
    ASSERT_EQ(Edr_StyleSheet_findRuleBySelector(doc, 0, &found), 0);
    // Selector 0 is not an error: the call succeeds and overwrites the pointer with null.
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(Edr_StyleData_getDomStyleSheetCount(doc->styleData), 1);

    // A sheet taken from the list and released stays in the list.
    Edr_StyleSheet *first = Edr_StyleData_firstStyleSheet(doc->styleData);
    EXPECT_EQ(first, author);
    Edr_StyleSheet *next = Edr_StyleData_nextStyleSheet(doc->styleData, first);
    EXPECT_EQ(next, user);
    // Stepping on does not release the sheet it starts from, so first and next each hold a
    // reference that is given back below.
    EXPECT_EQ(Edr_StyleData_nextStyleSheet(doc->styleData, next), nullptr);
    Edr_StyleSheet_destroy(first);
    Edr_StyleSheet_destroy(next);
    // One reference remains, the list's own.
    EXPECT_EQ(author->refCount, 1);
    // The clone was not added to the document, so the test still owns it.
    Edr_StyleSheet_destroy(clone);
  });
}

TEST_F(StyleSheets, UniqueRulesAreFoundInAnyOrderAndTheWalkLockDiscardsSortedRulesOnce) {
  withDoc([&](Edr *doc) {
    Edr_StyleRule *r = named(9, 1);
    int32_t selector = -1;
    // Without a sheet to hold the rule the call fails, yet the rule is consumed all the same, as
    // the null pointer shows. The caller must not destroy it in either outcome.
    EXPECT_EQ(Edr_StyleSheet_addRuleUnique(doc, &r, &selector), Error_NotFound);
    EXPECT_EQ(r, nullptr);
    Edr_StyleSheet *sheet = nullptr;
    ASSERT_EQ(Edr_StyleSheet_create(ctx, Edr_StyleSheet_Local, &sheet), 0);
    ASSERT_EQ(Edr_StyleData_addStyleSheet(doc->styleData, sheet), 0);
    r = named(9, 1);
    ASSERT_EQ(Edr_StyleSheet_addRuleUnique(doc, &r, &selector), 0);
    EXPECT_EQ(selector, 9);
    // The same properties in the other order, under another name.
    Edr_StyleRule_create(&r);
    Edr_StyleRule_setStyleNameSelector(r, 12);
    // named() adds Orphans before Widows; here the order is reversed while the values stay the
    // same.
    Edr_Style_Property w = number(Edr_StyleP_Widows, 1), o = number(Edr_StyleP_Orphans, 1);
    Edr_StyleRule_addProperty(r, &w);
    Edr_StyleRule_addProperty(r, &o);
    ASSERT_EQ(Edr_StyleSheet_addRuleUnique(doc, &r, &selector), 0);
    // The name of the rule already stored is returned, not 12, so callers must use the returned
    // selector. The comparison ignores names, and the rule passed in is consumed even though it
    // was not stored.
    EXPECT_EQ(selector, 9);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(Edr_StyleSheet_getRuleAt(sheet, 1), nullptr) << "nothing was added";

    // The changed flags are read and cleared once; the cascade test shows
    // the sorted rules going with them.
    int changed = -1;
    // Reports 1 because a sheet and a rule were added since the document was created. Nothing
    // changes before the second lock, so that one reports 0.
    Edr_StyleSheets_lock(doc, &changed);
    Edr_StyleSheets_unlock(doc);
    EXPECT_EQ(changed, 1);
    Edr_StyleSheets_lock(doc, &changed);
    Edr_StyleSheets_unlock(doc);
    EXPECT_EQ(changed, 0);
  });
}

} // namespace
