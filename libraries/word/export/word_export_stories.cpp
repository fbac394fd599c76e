// The header story (every header and footer of every section, one after
// another) and the two text-box stories of the .doc save, each walked with
// the text and the formatting callbacks of the main story.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/word/word_style.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/word/export/word_export_internal.h"
#include "libraries/word/export/word_export_save.h"

namespace {

// Gathers the header and footer keys of each section in document order, drops those that would
// only repeat what already applies, and walks the groups that are left. The header story and the
// text-box stories are each walked once for text and once for formatting. The text walk appends
// characters and records the story's length in the fib; the formatting walk turns those lengths
// into stream offsets, so the text walks must come first. The storyPart of the shared export
// objects names the story during a walk and goes back to the main one at the end.
enum { Group_ColumnSection = 4, Group_Section = 19, Kinds = 6 };

// Per section, in the order the header table keeps them: even header, odd
// header, even footer, odd footer, first header, first footer.
const int32_t KindProperty[Kinds] = {Edr_StyleP_KeldaHeaderEven, Edr_StyleP_KeldaHeaderOdd,
                                     Edr_StyleP_KeldaFooterEven, Edr_StyleP_KeldaFooterOdd,
                                     Edr_StyleP_KeldaHeaderFirst, Edr_StyleP_KeldaFooterFirst};
const int KindFooter[Kinds] = {0, 0, 1, 1, 0, 1};

struct Collect {
  int32_t *keys; // six a section
  int32_t sections;
  int facing;
};

} // namespace

int EdrParser_parseHeaderFooterPreCb(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)stop;
  (void)skip;
  Collect *c = (Collect *)data;
  int32_t type = -1;
  if (!Edr_Obj_isGroup(doc, obj) || Edr_Obj_getGroupType(doc, obj, &type) != 0) return 0;
  if (type != Group_ColumnSection && type != Group_Section) return 0;
  // Room for one more section: with two sections held, the array grows from 12 to 18 keys. If this
  // fails the old block stays in the collection, and parseHeaderFooter frees it.
  int32_t *grown = (int32_t *)Pal_Mem_realloc(c->keys, sizeof(int32_t) * Kinds * ((size_t)c->sections + 1));
  if (grown == nullptr) return 1;
  c->keys = grown;
  int32_t *k = grown + Kinds * c->sections++;
  int32_t style = 0;
  Edr_Obj_getGroupStyleByIndex(doc, obj, 0, &style);
  for (int i = 0; i < Kinds; i++) {
    k[i] = 0;
    uint16_t kind = 0;
    uintptr_t value = 0;
    int err = style != 0 ? Word_Style_getStyleValue(doc, style, KindProperty[i], &kind, &value) : 0;
    if (err != 0) return err;
    // Only a number counts as a key. A string value is ours to release, and the key stays 0.
    if (kind == Edr_StyleV__Number) k[i] = (int32_t)value;
    else if (kind == Edr_StyleV__String) Pal_Mem_free((void *)value);
  }
  // Even pages apply to the whole document once one section's differ (so
  // even stories are dropped only afterwards, when none does); a first
  // page applies to a section whose first header or footer differs.
  if (k[0] != k[1] || k[2] != k[3]) c->facing = 1;
  // Keys 0, 7, 0, 9, 7, 9 have a first page equal to the odd pages, so both first-page keys become
  // 0. With 8 as the first header both stay, the unchanged footer included.
  if (k[4] == k[1] && k[5] == k[3]) k[4] = k[5] = 0;
  return 0;
}

