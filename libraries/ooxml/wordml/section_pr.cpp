// Section properties; see section_pr.h.
#include "libraries/ooxml/wordml/section_pr.h"

#include <string.h>

#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/wordml_tags.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

// Reads a section's page size, margins, columns, grid and header or footer references into a
// record, merges such records and converts one into a style rule. The element handlers store
// values and set mask bits; SectionPr_applyTo and the conversion use those bits to tell given
// values from defaults. Relationship ids, rsid strings and the kept tree are instead present when
// their pointer is non-null. The record owns those strings, the column array and the tree, so it
// must be initialised before first use and finalised at the end.
void SectionPr_initialise(SectionPr *r) {
  if (r == nullptr) return;
  memset(r, 0, sizeof *r);
  // Lengths are in twips, 1440 to the inch: a page of 8.5 by 11 inches with side margins of 1.25
  // inches. No mask bit is set for these defaults, so they are neither merged nor written as
  // properties, yet addColumns still computes with them.
  r->pageWidth = 12240;
  r->pageHeight = 15840;
  r->top = 1440;
  r->right = 1800;
  r->bottom = 1440;
  r->left = 1800;
  r->header = 720;
  r->footer = 720;
}

// Releases everything the record owns and nulls the pointers, so the release is not repeated by a
// second call. Page size, margins and the other numbers keep their values; only the mask marks
// them as no longer given.
void SectionPr_finalise(SectionPr *r) {
  if (r == nullptr) return;
  for (char *&id : r->relIds) {
    Pal_Mem_free(id);
    id = nullptr;
  }
  Pal_Mem_free(r->cols);
  r->cols = nullptr;
  // The counts have to go to zero with the array, or SectionPr_Cols_addCol would believe there is
  // room and write through a null pointer.
  r->colEntries = r->colCapacity = 0;
  char **ids[] = {&r->rsidR, &r->rsidRPr, &r->rsidSect};
  for (char **s : ids) {
    Pal_Mem_free(*s);
    *s = nullptr;
  }
  r->mask = 0;
  XmlTree_destroy((XmlTree *)r->kept);
  r->kept = nullptr;
}

int SectionPr_setHeaderFooterRelIds(SectionPr *r, const char *id, int slot) {
  if (r == nullptr) return Error_MissingArgument;
  // Even slots are headers and odd ones footers: 0 and 1 for even pages, 2 and 3 for the default,
  // 4 and 5 for the remaining type, as parseReference assigns them.
  if (slot < 0 || slot > 5) return Error_BadArgument;
  return Wordml_setString(&r->relIds[slot], id);
}

// Slots are inherited one by one: an empty slot in the source leaves the target's reference in
// place. A failure part way leaves the earlier slots already replaced.
int SectionPr_applyHdrFtrRef(const SectionPr *s, SectionPr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  for (int i = 0; i < 6; i++) {
    if (s->relIds[i] == nullptr) continue;
    int err = Wordml_setString(&t->relIds[i], s->relIds[i]);
    if (err != 0) return err;
  }
  return 0;
}

// The setters below pass a null field for a null record, so the record has to be checked before
// the field is used. Null text never sets the bit, though it does not clear one set earlier.
static int setRsid(SectionPr *r, char **field, uint32_t bit, const char *text) {
  if (r == nullptr) return Error_MissingArgument;
  int err = Wordml_setString(field, text);
  if (err == 0 && text != nullptr) r->mask |= bit;
  return err;
}

int SectionPr_setRsidR(SectionPr *r, const char *t) { return setRsid(r, r ? &r->rsidR : nullptr, SectionPr_RsidR, t); }
int SectionPr_setRsidRPr(SectionPr *r, const char *t) {
  return setRsid(r, r ? &r->rsidRPr : nullptr, SectionPr_RsidRPr, t);
}
int SectionPr_setRsidSect(SectionPr *r, const char *t) {
  return setRsid(r, r ? &r->rsidSect : nullptr, SectionPr_RsidSect, t);
}

