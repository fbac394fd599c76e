// The block-level traversal: one walk of a subtree writes body content
// (paragraphs, runs, text, breaks, bookmarks, hyperlinks, fields, section
// properties) and hands tables and drawings to their writers. Every object's
// start pushes how many elements its end must close, so the output stays
// well nested whatever the tree holds.
#include <stdio.h>
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_text.h"
#include "libraries/export/wordml_export.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/ooxml/wordml/document_reader.h"
#include "libraries/ooxml/wordml/styles.h"
#include "libraries/ooxml/wordml/wordml_records.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/streams/xml_writer.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// What a run (or a drawing, or a hyperlink) stands in, outermost first:
// the inline elements around it as read (w:dir, w:bdo, w:customXml,
// w:smartTag), its tracked insertion, then its tracked deletion.
enum Enclosure { Enclosure_Deletion = 0, Enclosure_Insertion, Enclosure_Wrapper };
enum { MaxEnclosures = Wordml_Run_MaxWrappers + 2 };
struct Revisions {
  int count;
  uint8_t kind[MaxEnclosures];
  Export_Revision change[MaxEnclosures];
  const Wordml_Wrapper *wrapper[MaxEnclosures];
};

// The tracked changes open around an object: all of them, of which the
// first above were opened by the hyperlink holding it.
struct RevisionFrame {
  Revisions around;
  int above;
};

// The traversal: the context and the stack of element counts to close,
// with each open object's tracked changes beside.
struct Walk {
  BlockWriterContext ctx;
  uint8_t *closes;
  RevisionFrame *frames;
  int depth, capacity;
  int error;
  RevisionFrame frame; // the object being started, pushed with its closes
  // The changes the last run or hyperlink left open for its next sibling
  // (the first held.count of them; none open when 0), with how many of
  // them the hyperlink holding both opened.
  Revisions held;
  int heldAbove;
};

int pushCloses(Walk *w, int n) {
  if (w->depth == w->capacity) {
    int capacity = w->capacity == 0 ? 64 : w->capacity * 2;
    uint8_t *bigger = (uint8_t *)Pal_Mem_realloc(w->closes, (size_t)capacity);
    if (bigger == nullptr) return Error_OutOfMemory;
    w->closes = bigger;
    RevisionFrame *frames = (RevisionFrame *)Pal_Mem_realloc(w->frames, (size_t)capacity * sizeof *frames);
    if (frames == nullptr) return Error_OutOfMemory;
    w->frames = frames;
    w->capacity = capacity;
  }
  w->frames[w->depth] = w->frame;
  w->closes[w->depth++] = (uint8_t)n;
  return 0;
}

int32_t groupType(Edr *doc, Edr_Obj obj) {
  int32_t type = -1;
  if (obj == nullptr || Edr_Obj_isText(doc, obj)) return -1;
  if (Edr_Obj_getGroupType(doc, obj, &type) != 0) return -1;
  return type;
}

int32_t parentType(Edr *doc, Edr_Obj obj) {
  Edr_Obj parent = nullptr;
  (void)Edr_Obj_getParent(doc, obj, &parent); // null when there is none
  int32_t type = groupType(doc, parent);
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  return type;
}

template <typename T> T *recordOf(Edr *doc, Edr_Obj obj, Edr_PrivData_DestroyFn destroy) {
  return (T *)Export_privateRecord(doc, obj, destroy);
}

// Private data held as plain text (bookmark ids, anchors, instructions).
const char *textData(Edr *doc, Edr_Obj obj) {
  void *data = nullptr;
  Edr_PrivData_DestroyFn fn = nullptr;
  if (Edr_Obj_getPrivData(doc, obj, &data) != 0 || data == nullptr) return nullptr;
  Edr_Obj_getPrivDataCallbacks(doc, obj, nullptr, nullptr, &fn);
  // The reader's records all have destroy functions of their own.
  if (fn == Wordml_Run_destroy || fn == Wordml_Paragraph_destroy || fn == Wordml_Table_destroy ||
      fn == Wordml_TableRow_destroy || fn == Wordml_TableCell_destroy || fn == Wordml_Section_destroy ||
      fn == Wordml_Header_destroy || fn == Wordml_Opaque_destroyDocument)
    return nullptr;
  return (const char *)data;
}

const SectionPr *sectionRecord(Edr *doc, Edr_Obj obj) {
  Wordml_Section *s = recordOf<Wordml_Section>(doc, obj, Wordml_Section_destroy);
  return s != nullptr ? &s->sectPr : nullptr;
}

bool isContinuation(Edr *doc, Edr_Obj obj) {
  if (groupType(doc, obj) != Wordml_Group_Paragraph) return false;
  Wordml_Paragraph *p = recordOf<Wordml_Paragraph>(doc, obj, Wordml_Paragraph_destroy);
  return p != nullptr && p->continuation != 0;
}

bool isNextParagraphCloned(Edr *doc, Edr_Obj obj) {
  Edr_Obj next = nullptr;
  if (Edr_Obj_getNextSibling(doc, obj, &next) != 0) {
    Error_setIgnoreErrOom();
    return false;
  }
  bool cloned = next != nullptr && isContinuation(doc, next);
  if (next != nullptr) Edr_Obj_releaseHandle(doc, next);
  return cloned;
}

bool hasNextSibling(Edr *doc, Edr_Obj obj) {
  Edr_Obj next = nullptr;
  (void)Edr_Obj_getNextSibling(doc, obj, &next); // null when there is none
  if (next == nullptr) return false;
  Edr_Obj_releaseHandle(doc, next);
  return true;
}

// The paragraph is its section's last: the section's last child, or the
// last before trailing bookmark starts.
bool isLastOfSection(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj section = nullptr;
  Edr_Obj_getAncestorOfType(doc, paragraph, Wordml_Group_Section, &section);
  if (section == nullptr) Edr_Obj_getAncestorOfType(doc, paragraph, Wordml_Group_ColumnSection, &section);
  if (section == nullptr) return false;
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getLastChild(doc, section, &child); // null when there is none
  Edr_Obj_releaseHandle(doc, section);
  while (child != nullptr && groupType(doc, child) == Wordml_Group_AnchorGroup) {
    Edr_Obj previous = nullptr;
    (void)Edr_Obj_getPreviousSibling(doc, child, &previous); // null when there is none
    Edr_Obj_releaseHandle(doc, child);
    child = previous;
  }
  bool last = child == paragraph;
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return last;
}

bool isParagraphMarker(Edr *doc, Edr_Obj run) {
  if (groupType(doc, run) != Wordml_Group_TextGroup) return false;
  Edr_Obj first = nullptr;
  (void)Edr_Obj_getFirstChild(doc, run, &first); // null when there is none
  if (first == nullptr) return false;
  bool mark = false;
  if (Edr_Obj_isText(doc, first)) {
    uint16_t *t = nullptr;
    if (Edr_Obj_getText(doc, first, &t) == 0 && t != nullptr) mark = t[0] == 0x2029 && t[1] == 0;
    Pal_Mem_free(t);
  }
  Edr_Obj_releaseHandle(doc, first);
  return mark;
}