namespace {

int collect(MSWord_ExportContext *x, Collect *c) {
  memset(c, 0, sizeof *c);
  Edr *doc = x->document;
  Edr_Obj root = nullptr;
  int err = Edr_getRoot(doc, &root);
  if (err != 0 || root == nullptr) return err != 0 ? err : 8;
  err = Edr_traverseHandle(doc, EdrParser_parseHeaderFooterPreCb, nullptr, c, 1, root);
  Edr_Obj_releaseHandle(doc, root);
  if (c->facing) x->dop.flags0 |= 1;
  else x->dop.flags0 &= ~1u;
  for (int32_t s = 0; s < c->sections && !c->facing; s++) c->keys[Kinds * s + 0] = c->keys[Kinds * s + 2] = 0;
  return err;
}

int32_t keyAt(const Collect *c, int32_t s, int k) {
  int32_t key = c->keys[Kinds * s + k];
  // The comparison uses the collected keys, not what was returned for the earlier section: key 12
  // in three sections running gives 12, 0, 0.
  if (key == 0 || (s > 0 && c->keys[Kinds * (s - 1) + k] == key)) return 0; // none, or the previous one goes on
  return key;
}

} // namespace

int parseHeaderFooter(MSWord_ExportTables *tables, MSWord_ExportContext *x, int mode) {
  Collect c;
  int err = collect(x, &c);
  MSWord_ExportObjects *o = MSWord_Export_objects(x);
  if (err == 0 && o == nullptr) err = 1;
  if (err != 0) {
    Pal_Mem_free(c.keys);
    return err;
  }
  o->storyPart = Export_Part_Headers;
  Edr *doc = x->document;
  Export_Hdd *hdd = nullptr;
  if (mode == Walk_Text) {
    err = Export_Hdd_create(x, &hdd);
    Pal_Mem_free(tables->headerIds);
    tables->headerIds = nullptr;
    tables->headerIdCount = 0;
    if (err == 0 && c.sections > 0) {
      tables->headerIds = (int32_t *)Pal_Mem_calloc(2 * (size_t)c.sections, sizeof(int32_t));
      if (tables->headerIds == nullptr) err = 1;
      else tables->headerIdCount = 2 * c.sections;
    }
    x->fib.ccpHdd = 0;
  }
  // Characters of the header story so far. An absent or inherited header leaves the count alone,
  // so its start and end are equal.
  int32_t h = 0;
  for (int32_t s = 0; s < c.sections && err == 0; s++) {
    for (int k = 0; k < Kinds && err == 0; k++) {
      int32_t key = keyAt(&c, s, k), start = h;
      int32_t captured = 0;
      if (key != 0) {
        Edr_Obj group = nullptr;
        err = Edr_getMasterPageGroup(doc, key, KindFooter[k], &group);
        EdrParser_Walk w;
        if (err == 0 && mode == Walk_Text) {
          EdrParser_initialiseText(&w, x, tables, Story_Headers, x->fields[ExportStory_Headers], h);
          err = Ole_stream_seekX(x->wordStream, 0, 2);
          if (err == 0) err = EdrParser_walk(&w, group);
          // The walk is closed even after an error, and the first error is the one reported.
          int ended = EdrParser_finalise(&w);
          if (err == 0) err = ended;
          h += w.chars;
          captured = w.captured;
        } else if (err == 0) {
          w.x = x;
          w.tables = tables;
          // Text takes two bytes a character from 0x400 on: with ccpText 100 and h 10, this header
          // starts at 0x400 + 220.
          err = EdrParser_initialiseFkp(&w, Story_Headers, 0x400 + 2 * (x->fib.ccpText + (uint32_t)h));
          w.bookmarkBase = (int32_t)(x->fib.ccpText + x->fib.ccpFtn) + h;
          if (err == 0) err = EdrParser_walk(&w, group);
          if (err == 0) err = EdrParser_Fkp_setNextRunText(&w);
          if (err == 0) err = EdrParser_Fkp_setNextParaText(&w);
          int ended = EdrParser_finaliseFkp(&w);
          if (err == 0) err = ended;
          h += w.cp;
        }
        if (group != nullptr) Edr_Obj_releaseHandle(doc, group);
      }
      // Every kind of every section gets its bounds, empty ones too; sections count from 1 here.
      if (err == 0 && mode == Walk_Text) err = Export_Hdd_setStartEnd(hdd, k, s + 1, start, h);
      // Two ids a section, odd header then odd footer: the footer of the third section (s = 2) is
      // at index 5.
      if (err == 0 && mode == Walk_Text && (k == 1 || k == 3)) tables->headerIds[2 * s + (k == 3)] = captured;
    }
  }
  if (mode == Walk_Text) {
    if (err == 0) {
      x->fib.ccpHdd = (uint32_t)h;
      Export_Hdd_destroy(x->hdd);
      // The context takes the table over only when there is header text; otherwise it is released
      // here and the context holds none.
      x->hdd = h > 0 ? hdd : nullptr;
      if (h == 0) Export_Hdd_destroy(hdd);
    } else {
      Export_Hdd_destroy(hdd);
    }
  }
  o->storyPart = Export_Part_Main;
  Pal_Mem_free(c.keys);
  return err;
}