int SectionPr_Cols_addCol(SectionPr *r, int32_t space, int32_t width) {
  if (r == nullptr) return Error_MissingArgument;
  // The array grows by doubling, to 4, 8, 16 and so on. The new block goes into a local first, so
  // when the allocation fails the old array stays valid and owned by the record.
  if (r->colEntries == r->colCapacity) {
    int32_t next = r->colCapacity == 0 ? 4 : r->colCapacity * 2;
    SectionPr_Col *cols = (SectionPr_Col *)Pal_Mem_realloc(r->cols, (size_t)next * sizeof *cols);
    if (cols == nullptr) return Error_OutOfMemory;
    r->cols = cols;
    r->colCapacity = next;
  }
  r->cols[r->colEntries++] = {space, width};
  // Adding a column marks the columns as given, even if no enclosing element has set the bit yet.
  r->mask |= SectionPr_Columns;
  return 0;
}

// The outputs are written only on success; an index outside the stored entries is an error.
int SectionPr_Cols_getCol(const SectionPr *r, int32_t i, int32_t *space, int32_t *width) {
  if (r == nullptr || space == nullptr || width == nullptr) return Error_MissingArgument;
  if (i < 0 || i >= r->colEntries) return Error_BadArgument;
  *space = r->cols[i].space;
  *width = r->cols[i].width;
  return 0;
}

int SectionPr_applyTo(const SectionPr *s, SectionPr *t) {
  if (s == nullptr || t == nullptr) return Error_MissingArgument;
  // Pairs a mask bit with a pointer to the member it guards, so a plain number joins the merge by
  // gaining one row in the table.
  struct Plain {
    uint32_t bit;
    int32_t SectionPr::*field;
  };
  static const Plain plain[] = {{SectionPr_PageWidth, &SectionPr::pageWidth}, {SectionPr_PageHeight, &SectionPr::pageHeight},
                                {SectionPr_Top, &SectionPr::top},             {SectionPr_Left, &SectionPr::left},
                                {SectionPr_Bottom, &SectionPr::bottom},       {SectionPr_Right, &SectionPr::right},
                                {SectionPr_Header, &SectionPr::header},       {SectionPr_Footer, &SectionPr::footer},
                                {SectionPr_PgNumFmt, &SectionPr::pgNumFmt},   {SectionPr_Orient, &SectionPr::orient},
                                {SectionPr_PaperCode, &SectionPr::paperCode}, {SectionPr_Gutter, &SectionPr::gutter}};
  for (const Plain &p : plain) {
    if (!(s->mask & p.bit)) continue;
    t->*p.field = s->*p.field;
    t->mask |= p.bit;
  }
  const uint32_t flagBits[] = {SectionPr_TitlePage, SectionPr_Bidi};
  for (uint32_t bit : flagBits) {
    if (!(s->mask & bit)) continue;
    t->mask |= bit;
    // Replaces the target's bit with the source's, so an explicit "off" overrides an "on" from a
    // lower layer.
    t->value = (t->value & ~bit) | (s->value & bit);
  }
  int err = 0;
  if (s->rsidR != nullptr && (err = SectionPr_setRsidR(t, s->rsidR)) != 0) return err;
  if (s->rsidRPr != nullptr && (err = SectionPr_setRsidRPr(t, s->rsidRPr)) != 0) return err;
  if (s->rsidSect != nullptr && (err = SectionPr_setRsidSect(t, s->rsidSect)) != 0) return err;
  if (s->mask & SectionPr_Columns) {
    t->colCount = s->colCount;
    t->colSpace = s->colSpace;
    t->equalWidth = s->equalWidth;
    t->separator = s->separator;
    t->mask |= SectionPr_Columns;
    for (int32_t i = 0; i < s->colEntries; i++)
      if ((err = SectionPr_Cols_addCol(t, s->cols[i].space, s->cols[i].width)) != 0) return err;
  }
  if (s->kept != nullptr) {
    // The copy is made before the target's tree is destroyed, so a failed clone leaves the target
    // intact. Sharing the pointer instead would make both records free the same tree.
    XmlTree *copy = nullptr;
    if ((err = XmlTree_clone((XmlTree *)s->kept, &copy)) != 0) return err;
    XmlTree_destroy((XmlTree *)t->kept);
    t->kept = copy;
  }
  const uint32_t grid = SectionPr_GridLines | SectionPr_GridLinesAndChars | SectionPr_GridSnapToChars |
                        SectionPr_DocGrid | SectionPr_GridCharSpace;
  if (s->mask & grid) {
    t->gridType = s->gridType;
    t->gridLinePitch = s->gridLinePitch;
    t->gridCharSpace = s->gridCharSpace;
    // The grid bits are replaced as a group. Merely adding the source's bits could leave two grid
    // types marked at once, for example lines from the source beside snapToChars from the target.
    t->mask = (t->mask & ~grid) | (s->mask & grid);
  }
  return SectionPr_applyHdrFtrRef(s, t);
}