bool isRunType(int32_t t) {
  return t == Wordml_Group_TextGroup || t == Wordml_Group_ColumnBreak || t == Wordml_Group_PageBreak;
}

/* ---- tracked changes around runs and hyperlinks ---- */

Revisions revisionsOf(const Wordml_Run *run) {
  Revisions r = {};
  for (int32_t i = 0; run != nullptr && i < run->wrapperCount && i < Wordml_Run_MaxWrappers; i++) {
    if (run->wrappers[i].tree == nullptr) continue;
    r.kind[r.count] = Enclosure_Wrapper;
    r.wrapper[r.count++] = &run->wrappers[i];
  }
  if (run != nullptr && (run->flags & Wordml_Run_Inserted)) {
    r.kind[r.count] = Enclosure_Insertion;
    r.change[r.count++] = {run->insertionId, run->insertionAuthor, run->insertionDate};
  }
  if (run != nullptr && (run->flags & Wordml_Run_Deleted)) {
    r.kind[r.count] = Enclosure_Deletion;
    r.change[r.count++] = {run->deletionId, run->deletionAuthor, run->deletionDate};
  }
  return r;
}

bool sameText(const char *a, const char *b) {
  return a == b || (a != nullptr && b != nullptr && strcmp(a, b) == 0);
}

// How many changes, from the outermost, a and b share.
int sharedRevisions(const Revisions &a, const Revisions &b) {
  int n = 0;
  while (n < a.count && n < b.count && a.kind[n] == b.kind[n]) {
    if (a.kind[n] == Enclosure_Wrapper) {
      // Runs of one element carry copies of its markup under one number.
      if (a.wrapper[n]->serial != b.wrapper[n]->serial) break;
    } else if (!sameText(a.change[n].id, b.change[n].id) || !sameText(a.change[n].author, b.change[n].author) ||
               !sameText(a.change[n].date, b.change[n].date)) {
      break;
    }
    n++;
  }
  return n;
}

// Starts a kept inline element: its start tag and property children as
// read, left open for the runs it holds.
int startWrapper(XmlWriter *writer, const Wordml_Wrapper *wrapper) {
  struct Copy {
    XmlWriter *writer;
    int depth;
  } copy = {writer, 0};
  return XmlTree_iterate(
      (XmlTree *)wrapper->tree,
      [](void *user, const char *, const char *name, const char **a) {
        Copy *c = (Copy *)user;
        c->depth++;
        int err = XmlWriter_startElement(c->writer, name);
        if (err == 0 && a != nullptr) err = XmlWriter_attributes(c->writer, a);
        return err;
      },
      [](void *user) {
        Copy *c = (Copy *)user;
        // The element itself stays open.
        return --c->depth > 0 ? XmlWriter_endElement(c->writer) : 0;
      },
      [](void *user, const char *bytes, int length) {
        Copy *c = (Copy *)user;
        return c->depth > 1 ? XmlWriter_characters(c->writer, bytes, (size_t)length) : 0;
      },
      &copy);
}

// Whether the walk writes obj as a run of its own (a text run, a break
// run, a drawing or a picture) with its record in *record (null without
// one).
bool isRevisionRun(Edr *doc, Edr_Obj obj, const Wordml_Run **record) {
  *record = nullptr;
  int32_t type = groupType(doc, obj);
  switch (type) {
  case Wordml_Group_ColumnBreak:
  case Wordml_Group_PageBreak:
  case Wordml_Group_TextGroup:
    if ((type != Wordml_Group_TextGroup && isRunType(parentType(doc, obj))) || isParagraphMarker(doc, obj)) return false;
    *record = recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy);
    return true;
  case Wordml_Group_DrawingCanvas:
  case Wordml_Group_DrawingChart:
  case Wordml_Group_DrawingDiagram:
  case Wordml_Group_DrawingPicture:
  case Wordml_Group_Picture:
    *record = recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy);
    return true;
  case 0:
    *record = recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy);
    if (*record != nullptr && (*record)->tree != nullptr) return true;
    *record = nullptr;
    return false;
  default:
    return false;
  }
}

// Bookmark starts and ends may stand inside a tracked change: they neither
// open nor close one.
bool isRevisionNeutral(Edr *doc, Edr_Obj obj) {
  int32_t type = groupType(doc, obj);
  return type == Wordml_Group_AnchorGroup || type == Wordml_Group_AnchorGroupEnd;
}

// The tracked changes that go around obj: a run's own; for a hyperlink
// holding only runs (and bookmarks), the changes all its runs share (so one
// w:ins holds the whole link, as it was read); none for anything else.
// *bearing (may be null) tells whether obj is a run or a hyperlink at all.
Revisions revisionsAround(Edr *doc, Edr_Obj obj, bool *bearing = nullptr) {
  const Wordml_Run *record = nullptr;
  if (bearing != nullptr) *bearing = true;
  if (isRevisionRun(doc, obj, &record)) return revisionsOf(record);
  Revisions shared = {};
  if (groupType(doc, obj) != Wordml_Group_Hyperlink) {
    if (bearing != nullptr) *bearing = false;
    return shared;
  }
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, obj, &child); // null when there is none
  bool first = true, none = false;
  while (child != nullptr && !none) {
    if (isRevisionRun(doc, child, &record)) {
      if (first) shared = revisionsOf(record);
      else shared.count = sharedRevisions(shared, revisionsOf(record));
      first = false;
      none = shared.count == 0;
    } else if (!isRevisionNeutral(doc, child)) {
      none = true;
    }
    Edr_Obj next = nullptr;
    if (!none && Edr_Obj_getNextSibling(doc, child, &next) != 0) {
      Error_setIgnoreErrOom();
      none = true;
    }
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  if (none) shared.count = 0;
  return shared;
}

// obj's next sibling past bookmarks, claimed, or null.
Edr_Obj nextForRevisions(Edr *doc, Edr_Obj obj) {
  Edr_Obj next = nullptr;
  if (Edr_Obj_getNextSibling(doc, obj, &next) != 0) Error_setIgnoreErrOom();
  while (next != nullptr && isRevisionNeutral(doc, next)) {
    Edr_Obj after = nullptr;
    if (Edr_Obj_getNextSibling(doc, next, &after) != 0) Error_setIgnoreErrOom();
    Edr_Obj_releaseHandle(doc, next);
    next = after;
  }
  return next;
}

