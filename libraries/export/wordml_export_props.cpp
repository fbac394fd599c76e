// Property writers (w:rPr, w:pPr, w:sectPr) and the maps from the reader's
// stored values to WordprocessingML's simple-type strings. The maps index
// by the values the reader stores for the same strings (ooxml_values.h), so
// a value read and written comes back unchanged; a value outside a map
// leaves its attribute or element out rather than failing the save.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "libraries/export/wordml_export.h"
#include "libraries/ooxml/ooxml_values.h"
#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/section_pr.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/xml_tree.h"
#include "libraries/streams/xml_writer.h"

namespace {

// The array length is taken from the argument, so a map's range grows with its list. For three
// names, 2 gives the last one, while 3 and -1 give null.
template <size_t N> const char *pick(const char *const (&names)[N], int32_t value) {
  return value >= 0 && (size_t)value < N ? names[value] : nullptr;
}

} // namespace

// As the reader numbers them: 9 is no name.
const char *Export_Schema_MapSt_numberFormat(int32_t v) { return Schema_NameSt_numberFormat(v); }
const char *Export_Schema_MapSt_multiLevelType(int32_t v) {
  // The position of a name is its stored value: 0 is "hybridMultilevel" and 2 is "singleLevel".
  // Adding a name anywhere but at the end would change the meaning of the values after it.
  static const char *const n[] = {"hybridMultilevel", "multilevel", "singleLevel"};
  return pick(n, v);
}
// Any non-zero value counts as on, so a caller may pass a masked bit directly without reducing it
// to 0 or 1.
const char *Export_Schema_MapSt_onOff(int32_t v) { return v != 0 ? "1" : "0"; }
const char *Export_Schema_MapSt_levelSuffix(int32_t v) {
  static const char *const n[] = {"tab", "space", "nothing"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_underline(int32_t v) {
  // "none" is a name of its own at 11, just before "single" at 12. An underline switched off on
  // purpose is therefore written out, unlike a value of 18 or more, which yields null.
  static const char *const n[] = {"dash",   "dashDotDotHeavy", "dashDotHeavy", "dashedHeavy", "dashLong",
                                  "dashLongHeavy", "dotDash", "dotDotDash",  "dotted",      "dottedHeavy",
                                  "double", "none",            "single",       "thick",       "wave",
                                  "wavyHeavy", "wavyDouble",   "words"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_verticalAlign(int32_t v) {
  static const char *const n[] = {"subscript", "superscript", "baseline"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_tabJc(int32_t v) {
  static const char *const n[] = {"left", "center", "right", "decimal", "bar", "num", "clear"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_tabTlc(int32_t v) {
  static const char *const n[] = {"none", "dot", "hyphen", "underscore", "heavy", "middleDot"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_lineSpacingRule(int32_t v) {
  static const char *const n[] = {"atLeast", "auto", "exact"};
  return pick(n, v);
}
// Callers treat a null result differently: Export_ParagraphPr_writeKept writes "left" in its
// place, while Export_Numbering_writeLvl leaves the element out.
const char *Export_Schema_MapSt_jc(int32_t v) {
  static const char *const n[] = {"center", "left", "right", "both"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_tblLayoutType(int32_t v) {
  static const char *const n[] = {"auto", "fixed"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_hAnchor(int32_t v) {
  static const char *const n[] = {"margin", "page", "text"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_xAlign(int32_t v) {
  static const char *const n[] = {"center", "inside", "left", "outside", "right"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_yAlign(int32_t v) {
  static const char *const n[] = {"bottom", "center", "inline", "inside", "outside", "top"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_tblWidth(int32_t v) {
  static const char *const n[] = {"auto", "dxa", "nil", "pct"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_border(int32_t v) {
  static const char *const n[] = {"single", "thick", "double", "dotted", "dashed", "dotDash", "dotDotDash",
                                  "triple", "thinThickSmallGap", "thickThinSmallGap", "thinThickThinSmallGap",
                                  "thinThickMediumGap", "thickThinMediumGap", "thinThickThinMediumGap",
                                  "thinThickLargeGap", "thickThinLargeGap", "thinThickThinLargeGap", "wave",
                                  "doubleWave", "dashSmallGap", "dashDotStroked", "threeDEmboss", "threeDEngrave",
                                  "outset", "inset"};
  // This map never returns null, because the paragraph border loop passes the result straight on
  // as w:val. 24 gives "inset"; 25 and -1 both give "none".
  const char *s = pick(n, v);
  return s != nullptr ? s : "none";
}
const char *Export_Schema_MapSt_themeColor(int32_t v) {
  static const char *const n[] = {"accent1", "accent2",    "accent3", "accent4", "accent5", "accent6",
                                  "background1", "background2", "dark1", "dark2", "followedHyperlink",
                                  "hyperlink", "light1", "light2", "none", "text1", "text2"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_highlightColor(int32_t v) {
  static const char *const n[] = {"black", "blue", "cyan", "darkBlue", "darkCyan", "darkGray", "darkGreen",
                                  "darkMagenta", "darkRed", "darkYellow", "green", "lightGray", "magenta",
                                  "none", "red", "white", "yellow"};
  return pick(n, v);
}
// Stored values carry a group bit plus a position counted from 1: 9 to 12 are the major fonts and
// 129 to 132 the minor ones. 10 gives major[1], "majorBidi", and 131 gives minor[2],
// "minorEastAsia". A bare 8 or 128 becomes index -1 and yields null.
const char *Export_Schema_MapSt_theme(int32_t v) {
  static const char *const major[] = {"majorAscii", "majorBidi", "majorEastAsia", "majorHAnsi"};
  static const char *const minor[] = {"minorAscii", "minorBidi", "minorEastAsia", "minorHAnsi"};
  if (v & 8) return pick(major, v - 9);
  if (v & 128) return pick(minor, v - 129);
  return nullptr;
}
const char *Export_Schema_MapSt_hint(int32_t v) {
  static const char *const n[] = {"cs", "default", "eastAsia"};
  return pick(n, v);
}
const char *Export_Schema_MapSt_Shd(int32_t v) {
  static const char *const n[] = {
      "clear", "diagCross", "diagStripe", "horzCross", "horzStripe", "nil", "pct5", "pct10", "pct12", "pct15",
      "pct20", "pct25", "pct30", "pct35", "pct37", "pct40", "pct45", "pct50", "pct55", "pct60", "pct62", "pct65",
      "pct70", "pct75", "pct80", "pct85", "pct87", "pct90", "pct95", "solid", "thinDiagCross", "thinDiagStripe",
      "thinHorzCross", "thinHorzStripe", "thinReverseDiagStripe", "thinVertStripe", "reverseDiagStripe",
      "vertStripe"};
  return pick(n, v);
}
// Only 1 starts a merge. Everything else, 0 included, reads as "continue", so the result is never
// null.
const char *Export_Schema_MapSt_merge(int32_t v) { return v == 1 ? "restart" : "continue"; }
const char *Export_Schema_MapSt_verticalJc(int32_t v) {
  static const char *const n[] = {"both", "bottom", "center", "top"};
  return pick(n, v);
}

// Writes twelve binary digits, highest bit first: 2049 becomes "100000000001". 4096 would need a
// thirteenth digit and is refused, as is a buffer without room for the terminator, and the caller
// then writes no element.
char *Export_Schema_MapSt_cnf(uint32_t value, char *buffer, size_t size) {
  if (buffer == nullptr || value >= 4096 || size <= 12) return nullptr;
  for (int i = 0; i < 12; i++) buffer[i] = (value >> (11 - i)) & 1 ? '1' : '0';
  buffer[12] = 0;
  return buffer;
}

char *Export_Schema_MapSt_uCharHexNumber(uint32_t value, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  snprintf(buffer, size, "%X", value);
  return buffer;
}

// An automatic color ignores rgb. Otherwise the top byte is masked off and the rest padded to six
// digits, so 0xFF becomes "0000FF". The buffer needs seven bytes to avoid a shortened text.
char *Export_Schema_MapSt_hexColor(int32_t isAuto, uint32_t rgb, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  if (isAuto) snprintf(buffer, size, "auto");
  else snprintf(buffer, size, "%06X", rgb & 0xFFFFFF);
  return buffer;
}

// Returns the caller's buffer so that the call can stand directly as an argument. A buffer under
// 12 bytes would cut the longest negative number short without an error.
char *Export_Schema_MapSt_decimalNumber(int32_t value, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  snprintf(buffer, size, "%d", value);
  return buffer;
}

// 65536 units of the input make 1440 twips, so 32768 gives 720. 1024 is exactly 22.5 twips and
// becomes 23, and -1024 becomes -23. The arithmetic is 64-bit because neither the negated minimum
// nor the product with 1440 fits in 32 bits.
char *Export_Schema_MapSt_signedTwipsMeasure(int32_t value, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return nullptr;
  // Rounded to the nearest twip, halves away from zero alike on both
  // sides: a negative length read and saved again keeps its value.
  int64_t magnitude = ((value < 0 ? -(int64_t)value : (int64_t)value) * 1440 + 32768) / 65536;
  int64_t twips = value < 0 ? -magnitude : magnitude;
  snprintf(buffer, size, "%lld", (long long)twips);
  return buffer;
}

/* ---- shared with the other writers ---- */

namespace {

// Holds the number texts of one element; wide enough for INT_MIN.
struct Num {
  // All four methods share this buffer, so one Num can hold just one text at a time. An element
  // that needs two numbers in a single call uses two of them, as w:shd and w:col do.
  char text[16];
  const char *of(int32_t v) { return Export_Schema_MapSt_decimalNumber(v, text, sizeof text); }
  const char *hex(int32_t isAuto, uint32_t rgb) { return Export_Schema_MapSt_hexColor(isAuto, rgb, text, sizeof text); }
  const char *twips(int32_t v) { return Export_Schema_MapSt_signedTwipsMeasure(v, text, sizeof text); }
  const char *upperHex(uint32_t v) { return Export_Schema_MapSt_uCharHexNumber(v, text, sizeof text); }
};

int start(XmlWriter *w, const char *name) { return XmlWriter_startElement(w, name); }
int end(XmlWriter *w) { return XmlWriter_endElement(w); }
int attr(XmlWriter *w, const char *name, const char *value) { return XmlWriter_attribute(w, name, value); }

// A toggle: empty when on, w:val="0" when off.
int toggle(XmlWriter *w, const char *name, int on) {
  // An explicit off is not the same as a missing element: without it the property would fall back
  // to whatever the style says.
  return on ? Export_writeElementWithAttrs(w, name, 0) : Export_writeElementWithAttrs(w, name, 1, "w:val", "0");
}

int valElement(XmlWriter *w, const char *name, const char *value) {
  return Export_writeElementWithAttrs(w, name, 1, "w:val", value);
}

// A w:del or w:ins start with the change's attributes, left open.
int startRevision(const Export_Revision *d, const char *element, XmlWriter *w) {
  if (d == nullptr || w == nullptr) return Error_MissingArgument;
  int err = start(w, element);
  // w:id and w:author are required by the schema, so a missing id becomes "0" and a missing author
  // an empty text. The date is optional and stays null, which the loop takes as a reason to skip
  // it.
  const char *values[3] = {d->id != nullptr ? d->id : "0", d->author != nullptr ? d->author : "", d->date};
  static const char *const names[3] = {"w:id", "w:author", "w:date"};
  for (int i = 0; i < 3 && err == 0; i++) {
    if (values[i] == nullptr) continue;
    char *clean = nullptr;
    err = Export_getCleanUtf8(values[i], &clean);
    if (err == 0) err = attr(w, names[i], clean);
    Pal_Mem_free(clean);
  }
  return err;
}

} // namespace

int Export_Deletion_start(const Export_Revision *d, XmlWriter *w) { return startRevision(d, "w:del", w); }

int Export_Insertion_start(const Export_Revision *d, XmlWriter *w) { return startRevision(d, "w:ins", w); }

namespace {

/* ---- property markup kept as read ---- */

// Where an element stands among its siblings in ECMA-376's sequence of
// w:pPr, w:rPr or w:sectPr children; elements of other namespaces (the
// extensions) after them all.
typedef int (*RankFn)(const char *name);

// Ranks start at 1 because Kept_writeBefore reserves 0 for writing everything. A w: name that is
// not in the list shares the rank of the last listed one, and names with other prefixes rank one
// higher.
int rankIn(const char *name, const char *const *sequence, int count) {
  if (strncmp(name, "w:", 2) != 0) return count + 1;
  for (int i = 0; i < count; i++)
    if (strcmp(name + 2, sequence[i]) == 0) return i + 1;
  return count;
}

int paragraphRank(const char *name) {
  static const char *const sequence[] = {
      "pStyle", "keepNext", "keepLines", "pageBreakBefore", "framePr", "widowControl", "numPr",
      "suppressLineNumbers", "pBdr", "shd", "tabs", "suppressAutoHyphens", "kinsoku", "wordWrap", "overflowPunct",
      "topLinePunct", "autoSpaceDE", "autoSpaceDN", "bidi", "adjustRightInd", "snapToGrid", "spacing", "ind",
      "contextualSpacing", "mirrorIndents", "suppressOverlap", "jc", "textDirection", "textAlignment",
      "textboxTightWrap", "outlineLvl", "divId", "cnfStyle", "rPr", "sectPr", "pPrChange"};
  // The list has 36 names, with cnfStyle at 33 and rPr at 34. Giving extensions 33 puts them
  // behind the ordinary properties and ahead of the mark's w:rPr. Adding a name to the list before
  // cnfStyle means moving this number as well.
  int rank = rankIn(name, sequence, (int)(sizeof sequence / sizeof *sequence));
  // An extension of the paragraph still comes before the mark's properties.
  return strncmp(name, "w:", 2) != 0 ? 33 : rank;
}

int runRank(const char *name) {
  static const char *const sequence[] = {
      "rStyle", "rFonts", "b", "bCs", "i", "iCs", "caps", "smallCaps", "strike", "dstrike", "outline", "shadow",
      "emboss", "imprint", "noProof", "snapToGrid", "vanish", "webHidden", "color", "spacing", "w", "kern",
      "position", "sz", "szCs", "highlight", "u", "effect", "bdr", "shd", "fitText", "vertAlign", "rtl", "cs", "em",
      "lang", "eastAsianLayout", "specVanish", "oMath"};
  // There are 39 names, so an extension element ranks 40 and comes out only with the final flush
  // in writeRunPrWith.
  return rankIn(name, sequence, (int)(sizeof sequence / sizeof *sequence));
}

int sectionRank(const char *name) {
  static const char *const sequence[] = {
      "headerReference", "footerReference", "footnotePr", "endnotePr", "type", "pgSz", "pgMar", "paperSrc",
      "pgBorders", "lnNumType", "pgNumType", "cols", "formProt", "vAlign", "noEndnote", "titlePg", "textDirection",
      "bidi", "rtlGutter", "docGrid", "printerSettings", "sectPrChange"};
  // A kept w:type ranks 5 and therefore goes out before w:pgSz at 6, while a kept w:vAlign at 14
  // waits until w:titlePg, at 16, or a later element asks for its place.
  return rankIn(name, sequence, (int)(sizeof sequence / sizeof *sequence));
}

// The kept elements (the children of a kept tree's root) being merged,
// in their order, among the elements the writer makes.
struct Kept {
  // Borrowed: the tree has to outlive this struct, because the names point into it and each write
  // walks it again.
  XmlTree *tree;
  // May be null as long as Kept_writeBefore is called with rank 0 alone, since that test comes
  // first.
  RankFn rank;
  const char **names; // borrowed from the tree
  // next is the index of the first name not yet written. It runs from 0 to count and never goes
  // back, which is what keeps an element from being written twice.
  int count, next;
};

// Collects the names of the root's direct children. A null tree gives an empty list, and the later
// calls then do nothing. After a failure the names gathered so far are still held, so Kept_close
// is due in that case too.
int Kept_open(Kept *k, const void *tree, RankFn rank) {
  *k = {(XmlTree *)tree, rank, nullptr, 0, 0};
  if (tree == nullptr) return 0;
  struct Names {
    Kept *k;
    int depth, error;
  } n = {k, 0, 0};
  XmlTree_iterate(
      k->tree,
      [](void *user, const char *, const char *name, const char **) {
        Names *n = (Names *)user;
        // The root is at depth 1 and its children at 2. Deeper elements are counted but not
        // listed, as they travel with the child that holds them.
        if (++n->depth != 2) return 0;
        // The result goes into a separate variable first, so the old array stays reachable through
        // k->names, and Kept_close can free it, if growing it fails.
        const char **bigger = (const char **)Pal_Mem_realloc(n->k->names, (size_t)(n->k->count + 1) * sizeof *bigger);
        // The error is stored as well as returned, because Kept_open reads n.error and does not
        // use what XmlTree_iterate gives back.
        if (bigger == nullptr) return n->error = Error_OutOfMemory;
        n->k->names = bigger;
        n->k->names[n->k->count++] = name;
        return 0;
      },
      [](void *user) {
        ((Names *)user)->depth--;
        return 0;
      },
      nullptr, &n);
  return n.error;
}

// Frees the list alone; the strings in it and the tree belong to whoever supplied the tree.
void Kept_close(Kept *k) { Pal_Mem_free(k->names); }

bool Kept_any(const Kept *k) { return k->count > 0; }

// Writes the kept elements not yet written that stand before an element
// of the given rank (all of them for a rank of 0).
int Kept_writeBefore(Kept *k, int rank, XmlWriter *w) {
  // Stops at the first name whose rank is too high, so the kept elements stay in their own order.
  // With ranks 2, 13, 8 and a limit of 10, just the first is written, and the 8 waits behind the
  // 13.
  int from = k->next;
  while (k->next < k->count && (rank == 0 || k->rank(k->names[k->next]) < rank)) k->next++;
  // Most of the value of this test is speed: the copy below walks the whole tree, so it is skipped
  // when no new element has come due.
  if (k->next == from) return 0;
  struct Copy {
    XmlWriter *w;
    // child starts at -1, so the first element met at depth 2 becomes child 0 and matches the
    // index its name has in the list.
    int depth, child, from, to;
  } c = {w, 0, -1, from, k->next};
  return XmlTree_iterate(
      k->tree,
      [](void *user, const char *, const char *name, const char **a) {
        Copy *c = (Copy *)user;
        if (++c->depth == 2) c->child++;
        // Nested elements do not advance child, so they carry the index of the child around them
        // and a selected element is copied with its whole subtree. The root itself, at depth 1, is
        // never written.
        if (c->depth < 2 || c->child < c->from || c->child >= c->to) return 0;
        int err = XmlWriter_startElement(c->w, name);
        if (err == 0 && a != nullptr) err = XmlWriter_attributes(c->w, a);
        return err;
      },
      [](void *user) {
        Copy *c = (Copy *)user;
        // Has to be worked out before the depth is lowered. Afterwards a selected child would
        // appear to be at depth 1 and its end tag would be missing.
        bool inside = c->depth >= 2 && c->child >= c->from && c->child < c->to;
        c->depth--;
        return inside ? XmlWriter_endElement(c->w) : 0;
      },
      [](void *user, const char *bytes, int length) {
        Copy *c = (Copy *)user;
        // Text directly under the root has depth 1 and is dropped, so just text inside the
        // selected elements is copied.
        bool inside = c->depth >= 2 && c->child >= c->from && c->child < c->to;
        return inside ? XmlWriter_characters(c->w, bytes, (size_t)length) : 0;
      },
      &c);
}

// The run properties; a paragraph mark's insertion and deletion (when
// given) come first, and the kept elements (may be null) stand among them
// by their places in the schema.
int writeRunPrWith(const RunPr *r, const Export_Revision *insertion, const Export_Revision *deletion, Kept *k,
                   XmlWriter *w);

int writeRunPr(const RunPr *r, const Export_Revision *insertion, const Export_Revision *deletion, const void *kept,
               XmlWriter *w) {
  Kept k;
  int err = Kept_open(&k, kept, runRank);
  // With no property set, no revision and nothing kept, w:rPr is left out altogether. The other
  // writers can therefore call this without checking first.
  if (err == 0 && !RunPr_isSet(r, RunPr_Any) && insertion == nullptr && deletion == nullptr && !Kept_any(&k)) {
    Kept_close(&k);
    return 0;
  }
  if (err == 0) err = writeRunPrWith(r, insertion, deletion, &k, w);
  Kept_close(&k);
  return err;
}

int writeRunPrWith(const RunPr *r, const Export_Revision *insertion, const Export_Revision *deletion, Kept *k,
                   XmlWriter *w) {
  int err = start(w, "w:rPr");
  // In a paragraph mark's properties the revision is an empty element, so it is closed at once.
  // Both revisions stand ahead of all other children by the schema.
  if (err == 0 && insertion != nullptr) {
    err = Export_Insertion_start(insertion, w);
    if (err == 0) err = end(w);
  }
  if (err == 0 && deletion != nullptr) {
    err = Export_Deletion_start(deletion, w);
    if (err == 0) err = end(w);
  }
  // Two buffers, because w:shd needs the texts of its two colors at the same time.
  Num a, b;
  // The kept elements that stand before the one about to be written.
  auto before = [&](const char *name) { return err == 0 ? Kept_writeBefore(k, runRank(name), w) : err; };
  if (err == 0 && RunPr_isSet(r, RunPr_RStyle) && r->rStyle != nullptr) {
    err = before("w:rStyle");
    char *style = nullptr;
    if (err == 0) err = Export_getCleanUtf8(r->rStyle, &style);
    if (err == 0) err = valElement(w, "w:rStyle", style);
    Pal_Mem_free(style);
  }
  if (err == 0 && RunPr_isSet(r, RunPr_Color)) {
    err = before("w:color");
    if (err == 0) err = start(w, "w:color");
    // w:val is required, so it is written even when a theme color follows. An unknown theme value
    // drops the theme attribute and leaves the plain color.
    if (err == 0) err = attr(w, "w:val", a.hex(r->colorAuto, r->color));
    const char *theme = Export_Schema_MapSt_themeColor(r->themeColor);
    if (err == 0 && theme != nullptr) err = attr(w, "w:themeColor", theme);
    if (err == 0 && RunPr_isSet(r, RunPr_ThemeShade)) err = attr(w, "w:themeShade", b.upperHex(r->themeShade & 0xFF));
    else if (err == 0 && RunPr_isSet(r, RunPr_ThemeTint)) err = attr(w, "w:themeTint", b.upperHex(r->themeTint & 0xFF));
    if (err == 0) err = end(w);
  }
  if (err == 0 && RunPr_isSet(r, RunPr_Highlight)) {
    // The name is looked up before any kept element is released, so an unknown color changes
    // nothing in the output. Underline, vertical alignment and shading follow the same order.
    const char *h = Export_Schema_MapSt_highlightColor(r->highlight);
    if (h != nullptr) err = before("w:highlight");
    if (err == 0 && h != nullptr) err = valElement(w, "w:highlight", h);
  }
  // Decides whether w:rFonts is opened at all. An attribute added to this block needs its bit in
  // this mask as well; otherwise it would be lost whenever it is the only one set.
  if (err == 0 && (r->mask[0] & 0x7FC000u)) {
    err = before("w:rFonts");
    if (err == 0) err = start(w, "w:rFonts");
    const struct {
      int32_t code;
      const char *name;
      const char *font; // null for a theme attribute
      int32_t theme;
    } fonts[] = {{RunPr_FontHAnsi, "w:hAnsi", r->fontHAnsi, 0},
                 {RunPr_ThemeHAnsi, "w:hAnsiTheme", nullptr, r->themeHAnsi},
                 {RunPr_FontAscii, "w:ascii", r->fontAscii, 0},
                 {RunPr_ThemeAscii, "w:asciiTheme", nullptr, r->themeAscii},
                 {RunPr_FontEastAsia, "w:eastAsia", r->fontEastAsia, 0},
                 {RunPr_ThemeEastAsia, "w:eastAsiaTheme", nullptr, r->themeEastAsia},
                 {RunPr_FontCs, "w:cs", r->fontCs, 0},
                 {RunPr_ThemeCs, "w:cstheme", nullptr, r->themeCs}};
    for (const auto &f : fonts) {
      if (err != 0 || !RunPr_isSet(r, f.code)) continue;
      // The kind is decided by the code and not by a null font, since an ordinary font entry can
      // be set and still have no name. Such an entry is skipped instead of being read as a theme.
      bool isTheme = f.code == RunPr_ThemeHAnsi || f.code == RunPr_ThemeAscii || f.code == RunPr_ThemeEastAsia ||
                     f.code == RunPr_ThemeCs;
      if (isTheme) {
        const char *t = Export_Schema_MapSt_theme(f.theme);
        if (t != nullptr) err = attr(w, f.name, t);
      } else if (f.font != nullptr) {
        char *clean = nullptr;
        err = Export_getCleanUtf8(f.font, &clean);
        if (err == 0) err = attr(w, f.name, clean);
        Pal_Mem_free(clean);
      }
    }
    if (err == 0 && RunPr_isSet(r, RunPr_Hint)) {
      const char *h = Export_Schema_MapSt_hint(r->hint);
      if (h != nullptr) err = attr(w, "w:hint", h);
    }
    if (err == 0) err = end(w);
  }
  static const struct {
    const char *name;
    int32_t code;
  } toggles[] = {{"w:b", RunPr_Bold},         {"w:bCs", RunPr_BoldCs},       {"w:i", RunPr_Italic},
                 {"w:iCs", RunPr_ItalicCs},   {"w:cs", RunPr_Cs},            {"w:rtl", RunPr_Rtl},
                 {"w:caps", RunPr_Caps},      {"w:smallCaps", RunPr_SmallCaps}, {"w:strike", RunPr_Strike},
                 {"w:dstrike", RunPr_DStrike}, {"w:vanish", RunPr_Vanish},   {"w:emboss", RunPr_Emboss},
                 {"w:imprint", RunPr_Imprint}, {"w:outline", RunPr_Outline}, {"w:shadow", RunPr_Shadow}};
  // A property that was set to off is written with w:val="0", while one that was not set at all is
  // left out. The kept elements go first, inside the condition, so a failure there stops the
  // toggle too.
  for (const auto &t : toggles)
    if (err == 0 && RunPr_isSet(r, t.code) && (err = before(t.name)) == 0) err = toggle(w, t.name, RunPr_isOn(r, t.code));
  if (err == 0 && RunPr_isSet(r, RunPr_Size) && (err = before("w:sz")) == 0) err = valElement(w, "w:sz", a.of(r->size));
  if (err == 0 && RunPr_isSet(r, RunPr_SizeCs) && (err = before("w:szCs")) == 0)
    err = valElement(w, "w:szCs", a.of(r->sizeCs));
  if (err == 0 && RunPr_isSet(r, RunPr_Underline)) {
    const char *u = Export_Schema_MapSt_underline(r->underline);
    if (u != nullptr) err = before("w:u");
    if (err == 0 && u != nullptr) err = valElement(w, "w:u", u);
  }
  if (err == 0 && RunPr_isSet(r, RunPr_VertAlign)) {
    const char *v = Export_Schema_MapSt_verticalAlign(r->vertAlign);
    if (v != nullptr) err = before("w:vertAlign");
    if (err == 0 && v != nullptr) err = valElement(w, "w:vertAlign", v);
  }
  if (err == 0 && RunPr_isSet(r, RunPr_Shading)) {
    const char *pattern = Export_Schema_MapSt_Shd(r->shdPattern);
    if (pattern != nullptr) err = before("w:shd");
    // Both colors are formatted within one call, so each has its own buffer. With a single one,
    // w:color and w:fill would show the same text.
    if (err == 0 && pattern != nullptr)
      err = Export_writeElementWithAttrs(w, "w:shd", 3, "w:val", pattern, "w:color", a.hex(r->shdColorAuto, r->shdColor),
                                         "w:fill", b.hex(r->shdFillAuto, r->shdFill));
  }
  // Rank 0 releases all that is left, such as extensions and elements that rank above the last one
  // written here.
  if (err == 0) err = Kept_writeBefore(k, 0, w);
  if (err == 0) err = end(w);
  return err;
}

} // namespace

// Writes the kept elements bare, with no element around them, so the caller must have the parent
// open. A null rank function is enough because everything is asked for at once, and a null tree
// writes nothing.
int Export_writeKeptElements(const void *kept, XmlWriter *w) {
  if (w == nullptr) return Error_MissingArgument;
  Kept k;
  int err = Kept_open(&k, kept, nullptr);
  if (err == 0) err = Kept_writeBefore(&k, 0, w);
  Kept_close(&k);
  return err;
}

int Export_RunPr_write(const RunPr *r, XmlWriter *w) { return Export_RunPr_writeKept(r, nullptr, w); }

int Export_RunPr_writeKept(const RunPr *r, const void *kept, XmlWriter *w) {
  // r is required even when there are only kept elements to write. An initialised, empty RunPr
  // serves then, as Export_ParagraphPr_writeKept shows.
  if (r == nullptr || w == nullptr) return Error_MissingArgument;
  return writeRunPr(r, nullptr, nullptr, kept, w);
}

int Export_ParagraphPr_write(const ParagraphPr *p, const RunPr *mark, const SectionPr *sectPr, XmlWriter *w) {
  return Export_ParagraphPr_writeMarked(p, mark, nullptr, nullptr, sectPr, w);
}

int Export_ParagraphPr_writeMarked(const ParagraphPr *p, const RunPr *mark, const Export_Revision *markInsertion,
                                   const Export_Revision *markDeletion, const SectionPr *sectPr, XmlWriter *w) {
  return Export_ParagraphPr_writeKept(p, nullptr, mark, nullptr, markInsertion, markDeletion, sectPr, w);
}

// The paragraph writer that the two shorter forms end in. Any of the inputs except the writer may
// be null, and w:pPr is written even if it stays empty. Inside it come the paragraph's own and
// kept elements, then the mark's w:rPr, then w:sectPr, which is the order the schema wants.
int Export_ParagraphPr_writeKept(const ParagraphPr *p, const void *kept, const RunPr *mark, const void *markKept,
                                 const Export_Revision *markInsertion, const Export_Revision *markDeletion,
                                 const SectionPr *sectPr, XmlWriter *w) {
  if (w == nullptr) return Error_MissingArgument;
  Kept k;
  int err = Kept_open(&k, kept, paragraphRank);
  if (err == 0) err = start(w, "w:pPr");
  // The kept elements that stand before the one about to be written.
  auto before = [&](const char *name) { return err == 0 ? Kept_writeBefore(&k, paragraphRank(name), w) : err; };
  Num a;
  if (p != nullptr) {
    // The style needs no call to before: its rank is 1, and no kept element can rank lower.
    if (err == 0 && ParagraphPr_isSet(p, ParagraphPr_PStyle) && p->pStyle != nullptr) {
      char *style = nullptr;
      err = Export_getCleanUtf8(p->pStyle, &style);
      if (err == 0) err = valElement(w, "w:pStyle", style);
      Pal_Mem_free(style);
    }
    if (err == 0 && ParagraphPr_isSet(p, ParagraphPr_Borders) && p->borderCount > 0) {
      static const char *const sides[] = {"w:top", "w:left", "w:bottom", "w:right", "w:between"};
      err = before("w:pBdr");
      if (err == 0) err = start(w, "w:pBdr");
      for (int32_t i = 0; i < p->borderCount && err == 0; i++) {
        int32_t side = 0, style = 0;
        ParagraphPr_getBorder(p, i, &side, &style);
        // A side outside 0 to 4 has no element name and is skipped without failing the save; 2,
        // for example, writes w:bottom.
        if (side < 0 || side > 4) continue;
        err = valElement(w, sides[side], Export_Schema_MapSt_border(style));
      }
      if (err == 0) err = end(w);
    }
    // The test is on the mask and not on the value, so a numId of 0 is written. In
    // WordprocessingML that value takes a paragraph out of the list its style gives it.
    if (err == 0 && (p->mask & (ParagraphPr_NumId | ParagraphPr_Ilvl))) {
      err = before("w:numPr");
      if (err == 0) err = start(w, "w:numPr");
      if (err == 0 && (p->mask & ParagraphPr_Ilvl)) err = valElement(w, "w:ilvl", a.of(p->ilvl));
      if (err == 0 && (p->mask & ParagraphPr_NumId)) err = valElement(w, "w:numId", a.of(p->numId));
      if (err == 0) err = end(w);
    }
    if (err == 0 && ParagraphPr_isSet(p, ParagraphPr_Tabs) && p->tabCount > 0) {
      err = before("w:tabs");
      if (err == 0) err = start(w, "w:tabs");
      for (int32_t i = 0; i < p->tabCount && err == 0; i++) {
        int32_t position = 0, leader = 0, alignment = 0;
        ParagraphPr_getTab(p, i, &position, &leader, &alignment);
        const char *jc = Export_Schema_MapSt_tabJc(alignment);
        const char *tlc = Export_Schema_MapSt_tabTlc(leader);
        // A tab is never dropped for an unknown name: the alignment falls back to "left" and the
        // leader to "none". Losing the stop would shift the text that follows it.
        err = Export_writeElementWithAttrs(w, "w:tab", 3, "w:val", jc != nullptr ? jc : "left", "w:leader",
                                           tlc != nullptr ? tlc : "none", "w:pos", a.of(position));
      }
      if (err == 0) err = end(w);
    }
    // Opens w:spacing when at least one of the attributes below may apply. The mask has eight bits
    // for the eight attributes, and a new one has to be added in both places.
    if (err == 0 && (p->mask & 0x3FC000u)) {
      err = before("w:spacing");
      if (err == 0) err = start(w, "w:spacing");
      if (err == 0 && (p->mask & ParagraphPr_Before)) err = attr(w, "w:before", a.of(p->before));
      if (err == 0 && (p->mask & ParagraphPr_BeforeAuto) && p->beforeAuto) err = attr(w, "w:beforeAutospacing", "1");
      if (err == 0 && (p->mask & ParagraphPr_After)) err = attr(w, "w:after", a.of(p->after));
      if (err == 0 && (p->mask & ParagraphPr_AfterAuto) && p->afterAuto) err = attr(w, "w:afterAutospacing", "1");
      if (err == 0 && (p->mask & ParagraphPr_Line)) err = attr(w, "w:line", a.of(p->line));
      if (err == 0 && (p->mask & ParagraphPr_LineRule)) {
        const char *rule = Export_Schema_MapSt_lineSpacingRule(p->lineRule);
        if (rule != nullptr) err = attr(w, "w:lineRule", rule);
      }
      if (err == 0 && (p->mask & ParagraphPr_BeforeLines)) err = attr(w, "w:beforeLines", a.of(p->beforeLines));
      if (err == 0 && (p->mask & ParagraphPr_AfterLines)) err = attr(w, "w:afterLines", a.of(p->afterLines));
      if (err == 0) err = end(w);
    }
    // The mask covers eight bits and the table has eight rows. A row whose bit is missing from the
    // mask would be written just when another indent happens to be set.
    if (err == 0 && (p->mask & 0xFF0u)) {
      err = before("w:ind");
      if (err == 0) err = start(w, "w:ind");
      const struct {
        uint32_t bit;
        const char *name;
        int32_t value;
      } ind[] = {{ParagraphPr_LeftChars, "w:leftChars", p->leftChars},
                 {ParagraphPr_Left, "w:left", p->left},
                 {ParagraphPr_RightChars, "w:rightChars", p->rightChars},
                 {ParagraphPr_Right, "w:right", p->right},
                 {ParagraphPr_FirstLineChars, "w:firstLineChars", p->firstLineChars},
                 {ParagraphPr_FirstLine, "w:firstLine", p->firstLine},
                 {ParagraphPr_HangingChars, "w:hangingChars", p->hangingChars},
                 {ParagraphPr_Hanging, "w:hanging", p->hanging}};
      for (const auto &i : ind)
        if (err == 0 && (p->mask & i.bit)) err = attr(w, i.name, a.of(i.value));
      if (err == 0) err = end(w);
    }
    // mask tells whether the property was given and value tells which way. A given off is written
    // as "0", so it still overrides the style.
    if (err == 0 && (p->mask & ParagraphPr_ContextualSpacing) && (err = before("w:contextualSpacing")) == 0)
      err = valElement(w, "w:contextualSpacing", Export_Schema_MapSt_onOff(p->value & ParagraphPr_ContextualSpacing));
    if (err == 0 && (p->mask & ParagraphPr_Bidi) && (err = before("w:bidi")) == 0) err = toggle(w, "w:bidi", (p->value & ParagraphPr_Bidi) != 0);
    if (err == 0 && (p->mask & ParagraphPr_WordWrap) && (err = before("w:wordWrap")) == 0) err = toggle(w, "w:wordWrap", (p->value & ParagraphPr_WordWrap) != 0);
    if (err == 0 && (p->mask & ParagraphPr_Jc)) {
      const char *jc = Export_Schema_MapSt_jc(p->jc);
      err = before("w:jc");
      if (err == 0) err = valElement(w, "w:jc", jc != nullptr ? jc : "left");
    }
    // Only the off state is written, since a paragraph without this element snaps to the grid by
    // default.
    if (err == 0 && (p->mask & ParagraphPr_SnapToGrid) && p->snapToGrid == 0 && (err = before("w:snapToGrid")) == 0)
      err = valElement(w, "w:snapToGrid", "0");
    // The table style's conditions the paragraph stands in, as read.
    char cnf[16];
    // The digits are made before the kept elements are released. A value of 4096 or more gives
    // null, which ends the condition there and leaves the element out.
    if (err == 0 && (p->mask & ParagraphPr_CnfStyle) && Export_Schema_MapSt_cnf(p->cnfStyle, cnf, sizeof cnf) != nullptr &&
        (err = before("w:cnfStyle")) == 0)
      err = valElement(w, "w:cnfStyle", cnf);
  }
  // Whatever is left is released here because w:rPr and w:sectPr have to come after the
  // paragraph's own properties.
  if (err == 0) err = Kept_writeBefore(&k, 0, w);
  if (err == 0 && (mark != nullptr || markInsertion != nullptr || markDeletion != nullptr || markKept != nullptr)) {
    // Stands in for a missing mark, so that a revision or kept elements can be written without
    // one. It has nothing set and adds no property of its own.
    RunPr none;
    RunPr_initialise(&none);
    err = writeRunPr(mark != nullptr ? mark : &none, markInsertion, markDeletion, markKept, w);
    RunPr_finalise(&none);
  }
  if (err == 0 && sectPr != nullptr) err = Export_SectionPr_write(sectPr, w);
  if (err == 0) err = end(w);
  Kept_close(&k);
  return err;
}

int Export_SectionPr_write(const SectionPr *s, XmlWriter *w) {
  if (s == nullptr || w == nullptr) return Error_MissingArgument;
  Kept k;
  // The kept elements come from the section record itself, so this writer has no separate form
  // that takes a tree.
  int err = Kept_open(&k, s->kept, sectionRank);
  if (err == 0) err = start(w, "w:sectPr");
  // The kept elements that stand before the one about to be written.
  auto before = [&](const char *name) { return err == 0 ? Kept_writeBefore(&k, sectionRank(name), w) : err; };
  const struct {
    uint32_t bit;
    const char *name;
    const char *value;
  } rsids[] = {{SectionPr_RsidR, "w:rsidR", s->rsidR}, {SectionPr_RsidRPr, "w:rsidRPr", s->rsidRPr},
               {SectionPr_RsidSect, "w:rsidSect", s->rsidSect}};
  // These are attributes of w:sectPr and have to be written before the first child. A set bit with
  // a null text is skipped.
  for (const auto &r : rsids) {
    if (err != 0 || !(s->mask & r.bit) || r.value == nullptr) continue;
    char *clean = nullptr;
    err = Export_getCleanUtf8(r.value, &clean);
    if (err == 0) err = attr(w, r.name, clean);
    Pal_Mem_free(clean);
  }
  static const char *const types[] = {"even", "default", "first"};
  // Slots pair up by page type: slot 3 has its lowest bit set and 3 / 2 is 1, which makes it the
  // default footer. A null id is a slot that is unused or was cleared by sectionHeaders, and it
  // gets no reference.
  for (int slot = 0; slot < 6 && err == 0; slot++) {
    if (s->relIds[slot] == nullptr) continue;
    char *id = nullptr;
    err = Export_getCleanUtf8(s->relIds[slot], &id);
    if (err == 0)
      err = Export_writeElementWithAttrs(w, (slot & 1) ? "w:footerReference" : "w:headerReference", 2, "w:type",
                                         types[slot / 2], "r:id", id);
    Pal_Mem_free(id);
  }
  Num a;
  if (err == 0 && (s->mask & (SectionPr_PageWidth | SectionPr_PageHeight))) {
    err = before("w:pgSz");
    if (err == 0) err = start(w, "w:pgSz");
    if (err == 0 && (s->mask & SectionPr_PageWidth)) err = attr(w, "w:w", a.of(s->pageWidth));
    if (err == 0 && (s->mask & SectionPr_PageHeight)) err = attr(w, "w:h", a.of(s->pageHeight));
    if (err == 0 && (s->mask & SectionPr_Orient)) err = attr(w, "w:orient", s->orient ? "landscape" : "portrait");
    if (err == 0 && (s->mask & SectionPr_PaperCode)) err = attr(w, "w:code", a.of(s->paperCode));
    if (err == 0) err = end(w);
  }
  if (err == 0 && (s->mask & 0x3F0u)) {
    err = before("w:pgMar");
    if (err == 0) err = start(w, "w:pgMar");
    const struct {
      uint32_t bit;
      const char *name;
      int32_t value;
    } margins[] = {{SectionPr_Top, "w:top", s->top},          {SectionPr_Right, "w:right", s->right},
                   {SectionPr_Bottom, "w:bottom", s->bottom}, {SectionPr_Left, "w:left", s->left},
                   {SectionPr_Header, "w:header", s->header}, {SectionPr_Footer, "w:footer", s->footer},
                   {SectionPr_Gutter, "w:gutter", s->gutter}};
    for (const auto &m : margins)
      if (err == 0 && (s->mask & m.bit)) err = attr(w, m.name, a.of(m.value));
    if (err == 0) err = end(w);
  }
  // Values equal to the schema's defaults stay unwritten: one column, no separator, equal widths.
  // The spacing is written in each case, so a section with a single column still yields w:cols
  // with w:space.
  if (err == 0 && (s->mask & SectionPr_Columns)) {
    err = before("w:cols");
    if (err == 0) err = start(w, "w:cols");
    if (err == 0 && s->colCount > 1) err = attr(w, "w:num", a.of(s->colCount));
    if (err == 0 && s->separator) err = attr(w, "w:sep", "1");
    if (err == 0) err = attr(w, "w:space", a.of(s->colSpace));
    if (err == 0 && !s->equalWidth) err = attr(w, "w:equalWidth", "0");
    for (int32_t i = 0; i < s->colEntries && err == 0; i++) {
      int32_t space = 0, width = 0;
      // A column that cannot be read ends the list but not the save, as the result is not put into
      // err.
      if (SectionPr_Cols_getCol(s, i, &space, &width) != 0) break;
      Num b;
      err = Export_writeElementWithAttrs(w, "w:col", 2, "w:w", a.of(width), "w:space", b.of(space));
    }
    if (err == 0) err = end(w);
  }
  // Written only when the property is both given and on. Here off is the same as leaving the
  // element out, so no w:val="0" is needed; w:titlePg is handled alike.
  if (err == 0 && (s->mask & SectionPr_Bidi) && (s->value & SectionPr_Bidi) && (err = before("w:bidi")) == 0)
    err = Export_writeElementWithAttrs(w, "w:bidi", 0);
  if (err == 0 && (s->mask & SectionPr_TitlePage) && (s->value & SectionPr_TitlePage) && (err = before("w:titlePg")) == 0)
    err = Export_writeElementWithAttrs(w, "w:titlePg", 0);
  if (err == 0 && (s->mask & SectionPr_PgNumFmt)) {
    const char *fmt = Export_Schema_MapSt_numberFormat(s->pgNumFmt);
    // The kept elements are released only once the format is known to have a name, so an unknown
    // one leaves the output as if no format had been set.
    if (fmt != nullptr && (err = before("w:pgNumType")) == 0)
      err = Export_writeElementWithAttrs(w, "w:pgNumType", 1, "w:fmt", fmt);
  }
  // A document grid read of any type goes back, with its character pitch
  // when it had one.
  if (err == 0 && (s->mask & (0xE0000u | SectionPr_DocGrid))) {
    err = before("w:docGrid");
    if (err == 0) err = start(w, "w:docGrid");
    static const char *const grids[] = {nullptr, "lines", "linesAndChars", "snapToChars"};
    // Types 1 to 3 have names. Any other value, 0 included, drops w:type but still writes
    // w:linePitch, so the pitch is not lost with it.
    const char *type = s->gridType >= 1 && s->gridType <= 3 ? grids[s->gridType] : nullptr;
    if (err == 0 && type != nullptr) err = attr(w, "w:type", type);
    if (err == 0) err = attr(w, "w:linePitch", a.of(s->gridLinePitch));
    // A buffer of its own for the character pitch, used only when the mask shows that one was
    // given.
    Num b;
    if (err == 0 && (s->mask & SectionPr_GridCharSpace)) err = attr(w, "w:charSpace", b.of(s->gridCharSpace));
    if (err == 0) err = end(w);
  }
  // Releases what ranks above the elements written so far, ending with extensions, whose rank of
  // 23 lies past the 22 listed names.
  if (err == 0) err = Kept_writeBefore(&k, 0, w);
  if (err == 0) err = end(w);
  Kept_close(&k);
  return err;
}