/* ---- the parser ---- */

struct SectionPr_Ml {
  // First member, so that the void pointer given to a handler can be cast to Wordml_Ml.
  Wordml_Ml base;
};

namespace {

const char *att(void *p, OoxmlTagId tag, const char **a) { return Wordml_Ml_attribute((Wordml_Ml *)p, tag, a); }
// A missing attribute reads as 0, so handlers that must tell it from a written zero test the
// pointer before calling this.
int32_t number(const char *v) { return v != nullptr ? Pal_strtol(v, nullptr, 0) : 0; }

int parsePgSz(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  if (const char *w = att(p, W_w, a)) r->pageWidth = (int32_t)Pal_strtoul(w, nullptr, 0), r->mask |= SectionPr_PageWidth;
  if (const char *h = att(p, W_h, a)) r->pageHeight = (int32_t)Pal_strtoul(h, nullptr, 0), r->mask |= SectionPr_PageHeight;
  // Kept for saving: the size read is the page's as it stands.
  const char *orient = att(p, W_orient, a);
  // An unknown orientation is ignored and sets no bit, so an earlier value stays. The comparison
  // stores 1 for landscape and 0 for portrait.
  if (orient != nullptr && (strcmp(orient, "portrait") == 0 || strcmp(orient, "landscape") == 0))
    r->orient = strcmp(orient, "landscape") == 0, r->mask |= SectionPr_Orient;
  if (const char *code = att(p, W_code, a)) r->paperCode = number(code), r->mask |= SectionPr_PaperCode;
  return 0;
}

int parsePgMar(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  struct Item {
    OoxmlTagId tag;
    int32_t *field;
  } items[] = {{W_top, &r->top}, {W_right, &r->right}, {W_bottom, &r->bottom}, {W_left, &r->left}};
  // All four margins are required. A missing one ends the handler with the margins before it
  // already stored, but the mask bits are set only after the loop, so none of them is reported as
  // given by this element.
  for (const Item &item : items) {
    const char *v = att(p, item.tag, a);
    if (v == nullptr) return Wordml_Error_Misplaced;
    *item.field = number(v);
  }
  // Header and footer distances are optional, but a missing one becomes 0 and is still marked as
  // set, which replaces the default of 720.
  r->header = number(att(p, W_header, a));
  r->footer = number(att(p, W_footer, a));
  if (const char *gutter = att(p, W_gutter, a)) r->gutter = number(gutter), r->mask |= SectionPr_Gutter;
  r->mask |= SectionPr_Top | SectionPr_Right | SectionPr_Bottom | SectionPr_Left | SectionPr_Header | SectionPr_Footer;
  return 0;
}

int parseCols(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  const char *equal = att(p, W_equalWidth, a), *sep = att(p, W_sep, a);
  // Columns are of equal width unless the element says otherwise. A missing count becomes 0, which
  // makes addColumns fall back to the individually listed columns.
  r->equalWidth = equal != nullptr ? Schema_ParseSt_onOff(equal) : 1;
  r->colCount = number(att(p, W_num, a));
  r->separator = sep != nullptr ? Schema_ParseSt_onOff(sep) : 0;
  r->colSpace = number(att(p, W_space, a));
  r->mask |= SectionPr_Columns;
  return 0;
}

int parseCol(void *p, const char **a, void *record) {
  int32_t space = number(att(p, W_space, a)), width = number(att(p, W_w, a));
  // Negative gaps and widths are raised to 0 before they are stored.
  return SectionPr_Cols_addCol((SectionPr *)record, space < 0 ? 0 : space, width < 0 ? 0 : width);
}

int parseDocGrid(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  const char *type = att(p, W_type, a);
  r->gridType = type == nullptr                        ? 0
                : strcmp(type, "lines") == 0          ? 1
                : strcmp(type, "linesAndChars") == 0  ? 2
                : strcmp(type, "snapToChars") == 0    ? 3
                                                      : 0;
  r->gridLinePitch = number(att(p, W_linePitch, a));
  const char *charSpace = att(p, W_charSpace, a);
  r->gridCharSpace = number(charSpace);
  // The old type bits are cleared first, so a repeated element with another type does not leave
  // two types marked.
  r->mask &= ~(uint32_t)(SectionPr_GridLines | SectionPr_GridLinesAndChars | SectionPr_GridSnapToChars |
                         SectionPr_GridCharSpace);
  // This bit records that a grid element was seen at all, even when its type is missing or unknown
  // and gridType is 0.
  r->mask |= SectionPr_DocGrid | (charSpace != nullptr ? SectionPr_GridCharSpace : 0);
  // Relies on the three type bits being adjacent in the order lines, linesAndChars, snapToChars;
  // type 3 shifts the first by two places.
  if (r->gridType > 0) r->mask |= SectionPr_GridLines << (r->gridType - 1);
  return 0;
}

int parseFlag(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  // Any tag other than titlePg is taken for bidi, so registering a third element for this handler
  // also means extending this choice.
  uint32_t bit = ((Wordml_Ml *)p)->current == W_titlePg ? SectionPr_TitlePage : SectionPr_Bidi;
  r->mask |= bit;
  if (Schema_ParseSt_onOff(att(p, W_val, a))) r->value |= bit;
  else r->value &= ~bit;
  return 0;
}

int parsePgNumType(void *p, const char **a, void *record) {
  SectionPr *r = (SectionPr *)record;
  if (const char *fmt = att(p, W_fmt, a)) r->pgNumFmt = Schema_ParseSt_numberFormat(fmt), r->mask |= SectionPr_PgNumFmt;
  return 0;
}

int parseReference(void *p, const char **a, void *record) {
  const char *type = att(p, W_type, a);
  if (type == nullptr) return Wordml_Error_Misplaced;
  // The type gives the header slot and a footer takes the one after it, so a default footer lands
  // in 2 + 1 = 3. Any type besides "even" and "default" goes to slot 4 or 5.
  int slot = strcmp(type, "even") == 0 ? 0 : strcmp(type, "default") == 0 ? 2 : 4;
  if (((Wordml_Ml *)p)->current == W_footerReference) slot++;
  const char *id = att(p, R_id, a);
  // A reference without an id is skipped without an error, unlike one without a type.
  return id != nullptr ? SectionPr_setHeaderFooterRelIds((SectionPr *)record, id, slot) : 0;
}

// Two handlers appear twice, parseFlag and parseReference; they tell their elements apart by the
// parser's current tag.
Wordml_HandlerEntry kSectionTable[] = {
    {W_pgSz, parsePgSz},         {W_pgMar, parsePgMar},           {W_cols, parseCols},
    {W_col, parseCol},           {W_docGrid, parseDocGrid},       {W_titlePg, parseFlag},
    {W_bidi, parseFlag},         {W_pgNumType, parsePgNumType},   {W_headerReference, parseReference},
    {W_footerReference, parseReference},
};

} // namespace