// At the start of any object: closes what the sibling before left open and
// obj does not share, then opens the rest of obj's changes (the w:ins and
// w:del around a run or hyperlink, with the attributes they were read with)
// and notes them for its end.
int openRevisions(Walk *w, Edr *doc, Edr_Obj obj) {
  w->frame = {};
  if (isRevisionNeutral(doc, obj)) return 0;
  Revisions r = revisionsAround(doc, obj);
  int above = w->depth > 0 ? w->frames[w->depth - 1].around.count : 0;
  if (above > r.count) above = r.count;
  int from = above, err = 0;
  if (w->held.count > 0) {
    int keep = sharedRevisions(w->held, r);
    if (keep < w->heldAbove) keep = w->heldAbove;
    for (int i = keep; i < w->held.count && err == 0; i++) err = XmlWriter_endElement(w->ctx.writer);
    if (keep > from) from = keep;
    w->held.count = 0;
  }
  for (int i = from; i < r.count && err == 0; i++)
    err = r.kind[i] == Enclosure_Wrapper     ? startWrapper(w->ctx.writer, r.wrapper[i])
          : r.kind[i] == Enclosure_Insertion ? Export_Insertion_start(&r.change[i], w->ctx.writer)
                                             : Export_Deletion_start(&r.change[i], w->ctx.writer);
  w->frame = {r, above};
  return err;
}

// At the end of any object: closes the changes it opened but those its next
// sibling (past bookmarks) shares, which stay open for it (one w:ins around
// a whole inserted stretch).
int closeRevisions(Walk *w, Edr *doc, Edr_Obj obj, const RevisionFrame *frame) {
  const Revisions &r = frame->around;
  if (r.count == 0) return 0;
  Edr_Obj next = nextForRevisions(doc, obj);
  int shared = 0;
  if (next != nullptr) {
    bool bearing = false;
    Revisions after = revisionsAround(doc, next, &bearing);
    if (bearing) shared = sharedRevisions(r, after);
    Edr_Obj_releaseHandle(doc, next);
  }
  if (shared < frame->above) shared = frame->above;
  int err = 0;
  for (int i = shared; i < r.count && err == 0; i++) err = XmlWriter_endElement(w->ctx.writer);
  if (err == 0 && shared > frame->above) {
    w->held = r;
    w->held.count = shared;
    w->heldAbove = frame->above;
  }
  return err;
}

/* ---- run properties follow the run's current style ---- */

// Whether the run holding a text object is a tracked deletion.
bool inDeletedRun(Edr *doc, Edr_Obj text) {
  // The run's record, through the groups a run's text may stand in (a page
  // number's), up to the paragraph.
  Edr_Obj parent = nullptr;
  (void)Edr_Obj_getParent(doc, text, &parent); // null when there is none
  const Wordml_Run *record = nullptr;
  for (int depth = 0; parent != nullptr && record == nullptr && depth < 4; depth++) {
    record = recordOf<Wordml_Run>(doc, parent, Wordml_Run_destroy);
    int32_t type = groupType(doc, parent);
    Edr_Obj up = nullptr;
    if (record == nullptr && type != Wordml_Group_Paragraph && type != Wordml_Group_Hyperlink)
      (void)Edr_Obj_getParent(doc, parent, &up); // null when there is none
    Edr_Obj_releaseHandle(doc, parent);
    parent = up;
  }
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  return record != nullptr && (record->flags & Wordml_Run_Deleted);
}

// Brings the record in line with the run's style rule where the rule
// differs from the one the record (with the styles it inherits) gives:
// only edits become direct formatting.
// A deleted run's strike-through is the reader's way of showing the
// deletion, not formatting of the run.
int refreshRunPr(BlockWriterContext *c, Edr_Obj run, RunPr *record, bool deleted) {
  Edr *doc = c->info->document;
  Edr_StyleRule *current = nullptr;
  int err = Edr_Obj_getStyleRule(doc, run, &current);
  if (err != 0 || current == nullptr) return err;
  RunPr resolved;
  RunPr_initialise(&resolved);
  ParagraphPr empty;
  ParagraphPr_initialise(doc, &empty);
  Wordml_Paragraph *para = (Wordml_Paragraph *)c->currentParagraph;
  err = RunPr_applyTo(record, &resolved);
  if (deleted) {
    // The reader strikes deleted text through to show it; that is no edit.
    RunPr_set(&resolved, RunPr_Strike);
    RunPr_setValue(&resolved, RunPr_Strike, 1);
  }
  if (err == 0 && c->info->styles != nullptr)
    err = Styles_Hierarchy_applyRunPr(doc, c->info->styles, para != nullptr ? &para->pPr : &empty, nullptr, &resolved);
  Edr_StyleRule *expected = nullptr;
  if (err == 0) {
    int e = RunPr_Edr_transformToStyleRule(c->info->theme, &resolved, &expected);
    if (e == Error_OutOfMemory) err = e;
  }
  RunPr now, before;
  RunPr_initialise(&now);
  RunPr_initialise(&before);
  if (err == 0) {
    Opaque_Edr_updateRunFromStyleRule(current, &now);
    if (expected != nullptr) Opaque_Edr_updateRunFromStyleRule(expected, &before);
    else {
      Edr_StyleRule *none = nullptr;
      if (Edr_StyleRule_create(&none) == 0) Opaque_Edr_updateRunFromStyleRule(none, &before);
      Edr_StyleRule_destroy(none);
    }
    static const int32_t toggles[] = {RunPr_Italic, RunPr_Bold,    RunPr_Strike,  RunPr_DStrike,
                                      RunPr_Emboss, RunPr_Imprint, RunPr_Outline, RunPr_Shadow};
    for (int32_t t : toggles) {
      if (RunPr_isOn(&now, t) == RunPr_isOn(&before, t)) continue;
      RunPr_set(record, t);
      RunPr_setValue(record, t, RunPr_isOn(&now, t));
    }
    if (now.underline != before.underline) {
      record->underline = now.underline;
      RunPr_set(record, RunPr_Underline);
    }
    if (RunPr_isSet(&now, RunPr_VertAlign) != RunPr_isSet(&before, RunPr_VertAlign) || now.vertAlign != before.vertAlign) {
      record->vertAlign = RunPr_isSet(&now, RunPr_VertAlign) ? now.vertAlign : 2;
      RunPr_set(record, RunPr_VertAlign);
    }
    if (RunPr_isSet(&now, RunPr_Size) && (!RunPr_isSet(&before, RunPr_Size) || now.size != before.size)) {
      record->size = record->sizeCs = now.size;
      RunPr_set(record, RunPr_Size);
      RunPr_set(record, RunPr_SizeCs);
    }
    if (RunPr_isSet(&now, RunPr_Color) && (!RunPr_isSet(&before, RunPr_Color) || now.color != before.color)) {
      record->color = now.color;
      record->colorAuto = 0;
      record->themeColor = 17;
      RunPr_set(record, RunPr_Color);
      RunPr_unset(record, RunPr_ThemeShade);
      RunPr_unset(record, RunPr_ThemeTint);
    }
    if (now.fontAscii != nullptr &&
        (before.fontAscii == nullptr || strcmp(now.fontAscii, before.fontAscii) != 0)) {
      err = RunPr_setFontAscii(record, now.fontAscii);
      if (err == 0) err = RunPr_setFontHAnsi(record, now.fontAscii);
      RunPr_unset(record, RunPr_ThemeAscii);
      RunPr_unset(record, RunPr_ThemeHAnsi);
    }
  }
  RunPr_finalise(&now);
  RunPr_finalise(&before);
  RunPr_finalise(&resolved);
  ParagraphPr_finalise(&empty);
  Edr_StyleRule_destroy(expected);
  Edr_StyleRule_destroy(current);
  return err;
}