namespace {

int textboxStory(MSWord_ExportTables *tables, MSWord_ExportContext *x, int story, int mode) {
  MSWord_ExportObjects *o = MSWord_Export_objects(x);
  if (o == nullptr) return 1;
  int k = story == Story_HeaderTextboxes;
  o->storyPart = k ? Export_Part_HeaderTextboxes : Export_Part_Textboxes;
  EdrParser_Walk w;
  int err = 0;
  if (mode == Walk_Text) {
    EdrParser_initialiseText(&w, x, tables, story,
                             x->fields[k ? ExportStory_HeaderTextboxes : ExportStory_Textboxes], 0);
    err = Ole_stream_seekX(x->wordStream, 0, 2);
  } else {
    w.x = x;
    w.tables = tables;
    // Each story starts after the ones before it: with ccpText 100, ccpHdd 20 and ccpTxbx 30, the
    // main text boxes start at character 120 and those of headers at 150. The earlier text walks
    // must have set these lengths.
    uint32_t before = x->fib.ccpText + x->fib.ccpHdd + (k ? x->fib.ccpTxbx : 0);
    err = EdrParser_initialiseFkp(&w, story, 0x400 + 2 * before);
  }
  // Index of the last empty slot, and how many there have been. With slots 1 and 3 empty, the text
  // walk passes on -1 and 0, then 1 and 1.
  int32_t previousEmpty = -1, empties = 0;
  for (int32_t i = 0; i < o->textboxCount[k] && err == 0; i++) {
    Edr_Obj box = o->textboxes[k][i];
    if (box != nullptr) {
      err = EdrParser_walk(&w, box);
      continue;
    }
    // A slot without a text box: one empty paragraph, kept reusable.
    if (mode == Walk_Text) {
      err = EdrParser_paragraphMark(&w);
      if (err == 0) err = MSWord_ExpMgr_DummyTXBXS(x, w.chars, i + 1, previousEmpty, empties);
    } else {
      err = EdrParser_Fkp_setNextParaText(&w);
      if (err == 0) err = EdrParser_Fkp_setNextRunText(&w);
      if (err == 0) err = EdrParser_paragraphMark(&w);
    }
    previousEmpty = i;
    empties++;
  }
  // The story ends with a paragraph mark of its own after the last slot, even when there are no
  // slots.
  if (err == 0) err = EdrParser_paragraphMark(&w);
  if (mode == Walk_Text) {
    if (err == 0) (k ? x->fib.ccpHdrTxbx : x->fib.ccpTxbx) = (uint32_t)w.chars;
  } else {
    if (err == 0) err = EdrParser_Fkp_setNextRunText(&w);
    if (err == 0) err = EdrParser_Fkp_setNextParaText(&w);
  }
  int ended = EdrParser_finalise(&w);
  o->storyPart = Export_Part_Main;
  return err != 0 ? err : ended;
}

} // namespace

int parseTextboxText(MSWord_ExportTables *tables, MSWord_ExportContext *x, int story) {
  return textboxStory(tables, x, story, Walk_Text);
}

int parseTextboxFKP(MSWord_ExportTables *tables, MSWord_ExportContext *x, int story) {
  return textboxStory(tables, x, story, Walk_Fkp);
}