int SectionPr_Ml_create(Wordml_Context *context, char **namespaceState, SectionPr_Ml **parser) {
  return Wordml_Ml_create(context, namespaceState, kSectionTable, sizeof kSectionTable / sizeof kSectionTable[0],
                          sizeof(SectionPr_Ml), (void **)parser);
}

int SectionPr_Ml_parseElement(SectionPr_Ml *parser, const Wordml_Element *element, SectionPr *record) {
  return Wordml_Ml_parse(parser != nullptr ? &parser->base : nullptr, element, record);
}

void SectionPr_Ml_destroy(SectionPr_Ml *parser) { Pal_Mem_free(parser); }

int SectionPr_Ml_reads(const SectionPr_Ml *parser, OoxmlTagId tag) {
  return Wordml_Ml_reads(parser != nullptr ? &parser->base : nullptr, tag);
}

/* ---- conversion ---- */

namespace {

int addColumns(const SectionPr *r, Edr_StyleRule *rule) {
  int32_t flags = (r->equalWidth ? Edr_Style_Columns_EqualSpacing : 0) | (r->separator ? Edr_Style_Columns_LineBetween : 0);
  // The width between the side margins. Widening the first operand makes the whole subtraction
  // 64-bit, so extreme values from a document cannot overflow it.
  int64_t text = (int64_t)r->pageWidth - r->left - r->right;
  int32_t n = 0;
  // Equal layout needs a count; without one the listed columns are used, even if equalWidth is
  // set.
  bool equal = r->equalWidth && r->colCount > 0;
  if (equal) n = r->colCount;
  else n = r->colEntries;
  // No columns, or more than the limit, is no error: the section simply gets no column property.
  if (n <= 0 || n > SectionPr_MaxColumns) return 0;
  if (!equal) {
    // A single column that is wider than the text area, counting the gap after it, drops the whole
    // column property, while the rest of the section is still converted. The last column has no
    // gap to count.
    for (int32_t i = 0; i < n; i++)
      if ((int64_t)r->cols[i].width + (i == n - 1 ? 0 : r->cols[i].space) > text) return 0;
  }
  Edr_Style_Columns *cols = nullptr;
  int err = Edr_Style_Columns_create(&cols, n, flags, 0);
  if (err != 0) return err;
  // Takes the n - 1 gaps off the text width and divides the rest evenly. The default page leaves
  // 12240 - 1800 - 1800 = 8640 twips, so two columns with a gap of 720 get (8640 - 720) / 2 = 3960
  // each.
  int64_t width = equal ? (text + (int64_t)r->colSpace * (1 - n)) / n : 0;
  for (int32_t i = 0; i < n; i++) {
    Edr_Style_Column c;
    if (equal) {
      c.width = Wordml_toInches(width, 1440);
      c.spacing = i == n - 1 ? 0 : Wordml_toInches(r->colSpace, 1440);
    } else {
      c.width = Wordml_toInches(r->cols[i].width, 1440);
      c.spacing = i == n - 1 ? 0 : Wordml_toInches(r->cols[i].space, 1440);
    }
    Edr_Style_Columns_fill(cols, i, &c);
  }
  Edr_Style_Property p;
  Edr_Style_setPropertyColumns(&p, cols);
  err = Edr_StyleRule_addProperty(rule, &p);
  // Needed on success and failure alike; the columns are not freed separately once the property
  // holds them.
  Edr_Style_destroyProperty(&p);
  return err;
}

} // namespace