// A symbol run: the font family of the run's rule names a symbol font.
char *symbolFont(Edr *doc, Edr_Obj run) {
  Edr_StyleRule *rule = nullptr;
  if (Edr_Obj_getStyleRule(doc, run, &rule) != 0 || rule == nullptr) return nullptr;
  char *font = nullptr;
  const Edr_Style_Property *p = Edr_StyleRule_getProperty(rule, Edr_StyleP_FontFamily);
  uint16_t *family = p != nullptr ? Edr_Style_getPropertyString(p) : nullptr; // a copy
  if (family != nullptr) {
    static const char *const fonts[] = {"Symbol", "Wingdings"};
    for (const char *f : fonts) {
      size_t n = strlen(f);
      for (const uint16_t *s = family; *s != 0 && font == nullptr; s++) {
        size_t i = 0;
        while (i < n && s[i] == (uint8_t)f[i]) i++;
        if (i == n && Export_getUtf8FromUnicode(family, &font) != 0) font = nullptr;
      }
    }
  }
  Pal_Mem_free(family);
  Edr_StyleRule_destroy(rule);
  return font;
}

int writeSymbols(BlockWriterContext *c, Edr_Obj run, const char *font) {
  Edr *doc = c->info->document;
  Edr_Obj child = nullptr;
  (void)Edr_Obj_getFirstChild(doc, run, &child); // null when there is none
  int err = 0;
  while (err == 0 && child != nullptr) {
    if (Edr_Obj_isText(doc, child)) {
      uint16_t *t = nullptr;
      err = Edr_Obj_getText(doc, child, &t);
      for (uint16_t *s = t; err == 0 && s != nullptr && *s != 0; s++) {
        char code[8];
        snprintf(code, sizeof code, "%X", *s);
        err = Export_writeElementWithAttrs(c->writer, "w:sym", 2, "w:font", font, "w:char", code);
      }
      Pal_Mem_free(t);
    }
    Edr_Obj next = nullptr;
    if (err == 0) err = Edr_Obj_getNextSibling(doc, child, &next);
    Edr_Obj_releaseHandle(doc, child);
    child = next;
  }
  if (child != nullptr) Edr_Obj_releaseHandle(doc, child);
  return err;
}

/* ---- hyperlinks ---- */

bool sameOrigin(const Url *a, const Url *b) {
  return a != nullptr && b != nullptr && Url_cmp(a, b, Url_Scheme) == 0 && Url_cmp(a, b, Url_Authority) == 0;
}

// The link as written: relative to the target when it shares the source's
// scheme and host, blanks as %20, a bare "http://" as "NULL".
char *linkText(ExportInfo *info, const Url *link) {
  char *whole = Url_toUtf8String(link, Url_All);
  if (whole == nullptr) return nullptr;
  char *text = whole;
  if (sameOrigin(link, info->sourceUrl) && info->targetUrl != nullptr) {
    const int rest = Url_Path | Url_Query | Url_Fragment;
    char *l = Url_toUtf8String(link, rest);
    char *t = Url_toUtf8String(info->targetUrl, rest);
    char *relative = nullptr;
    if (l != nullptr && t != nullptr) {
      size_t common = 0;
      while (l[common] != 0 && l[common] == t[common]) common++;
      size_t ups = 0;
      for (size_t i = common; t[i] != 0; i++)
        if (t[i] == '/' && (i == common || t[i - 1] != '/')) ups++;
      size_t slash = common;
      while (slash > 0 && l[slash - 1] != '/') slash--;
      const char *tail = l + slash;
      relative = (char *)Pal_Mem_malloc(ups * 3 + strlen(tail) + 1);
      if (relative != nullptr) {
        char *o = relative;
        for (size_t i = 0; i < ups; i++, o += 3) memcpy(o, "../", 3);
        strcpy(o, tail);
      }
    }
    Pal_Mem_free(l);
    Pal_Mem_free(t);
    if (relative == nullptr) {
      Pal_Mem_free(whole);
      return nullptr;
    }
    Pal_Mem_free(whole);
    text = relative;
  }
  size_t blanks = 0;
  for (const char *s = text; *s != 0; s++) blanks += *s == ' ';
  char *out = (char *)Pal_Mem_malloc(strlen(text) + blanks * 2 + 1);
  if (out != nullptr) {
    char *o = out;
    for (const char *s = text; *s != 0; s++) {
      if (*s == ' ') {
        memcpy(o, "%20", 3);
        o += 3;
      } else {
        *o++ = *s;
      }
    }
    *o = 0;
  }
  Pal_Mem_free(text);
  if (out != nullptr && (Pal_strcasecmp(out, "http://") == 0 || Pal_strcasecmp(out, "http:/") == 0)) {
    Pal_Mem_free(out);
    out = Ustring_strdup("NULL");
  }
  return out;
}

// Writes the revision ids read with a run (record may be null) into the
// open w:r start tag.
int writeRunRsids(const Wordml_Run *record, XmlWriter *x) {
  if (record == nullptr) return 0;
  const struct {
    const char *name, *value;
  } rsids[] = {{"w:rsidR", record->rsidR}, {"w:rsidRPr", record->rsidRPr}, {"w:rsidDel", record->rsidDel}};
  int err = 0;
  for (const auto &r : rsids) {
    if (err != 0 || r.value == nullptr) continue;
    char *clean = nullptr;
    err = Export_getCleanUtf8(r.value, &clean);
    if (err == 0) err = XmlWriter_attribute(x, r.name, clean);
    Pal_Mem_free(clean);
  }
  return err;
}

// Writes the named attributes the reader kept on group (those of names,
// "w:" and a local name each) into the writer's open start tag.
int writeKeptAttributes(Edr *doc, Edr_Obj group, XmlWriter *x, const char16_t *const *names, size_t count) {
  int err = 0;
  for (size_t i = 0; i < count && err == 0; i++) {
    uint16_t *value = nullptr;
    if (Edr_Obj_getW3CPropertyString(doc, group, (const uint16_t *)names[i], &value) != 0 || value == nullptr)
      continue; // none kept
    size_t size = 0, units = 0;
    Ustring_calculateUtf8AndUnicodeSizes(value, &size, &units);
    char *utf8 = (char *)Pal_Mem_malloc(size + 1), *clean = nullptr;
    if (utf8 != nullptr) Ustring_copyUnicodeToUtf8(utf8, value);
    Pal_Mem_free(value);
    char name[32];
    size_t n = 0;
    for (; names[i][n] != 0 && n + 1 < sizeof name; n++) name[n] = (char)names[i][n];
    name[n] = 0;
    err = utf8 != nullptr ? Export_getCleanUtf8(utf8, &clean) : (int)Error_OutOfMemory;
    if (err == 0) err = XmlWriter_attribute(x, name, clean);
    Pal_Mem_free(utf8);
    Pal_Mem_free(clean);
  }
  return err;
}

