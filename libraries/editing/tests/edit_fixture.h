// Test support for editing: documents of paragraphs built through the
// model (block > span > text, each paragraph ending with a mark in a span of
// its own), editing hooks that let every object be edited, a dump of the
// paragraphs' text, and the undo history switched on.
#pragma once

#include <string>
#include <vector>

#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_sel_text.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/layout/tests/support/flow_doc.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/edr/style/edr_css_register.h"
#include "libraries/styles/css.h"
#include "libraries/styles/edr_style_rule.h"

namespace edit_test {

inline int editable(Edr *, Edr_Obj, int *ok, void *) {
  *ok = 1;
  return 0;
}

// Installs the rule as the group's inline style (what an importer's hook
// would store).
inline int setStyle(Edr *doc, void *group, void *rule, void *) {
  Edr_StyleRule **r = (Edr_StyleRule **)rule;
  int err = Edr_Obj_setGroupInlineStyleRule(doc, (Edr_Obj)group, *r);
  *r = nullptr;
  return err;
}

inline int defaultUnitWord(int *unit) {
  *unit = 1;
  return 0;
}

inline void installHooks(Edr *doc) {
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.isObjEditable = editable;
  hooks.setStyle = setStyle;
  hooks.selectionDefaultUnit = defaultUnitWord;
  Edr_setDocumentEditCallback(doc, &hooks);
}

inline std::u16string u16(const uint16_t *s) { return s == nullptr ? u"" : std::u16string((const char16_t *)s); }

inline std::string utf8(const std::u16string &s) {
  std::string out;
  for (char16_t c : s) {
    if (c == 0x2029)
      out += "~";
    else if (c < 0x80)
      out += (char)c;
    else
      out += "?";
  }
  return out;
}

// The text of obj's subtree, a paragraph mark shown as '~'.
inline std::string textOf(Edr_Obj obj) {
  std::string s;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Text) {
    const Edr_Text *t = Edr_getTextData(obj);
    std::u16string chars;
    for (int32_t i = 0; i < t->length; i++) chars += (char16_t)Edr_Text_at(t, i);
    return utf8(chars);
  }
  if (Edr_getObjectType(obj) != Edr_ObjectType_Group) return s;
  for (Edr_Obj c = Edr_getFirstObjectInGroup(obj); c != nullptr; c = c->next) s += textOf(c);
  return s;
}

// The section's paragraphs joined by '|'.
inline std::string dump(Edr *doc, Edr_Obj section) {
  Edr_readLockDocument(doc);
  std::string s;
  for (Edr_Obj p = Edr_getFirstObjectInGroup(section); p != nullptr; p = p->next) {
    if (!s.empty()) s += "|";
    s += textOf(p);
  }
  Edr_readUnlockDocument(doc);
  return s;
}

// A document of paragraphs: each text is split into runs at '/', every
// run its own span.
struct Paras {
  Edr *doc;
  FlowDoc b;
  Edr_Obj section;
  std::vector<Edr_Obj> blocks;
  std::vector<std::vector<Edr_Obj>> runs; // text objects per paragraph, the mark last

  Paras(Edr *doc, Edr_Obj root, std::initializer_list<const char *> texts) : doc(doc), b(doc, root) {
    installHooks(doc);
    section = b.section();
    for (const char *t : texts) add(t);
  }

  void add(const char *t) {
    Edr_Obj block = b.block(section);
    blocks.push_back(block);
    runs.emplace_back();
    std::string s = t;
    size_t start = 0;
    while (!s.empty()) {
      size_t slash = s.find('/', start);
      std::string run = s.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (!run.empty()) runs.back().push_back(b.text(b.span(block), run.c_str()));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    runs.back().push_back(b.text(b.span(block), "\xE2\x80\xA9"));
  }

  std::string text() { return dump(doc, section); }
};

// The current selection's text, "" without one.
inline std::string selected(Edr *doc) {
  uint16_t *t = nullptr;
  if (Edr_Sel_getAsText(doc, &t) != 0) return "<error>";
  std::string s = utf8(u16(t));
  Pal_Mem_free(t);
  return s;
}

inline int setText(Edr *doc, const char16_t *t) { return Edr_Sel_setText(doc, (const uint16_t *)t); }

// The current text selection: first, start, last, end.
struct Pos {
  Edr_Obj first;
  intptr_t start;
  Edr_Obj last;
  intptr_t end;
};

inline Pos current(Edr *doc) {
  Edr_Sel *sel = nullptr;
  Pos p = {nullptr, -1, nullptr, -1};
  if (Edr_Sel_get(doc, &sel) != 0 || sel == nullptr) return p;
  Edr_Sel_TextData *d = Edr_Sel_textData(sel);
  if (d != nullptr) p = Pos{d->first, d->start, d->last, d->end};
  Edr_Sel_destroy(doc, sel);
  return p;
}

inline int selectRange(Edr *doc, Edr_Obj first, int32_t start, Edr_Obj last, int32_t end) {
  Edr_Sel *sel = nullptr;
  int err = Edr_Sel_Internal_createRangeSelection(doc, first, start, last, end, &sel);
  if (err == 0) err = Edr_Sel_set(doc, sel);
  if (err != 0) Edr_Sel_destroy(doc, sel);
  return err;
}

} // namespace edit_test

// The flow fixture with the undo history on (set before any document is
// made) and the CSS functions registered.
class EditTest : public FlowTest {
protected:
  void SetUp() override {
    FlowTest::SetUp();
    run([this] {
      ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"EditTest");
      ASSERT_NE(ctx->properties, nullptr);
      Pal_Properties_setInt(ctx, ctx->properties, "EdrChangesetSupport", history ? 1 : 0, 0);
      ASSERT_EQ(Css_initialise(ctx), 0);
      // The edited flag's notices need an event queue (polled here).
      ASSERT_EQ(Event_initialiseWithOptions(ctx, &ctx->events, Event_Flag_Polled), 0);
    });
  }
  void TearDown() override {
    run([this] {
      Pal_Properties_finalise(ctx, ctx->properties);
      ctx->properties = nullptr;
      Css_finalise(ctx);
    });
    FlowTest::TearDown();
  }
  bool history = true;
};