// Writes only what the mask marks as given, with twips converted at 1440 to the inch. The first
// error stops all later steps. The result is stored in *rule without looking at what was there,
// and only on success.
int SectionPr_Edr_transformToStyleRule(const SectionPr *r, Edr_StyleRule **rule) {
  if (r == nullptr || rule == nullptr) return Error_MissingArgument;
  Edr_StyleRule *made = nullptr;
  int err = Edr_StyleRule_create(&made);
  if (err != 0) return err;
  // A zero width is treated as not given, and so is a zero height below; margins, by contrast, may
  // be zero.
  if ((r->mask & SectionPr_PageWidth) && r->pageWidth != 0)
    err = Wordml_addLengthProperty(made, Edr_StyleP_Width, Wordml_toInches(r->pageWidth, 1440));
  if (err == 0 && (r->mask & SectionPr_PageHeight) && r->pageHeight != 0)
    err = Wordml_addLengthProperty(made, Edr_StyleP_Height, Wordml_toInches(r->pageHeight, 1440));
  if (err == 0 && (r->mask & SectionPr_Left)) {
    err = Wordml_addLengthProperty(made, Edr_StyleP_MarginLeft, Wordml_toInches(r->left, 1440));
    // The left margin is written a second time as the offset for tab stops, so the two have to
    // change together.
    if (err == 0) err = Wordml_addLengthProperty(made, Edr_StyleP_KeldaTabstopOffset, Wordml_toInches(r->left, 1440));
  }
  if (err == 0 && (r->mask & SectionPr_Right))
    err = Wordml_addLengthProperty(made, Edr_StyleP_MarginRight, Wordml_toInches(r->right, 1440));
  if (err == 0 && (r->mask & SectionPr_Top))
    err = Wordml_addLengthProperty(made, Edr_StyleP_MarginTop, Wordml_toInches(r->top, 1440));
  if (err == 0 && (r->mask & SectionPr_Bottom))
    err = Wordml_addLengthProperty(made, Edr_StyleP_MarginBottom, Wordml_toInches(r->bottom, 1440));
  if (err == 0 && (r->mask & SectionPr_Columns)) err = addColumns(r, made);
  // Only the plain "lines" grid yields a line height; the other two grid types are kept in the
  // record but produce no property here.
  if (err == 0 && (r->mask & SectionPr_GridLines) && r->gridType == 1)
    err = Wordml_addLengthProperty(made, Edr_StyleP_KeldaLineGridHeight, Wordml_toInches(r->gridLinePitch, 1440));
  if (err != 0) {
    Edr_StyleRule_destroy(made);
    return err;
  }
  *rule = made;
  return 0;
}