int writeHyperlink(BlockWriterContext *c, Edr_Obj group) {
  Edr *doc = c->info->document;
  int err = XmlWriter_startElement(c->writer, "w:hyperlink");
  static const char16_t *const kept[] = {u"w:tooltip", u"w:history"};
  if (err == 0) err = writeKeptAttributes(doc, group, c->writer, kept, sizeof kept / sizeof *kept);
  const char *anchor = textData(doc, group);
  if (err == 0 && anchor != nullptr) {
    char *clean = nullptr;
    err = Export_getCleanUtf8(anchor, &clean);
    if (err == 0) err = XmlWriter_attribute(c->writer, "w:anchor", clean);
    Pal_Mem_free(clean);
    return err;
  }
  Url *url = nullptr;
  if (err == 0) err = Edr_Obj_getHyperlink(doc, group, &url, nullptr);
  if (err != 0 || url == nullptr) return err;
  char *whole = Url_toUtf8String(url, Url_All);
  if (whole == nullptr) err = Error_OutOfMemory;
  // A link into the document itself keeps its bookmark name.
  if (err == 0 && whole[0] == '#') {
    char *clean = nullptr;
    err = Export_getCleanUtf8(whole + 1, &clean);
    if (err == 0 && clean[0] != 0) err = XmlWriter_attribute(c->writer, "w:anchor", clean);
    Pal_Mem_free(clean);
  } else if (err == 0) {
    char *text = linkText(c->info, url);
    char *clean = nullptr;
    if (text == nullptr) err = Error_OutOfMemory;
    else err = Export_getCleanUtf8(text, &clean);
    if (err == 0 && clean[0] != 0) {
      uint16_t *target = (uint16_t *)Pal_Mem_malloc((Ustring_getLengthOfUtf8AsUnicode(clean) + 1) * sizeof *target);
      uint16_t *type = ustrdupchar("http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink");
      if (target == nullptr || type == nullptr) err = Error_OutOfMemory;
      Opc_Rel *rel = nullptr;
      if (err == 0) {
        Ustring_copyUtf8ToUnicode(target, clean);
        err = Export_addRelFreeInBoth(c->newRels, c->sourceRels, target, type, Opc_Rel_External, nullptr, &rel);
      }
      char *id = nullptr;
      if (err == 0) err = Export_getUtf8FromUnicode(Opc_Rel_getId(rel), &id);
      if (err == 0) err = XmlWriter_attribute(c->writer, "r:id", id);
      Pal_Mem_free(id);
      Pal_Mem_free(target);
      Pal_Mem_free(type);
    }
    Pal_Mem_free(clean);
    Pal_Mem_free(text);
  }
  Pal_Mem_free(whole);
  Url_destroy(url);
  return err;
}

/* ---- the walk ---- */

// Whether the text stands in a run: its parent is one, or a page number
// inside one.
bool inRunGroup(Edr *doc, Edr_Obj text) {
  Edr_Obj parent = nullptr;
  (void)Edr_Obj_getParent(doc, text, &parent); // null when there is none
  int32_t type = groupType(doc, parent);
  if (type == Wordml_Group_PageNumber) type = parentType(doc, parent);
  if (parent != nullptr) Edr_Obj_releaseHandle(doc, parent);
  return isRunType(type);
}

int startObject(Walk *w, Edr *doc, Edr_Obj obj, int *skip) {
  BlockWriterContext *c = &w->ctx;
  XmlWriter *x = c->writer;
  // Tracked changes go around a run or hyperlink before anything of it:
  // deleted text goes back as a deletion, never as live text, and inserted
  // text inside its insertion.
  int err = openRevisions(w, doc, obj);
  if (err != 0) return err;
  if (Edr_Obj_isText(doc, obj)) {
    bool inRun = inRunGroup(doc, obj);
    int extra = 0;
    // Text typed outside a run gets one.
    if (!inRun) {
      err = XmlWriter_startElement(x, "w:r");
      extra = 1;
    }
    c->openText = 0;
    if (err == 0) err = WordML_Export_textWriter(c, obj, x);
    if (err == 0) err = pushCloses(w, c->openText + extra);
    return err;
  }
  int32_t type = groupType(doc, obj);
  int closes = 0;
  switch (type) {
  case Wordml_Group_AnchorGroup: {
    const char *id = textData(doc, obj);
    char *name = nullptr, *cleanName = nullptr, *cleanId = nullptr;
    Edr_Obj_getGroupNameStringChar(doc, obj, &name);
    if (id != nullptr && name != nullptr) {
      err = Export_getCleanUtf8(id, &cleanId);
      if (err == 0) err = Export_getCleanUtf8(name, &cleanName);
      static const char16_t *const kept[] = {u"w:colFirst", u"w:colLast"};
      if (err == 0) err = XmlWriter_startElement(x, "w:bookmarkStart");
      if (err == 0) err = XmlWriter_attribute(x, "w:id", cleanId);
      if (err == 0) err = XmlWriter_attribute(x, "w:name", cleanName);
      if (err == 0) err = writeKeptAttributes(doc, obj, x, kept, sizeof kept / sizeof *kept);
      if (err == 0) err = XmlWriter_endElement(x);
    }
    Pal_Mem_free(name);
    Pal_Mem_free(cleanName);
    Pal_Mem_free(cleanId);
    break;
  }
  case Wordml_Group_AnchorGroupEnd: {
    const char *id = textData(doc, obj);
    char *clean = nullptr;
    if (id != nullptr) {
      err = Export_getCleanUtf8(id, &clean);
      if (err == 0) err = Export_writeElementWithAttrs(x, "w:bookmarkEnd", 1, "w:id", clean);
    }
    Pal_Mem_free(clean);
    break;
  }
  case Wordml_Group_ColumnBreak:
  case Wordml_Group_PageBreak:
  case Wordml_Group_TextGroup: {
    bool nested = type != Wordml_Group_TextGroup && isRunType(parentType(doc, obj));
    if (nested) {
      // A break the reader kept inside its run: only the break.
      err = Export_writeElementWithAttrs(x, "w:br", 1, "w:type", type == Wordml_Group_PageBreak ? "page" : "column");
      *skip = 1;
      break;
    }
    bool mark = isParagraphMarker(doc, obj);
    err = WordML_Export_textRunWriter(c, obj, skip);
    closes = mark ? 0 : 1;
    break;
  }
  case Wordml_Group_ColumnSection:
  case Wordml_Group_Section:
    if (obj != c->root && !c->rootIsSection && hasNextSibling(doc, obj)) {
      c->pendingSection = sectionRecord(doc, obj);
      c->sectionWritten = 0;
    }
    break;
  case Wordml_Group_DrawingCanvas:
  case Wordml_Group_DrawingChart:
  case Wordml_Group_DrawingDiagram:
  case Wordml_Group_DrawingPicture:
    err = XmlWriter_startElement(x, "w:r");
    if (err == 0) err = writeRunRsids(recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy), x);
    if (err == 0) err = WordML_Export_Drawing(c->info, obj, type, x, c->newRels, c->sourceRels);
    *skip = 1;
    closes = 1;
    break;
  case Wordml_Group_Picture:
    err = XmlWriter_startElement(x, "w:r");
    if (err == 0) err = writeRunRsids(recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy), x);
    if (err == 0) err = WordML_Export_Picture(c->info, obj, x, c->newRels, c->sourceRels);
    *skip = 1;
    closes = 1;
    break;
  case Wordml_Group_FieldBegin:
    err = Export_Field_writeFieldBegin(c, obj);
    break;
  case Wordml_Group_FieldEnd:
    err = Export_Field_writeFieldEnd(c, obj);
    break;
  case Wordml_Group_Hyperlink:
    err = writeHyperlink(c, obj);
    closes = 1;
    break;
  case Wordml_Group_Document:
  case Wordml_Group_PageNumber:
    break;
  case Wordml_Group_Paragraph:
    if (isContinuation(doc, obj) && c->paragraphOpen) {
      c->currentParagraph = recordOf<Wordml_Paragraph>(doc, obj, Wordml_Paragraph_destroy);
      if (!isNextParagraphCloned(doc, obj)) c->heldOpen = 0;
    } else {
      if (c->heldOpen && c->paragraphOpen) {
        err = XmlWriter_endElement(x);
        c->paragraphOpen = 0;
      }
      c->heldOpen = 0;
      if (err == 0) err = WordML_Export_paragraphWriter(c, obj);
      if (err == 0 && isNextParagraphCloned(doc, obj)) c->heldOpen = 1;
    }
    break;
  case Wordml_Group_Table:
    err = XmlWriter_startElement(x, "w:tbl");
    closes = 1;
    break;
  case Wordml_Group_TableCell:
    err = WordML_Export_tableCellWriter(c->info, obj, x);
    closes = 1;
    break;
  case Wordml_Group_TableRow:
    err = WordML_Export_tableRowWriter(c->info, obj, x);
    closes = 1;
    break;
  case Wordml_Group_TableRowGroup:
    err = WordML_Export_tablePr(c->info, obj, x);
    break;
  case Wordml_Group_TextBox:
    err = XmlWriter_startElement(x, "w:txbxContent");
    closes = 1;
    break;
  default: {
    // A drawing of a kind the reader does not type (a shape, a text box)
    // is written again from its kept markup.
    Wordml_Run *kept = type == 0 ? recordOf<Wordml_Run>(doc, obj, Wordml_Run_destroy) : nullptr;
    if (kept != nullptr && kept->tree != nullptr) {
      err = XmlWriter_startElement(x, "w:r");
      if (err == 0) err = writeRunRsids(kept, x);
      if (err == 0) err = WordML_Export_Drawing(c->info, obj, type, x, c->newRels, c->sourceRels);
      closes = 1;
    }
    *skip = 1;
    break;
  }
  }
  if (err == 0) err = pushCloses(w, closes);
  return err;
}

int endObject(Walk *w, Edr *doc, Edr_Obj obj) {
  BlockWriterContext *c = &w->ctx;
  XmlWriter *x = c->writer;
  if (w->depth == 0) return Error_BadArgument;
  int closes = w->closes[--w->depth];
  RevisionFrame frame = w->frames[w->depth];
  int32_t type = groupType(doc, obj);
  int err = 0;
  if (type == Wordml_Group_TableCell) {
    // A cell must end with a paragraph.
    Edr_Obj last = nullptr;
    (void)Edr_Obj_getLastChild(doc, obj, &last); // null when there is none
    bool paragraph = groupType(doc, last) == Wordml_Group_Paragraph;
    if (last != nullptr) Edr_Obj_releaseHandle(doc, last);
    if (!paragraph) err = Export_writeElementWithAttrs(x, "w:p", 0);
  }
  for (int i = 0; i < closes && err == 0; i++) err = XmlWriter_endElement(x);
  if (err == 0) err = closeRevisions(w, doc, obj, &frame);
  if (err != 0) return err;
  if (type == Wordml_Group_Paragraph) {
    if (!c->heldOpen && c->paragraphOpen) {
      err = XmlWriter_endElement(x);
      c->paragraphOpen = 0;
    }
    c->currentParagraph = nullptr;
  } else if ((type == Wordml_Group_Section || type == Wordml_Group_ColumnSection) && obj != c->root &&
             !c->rootIsSection) {
    if (c->heldOpen && c->paragraphOpen) {
      err = XmlWriter_endElement(x);
      c->paragraphOpen = 0;
      c->heldOpen = 0;
    }
    if (err == 0 && c->pendingSection == nullptr) {
      // The final section: its properties end the body.
      err = WordML_Export_sectionWriter(c, obj);
      c->pendingSection = nullptr;
    } else if (err == 0) {
      if (!c->sectionWritten) {
        // No paragraph carried them: a paragraph of their own.
        err = XmlWriter_startElement(x, "w:p");
        if (err == 0) err = Export_ParagraphPr_write(nullptr, nullptr, c->pendingSection, x);
        if (err == 0) err = XmlWriter_endElement(x);
      }
      c->pendingSection = nullptr;
      c->sectionWritten = 0;
    }
  }
  return err;
}

int preCB(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  Walk *w = (Walk *)data;
  int err = startObject(w, doc, obj, skip);
  if (err != 0) {
    w->error = err;
    *stop = 1;
  }
  return err;
}

int postCB(Edr *doc, Edr_Obj obj, int *stop, void *data) {
  Walk *w = (Walk *)data;
  if (w->error != 0) return w->error;
  int err = endObject(w, doc, obj);
  if (err != 0) {
    w->error = err;
    *stop = 1;
  }
  return err;
}

} // namespace

int WordML_Export_blockLevelWriter(ExportInfo *info, Edr_Obj root, XmlWriter *writer, Opc_Rels *newRels,
                                   Opc_Rels *sourceRels) {
  if (info == nullptr || writer == nullptr) return Error_MissingArgument;
  if (root == nullptr) return Error_BadArgument;
  Walk w = {};
  w.ctx.info = info;
  w.ctx.writer = writer;
  w.ctx.newRels = newRels;
  w.ctx.sourceRels = sourceRels;
  w.ctx.root = root;
  int32_t type = groupType(info->document, root);
  w.ctx.rootIsSection = type == Wordml_Group_Section || type == Wordml_Group_ColumnSection;
  int err = Edr_traverseHandle(info->document, preCB, postCB, &w, 0, root);
  if (err == 0) err = w.error;
  // A paragraph still held open at the end closes with the walk.
  if (err == 0 && w.ctx.paragraphOpen) err = XmlWriter_endElement(writer);
  Pal_Mem_free(w.closes);
  Pal_Mem_free(w.frames);
  return err;
}

int WordML_Export_paragraphWriter(BlockWriterContext *c, Edr_Obj paragraph) {
  if (c == nullptr || c->writer == nullptr || c->info == nullptr) return Error_MissingArgument;
  if (paragraph == nullptr || c->currentParagraph != nullptr) return Error_BadArgument;
  Edr *doc = c->info->document;
  XmlWriter *x = c->writer;
  Wordml_Paragraph *p = recordOf<Wordml_Paragraph>(doc, paragraph, Wordml_Paragraph_destroy);
  int err = XmlWriter_startElement(x, "w:p");
  if (err != 0) return err;
  c->paragraphOpen = 1;
  c->currentParagraph = p;
  if (p != nullptr) {
    const struct {
      uint32_t bit;
      const char *name;
      int32_t id;
    } rsids[] = {{ParagraphPr_RsidR, "w:rsidR", p->pPr.rsidR},
                 {ParagraphPr_RsidRPr, "w:rsidRPr", p->pPr.rsidRPr},
                 {ParagraphPr_RsidRDefault, "w:rsidRDefault", p->pPr.rsidRDefault},
                 {ParagraphPr_RsidDel, "w:rsidDel", p->pPr.rsidDel},
                 {ParagraphPr_RsidP, "w:rsidP", p->pPr.rsidP}};
    for (const auto &r : rsids) {
      if (err != 0 || !(p->pPr.mask & r.bit) || r.id == 0) continue;
      char *text = nullptr, *clean = nullptr;
      if (Edr_Dict_getCharString(doc, r.id, &text) == 0 && text != nullptr) {
        err = Export_getCleanUtf8(text, &clean);
        if (err == 0) err = XmlWriter_attribute(x, r.name, clean);
      }
      Pal_Mem_free(text);
      Pal_Mem_free(clean);
    }
  }
  if (err != 0) return err;
  Export_Revision markInsertion = {}, markDeletion = {};
  if (p != nullptr) {
    markInsertion = {p->markInsertionId, p->markInsertionAuthor, p->markInsertionDate};
    markDeletion = {p->markDeletionId, p->markDeletionAuthor, p->markDeletionDate};
  }
  const Export_Revision *inserted = p != nullptr && p->markInserted ? &markInsertion : nullptr;
  const Export_Revision *deleted = p != nullptr && p->markDeleted ? &markDeletion : nullptr;
  if (c->pendingSection != nullptr && !c->sectionWritten && isLastOfSection(doc, paragraph)) {
    err = Export_ParagraphPr_writeKept(p != nullptr ? &p->pPr : nullptr, p != nullptr ? p->pPrKept : nullptr,
                                       p != nullptr ? &p->markRPr : nullptr, p != nullptr ? p->markRPrKept : nullptr,
                                       inserted, deleted, c->pendingSection, x);
    c->sectionWritten = 1;
  } else if (p != nullptr && ((p->pPr.mask & ~(uint32_t)ParagraphPr_SnapToGrid) != 0 || p->pPr.snapToGrid == 0 ||
                                p->markRPr.mask[0] != 0 || p->markRPr.mask[1] != 0 || inserted != nullptr ||
                                deleted != nullptr || p->pPrKept != nullptr || p->markRPrKept != nullptr)) {
    // A record that holds no properties (one an edit made and its undo
    // emptied again) writes none.
    err = Export_ParagraphPr_writeKept(&p->pPr, p->pPrKept, &p->markRPr, p->markRPrKept, inserted, deleted, nullptr, x);
  }
  return err;
}

int WordML_Export_sectionWriter(BlockWriterContext *c, Edr_Obj section) {
  if (c == nullptr) return Error_MissingArgument;
  if (section == nullptr) return Error_BadArgument;
  c->pendingSection = sectionRecord(c->info->document, section);
  if (c->pendingSection == nullptr) return 0;
  return Export_SectionPr_write(c->pendingSection, c->writer);
}

int WordML_Export_textRunWriter(BlockWriterContext *c, Edr_Obj run, int *skip) {
  if (c == nullptr || c->writer == nullptr || c->info == nullptr) return Error_MissingArgument;
  if (run == nullptr) return Error_BadArgument;
  Edr *doc = c->info->document;
  int32_t type = groupType(doc, run);
  if (!isRunType(type)) return Error_BadArgument;
  if (isParagraphMarker(doc, run)) {
    if (skip != nullptr) *skip = 1;
    return 0;
  }
  XmlWriter *x = c->writer;
  int err = XmlWriter_startElement(x, "w:r");
  Wordml_Run *record = recordOf<Wordml_Run>(doc, run, Wordml_Run_destroy);
  if (err == 0) err = writeRunRsids(record, x);
  Wordml_Run *temporary = nullptr;
  if (err == 0 && record == nullptr) {
    err = Wordml_Run_create(&temporary);
    record = temporary;
  }
  if (err == 0) err = refreshRunPr(c, run, &record->rPr, (record->flags & Wordml_Run_Deleted) != 0);
  if (err == 0) err = Export_RunPr_writeKept(&record->rPr, record->rPrKept, x);
  char *symbol = nullptr;
  if (err == 0 && type == Wordml_Group_TextGroup) {
    Edr_Obj first = nullptr;
    (void)Edr_Obj_getFirstChild(doc, run, &first); // null when there is none
    if (first != nullptr && Edr_Obj_isText(doc, first)) {
      uint16_t *t = nullptr;
      if (Edr_Obj_getText(doc, first, &t) == 0 && t != nullptr && t[0] >= 0x20) symbol = symbolFont(doc, run);
      Pal_Mem_free(t);
    }
    if (first != nullptr) Edr_Obj_releaseHandle(doc, first);
  }
  if (err == 0 && symbol != nullptr) {
    err = writeSymbols(c, run, symbol);
    if (skip != nullptr) *skip = 1;
  } else if (err == 0) {
    if (record->flags & 1) err = Export_writeElementWithAttrs(x, "w:lastRenderedPageBreak", 0);
    if (err == 0 && type != Wordml_Group_TextGroup) {
      err = Export_writeElementWithAttrs(x, "w:br", 1, "w:type", type == Wordml_Group_PageBreak ? "page" : "column");
      if (skip != nullptr) *skip = 1;
    }
  }
  Pal_Mem_free(symbol);
  if (temporary != nullptr) Wordml_Run_destroy(temporary, nullptr, 0);
  return err;
}

int Wordml_Export_closeTextRunWriter(BlockWriterContext *c, Edr_Obj run) {
  if (c == nullptr || c->writer == nullptr) return Error_MissingArgument;
  if (run == nullptr) return Error_BadArgument;
  if (isParagraphMarker(c->info->document, run)) return 0;
  return XmlWriter_endElement(c->writer);
}

namespace {

// The run element a character of the text is written as, or null for one
// written inside w:t: a tab, a line break, a carriage return (also for a
// line feed), a non-breaking hyphen (U+2011) or a soft hyphen (U+00AD).
const char *pieceElement(uint16_t ch) {
  switch (ch) {
  case 9: return "w:tab";
  case 11: return "w:br";
  case 10:
  case 13: return "w:cr";
  case 0x2011: return "w:noBreakHyphen";
  case 0xAD: return "w:softHyphen";
  default: return nullptr;
  }
}

} // namespace

int WordML_Export_textWriter(BlockWriterContext *c, Edr_Obj text, XmlWriter *writer) {
  if (c == nullptr || writer == nullptr || c->info == nullptr) return Error_MissingArgument;
  Edr *doc = c->info->document;
  if (text == nullptr || !Edr_Obj_isText(doc, text)) return Error_BadArgument;
  c->openText = 0;
  uint16_t *raw = nullptr;
  int err = Edr_Obj_getText(doc, text, &raw);
  if (err != 0 || raw == nullptr) return err;
  size_t count = (size_t)ustrlen(raw);
  uint16_t *clean = (uint16_t *)Pal_Mem_malloc((count + 1) * sizeof *clean);
  if (clean == nullptr) {
    Pal_Mem_free(raw);
    return Error_OutOfMemory;
  }
  size_t n = Export_filterUnicode(raw, count, clean);
  Pal_Mem_free(raw);
  const char *textElement = inDeletedRun(doc, text) ? "w:delText" : "w:t";
  // Pieces: stretches of text and the element each control or hyphen
  // stands for; all but the last closed at once.
  size_t i = 0;
  bool open = false;
  while (err == 0 && i < n) {
    if (open) {
      err = XmlWriter_endElement(writer);
      open = false;
      if (err != 0) break;
    }
    const char *element = pieceElement(clean[i]);
    if (element != nullptr) {
      err = XmlWriter_startElement(writer, element);
      open = err == 0;
      i++;
      continue;
    }
    size_t j = i;
    while (j < n && pieceElement(clean[j]) == nullptr) j++;
    uint16_t saved = j < n ? clean[j] : 0;
    clean[j < n ? j : n] = 0;
    char *utf8 = nullptr;
    size_t size = 0, units = 0;
    Ustring_calculateUtf8AndUnicodeSizes(clean + i, &size, &units);
    utf8 = (char *)Pal_Mem_malloc(size + 1);
    if (utf8 == nullptr) err = Error_OutOfMemory;
    if (err == 0) {
      Ustring_copyUnicodeToUtf8(utf8, clean + i);
      err = XmlWriter_startElement(writer, textElement);
      if (err == 0) err = XmlWriter_attribute(writer, "xml:space", "preserve");
      if (err == 0) err = XmlWriter_characters(writer, utf8, strlen(utf8));
      open = err == 0;
    }
    Pal_Mem_free(utf8);
    if (j < n) clean[j] = saved;
    i = j;
  }
  Pal_Mem_free(clean);
  if (err == 0 && open) c->openText = 1;
  return err;
}

int Export_Field_writeFieldBegin(BlockWriterContext *c, Edr_Obj field) {
  if (c == nullptr || c->writer == nullptr) return Error_MissingArgument;
  if (field == nullptr) return Error_BadArgument;
  Edr *doc = c->info->document;
  int32_t type = parentType(doc, field);
  const char *instruction = textData(doc, field);
  char *clean = nullptr;
  int err = Export_getCleanUtf8(instruction != nullptr ? instruction : "", &clean);
  XmlWriter *x = c->writer;
  if (err == 0 && (type == Wordml_Group_Paragraph || type == Wordml_Group_Hyperlink)) {
    err = XmlWriter_startElement(x, "w:fldSimple");
    if (err == 0) err = XmlWriter_attribute(x, "w:instr", clean);
  } else if (err == 0 && type == Wordml_Group_TextGroup) {
    // The instruction and separator runs have the properties and revision
    // ids they were read with, or else those of the run holding the field,
    // as its begin run has (the run writer wrote them when it started that
    // run).
    Edr_Obj run = nullptr;
    (void)Edr_Obj_getParent(doc, field, &run); // null when there is none
    Wordml_Run *record = run != nullptr ? recordOf<Wordml_Run>(doc, run, Wordml_Run_destroy) : nullptr;
    if (run != nullptr) Edr_Obj_releaseHandle(doc, run);
    auto startCodeRun = [&](int which) {
      const Wordml_Run *code = record != nullptr && record->fieldCode[which] != nullptr ? record->fieldCode[which] : record;
      int e = XmlWriter_startElement(x, "w:r");
      if (e == 0 && code != record) e = writeRunRsids(code, x);
      if (e == 0 && code != nullptr) e = Export_RunPr_writeKept(&code->rPr, code->rPrKept, x);
      return e;
    };
    err = XmlWriter_startElement(x, "w:fldChar");
    if (err == 0) err = XmlWriter_attribute(x, "w:fldCharType", "begin");
    // A form field's settings, as read.
    if (err == 0 && record != nullptr) err = Export_writeKeptElements(record->ffData, x);
    if (err == 0) err = XmlWriter_endElement(x);
    if (err == 0) err = XmlWriter_endElement(x);
    if (err == 0) err = startCodeRun(0);
    // A deleted field keeps its instruction as deleted text.
    if (err == 0) err = XmlWriter_startElement(x, inDeletedRun(doc, field) ? "w:delInstrText" : "w:instrText");
    if (err == 0) err = XmlWriter_attribute(x, "xml:space", "preserve");
    if (err == 0) err = XmlWriter_characters(x, clean, strlen(clean));
    if (err == 0) err = XmlWriter_endElement(x);
    if (err == 0) err = XmlWriter_endElement(x);
    if (err == 0) err = startCodeRun(1);
    if (err == 0) err = Export_writeElementWithAttrs(x, "w:fldChar", 1, "w:fldCharType", "separate");
  }
  Pal_Mem_free(clean);
  return err;
}

int Export_Field_writeFieldEnd(BlockWriterContext *c, Edr_Obj field) {
  if (c == nullptr || c->writer == nullptr) return Error_MissingArgument;
  if (field == nullptr) return Error_BadArgument;
  int32_t type = parentType(c->info->document, field);
  if (type == Wordml_Group_Paragraph || type == Wordml_Group_Hyperlink) return XmlWriter_endElement(c->writer);
  if (type == Wordml_Group_TextGroup) return Export_writeElementWithAttrs(c->writer, "w:fldChar", 1, "w:fldCharType", "end");
  return 0;
}
