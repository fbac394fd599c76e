// The reader's layer over the document and style models: the document
// record with its group types and base style sheet, groups, unit and colour
// conversions, property adders, borders, and style rules registered under
// numeric style names with equal rules shared.
#include <string.h>
#include <strings.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/fonts/font.h"
#include "libraries/fonts/fonts_slot.h"
#include "libraries/hwp/hwp_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

// Eight names, each ended by its own NUL; the literal's implicit NUL then adds an empty name that
// ends the list. Hangul_Edr_Document_create numbers the types 1 to 8, so a new name means changing
// its loop too.
const char GroupTypeNames[] = "document\0image\0paragraph\0section\0table\0tableCell\0tableRow\0textGroup\0";
const int32_t DefaultTabWidth = 52434, TabOffset = 77404;

// Indexed by a border's type. Several types share a keyword: 2, 4, 5 and 6 all become dashed, 8
// and 11 double. Entry 0 is not reached, because Hangul_Edr_setBorder returns first for type 0.
const uint16_t BorderKeywords[12] = {0,
                                     Edr_StyleV_Solid,
                                     Edr_StyleV_Dashed,
                                     Edr_StyleV_Dotted,
                                     Edr_StyleV_Dashed,
                                     Edr_StyleV_Dashed,
                                     Edr_StyleV_Dashed,
                                     Edr_StyleV_Dotted,
                                     Edr_StyleV_Double,
                                     Edr_StyleV_Ridge,
                                     Edr_StyleV_Ridge,
                                     Edr_StyleV_Double};
// Indexed by a border's thickness, at 65536 to the inch: 258 is 0.1 mm and 12901 is 5 mm. The
// widths must stay in rising order, since Hangul_Edr_getBorderInfo takes the first one larger than
// the line.
const int32_t BorderWidths[16] = {258, 310, 387, 516, 645, 774, 1032, 1290,
                                  1548, 1806, 2580, 3870, 5160, 7740, 10321, 12901};

// An index past the table gives 310, the same width as index 1. Hangul_Edr_getBorderInfo starts
// from 16 to get this result when no entry matches.
int32_t borderWidth(uint8_t thickness) { return thickness < 16 ? BorderWidths[thickness] : 310; }

// The advance of "01234567" in the named face at 8 points; the fall-back
// when the face is not installed (the font engine would substitute another).
int32_t tabWidth(Kelda_Context *ctx) {
  if (ctx == nullptr || Fonts_slot(ctx)->fonts == nullptr) return DefaultTabWidth;
  const char *name = "Haansoft Batang";
  Font_Handle *font = nullptr;
  int err = Font_open(ctx, &name, 1, 3, nullptr, &font);
  // A font that cannot be opened does not fail document creation. Error 1, out of memory, is
  // marked as ignored because the caller only sees the default width.
  if (err != 0 || font == nullptr) {
    if (err == 1) Error_setIgnoreErrOom();
    return DefaultTabWidth;
  }
  const char *got = Font_getDefaultName(font);
  int32_t width = DefaultTabWidth;
  // The open can succeed with a substitute face, whose digits would have other widths, so the
  // measurement counts only when the name matches, in any letter case.
  if (got != nullptr && strcasecmp(got, name) == 0) {
    static const uint16_t digits[8] = {'0', '1', '2', '3', '4', '5', '6', '7'};
    int fit = 0;
    int32_t box[4] = {};
    // The size 0x80000 is 8 in 16.16 fixed point. A failed measurement or an empty box leaves the
    // default width in place.
    if (Font_measureText(font, 0x80000, 0, nullptr, 0x84489, digits, 8, 0, 0, &fit, box) == 0 && box[2] > 0)
      width = box[2];
  }
  Font_close(font);
  return width;
}

} // namespace

/* ---- units and colours ---------------------------------------------------------------------- */

int32_t Hangul_lengthFromHwp(uint32_t v) {
  // Converts 1/7200 inch units to 65536 per inch, hundreds and remainder apart: 7250 gives 72 *
  // 65536 / 72 = 65536 plus 50 * 65536 / 7200 = 455, so 65991. Results fit the signed return type
  // for inputs below 235929600.
  uint64_t whole = (uint64_t)(v / 100) * 65536 / 72;
  uint64_t part = (uint64_t)(v % 100) * 65536 / 7200;
  return (int32_t)(uint32_t)(whole + part);
}

// Only whole hundreds count, and the division truncates towards zero: 7250 gives 65536 where
// Hangul_lengthFromHwp gives 65991, 99 gives 0 and -150 gives -910.
int32_t Hangul_marginFromHwp(int64_t v) { return (int32_t)((v / 100) * 65536 / 72); }

// The 64-bit parameter lets callers pass a sum of margins without overflow first. The rounding is
// that of Hangul_marginFromHwp.
int32_t Hangul_positionFromHwp(int64_t v) { return (int32_t)((v / 100) * 65536 / 72); }

// Red is the lowest byte. The top byte is a transparency and is inverted into alpha, so 0x00FFFFFF
// is opaque white and a top byte of 0xFF gives alpha 0.
void Hangul_colourBytes(uint32_t c, uint8_t rgba[4]) {
  rgba[0] = (uint8_t)c;
  rgba[1] = (uint8_t)(c >> 8);
  rgba[2] = (uint8_t)(c >> 16);
  rgba[3] = (uint8_t)((c >> 24) ^ 0xFF);
}

/* ---- document and groups -------------------------------------------------------------------- */

int Hangul_Edr_Document_create(Kelda_Context *ctx, void *, Edr *doc, Edr_Obj root, Hangul_Document **out) {
  if (out == nullptr) return Hangul_Err_Missing;
  *out = nullptr;
  // Zeroed memory matters here: after a later failure Hangul_Edr_Document_destroy runs on the
  // half-filled record and tests the sheet pointer for null.
  Hangul_Document *d = (Hangul_Document *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return 1;
  d->root = (Hangul_Group *)Pal_Mem_calloc(1, sizeof *d->root);
  if (d->root == nullptr) {
    Pal_Mem_free(d);
    return 1;
  }
  d->doc = doc;
  // The root handle still belongs to the caller; destroying the record frees the wrapper but does
  // not release this handle.
  d->root->group = root;
  int err = 0;
  Ustrdict *dict = Ustrdict_create(GroupTypeNames);
  if (dict == nullptr) err = 1;
  if (err == 0) {
    // Once the document accepts the dictionary it is no longer freed here, and the record keeps
    // just a plain pointer to it. If it is refused, this function still owns it and destroys it.
    err = Edr_setStringDictionary(doc, dict);
    if (err != 0) Ustrdict_destroy(dict);
    else d->dictionary = dict;
  }
  for (int i = 0; i < 8; i++) d->types[i] = i + 1;
  if (err == 0) err = Edr_Obj_setGroupType(doc, root, Hangul_Type_Document);
  Edr_StyleSheet *sheet = nullptr;
  if (err == 0) err = Edr_StyleSheet_create(ctx, 2, &sheet);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p = {};
  if (err == 0) err = Hangul_Edr_addPropertyType(rule, &p, Edr_StyleP_Display, Edr_StyleV_Block);
  // These adders skip a value of 0, but both tab lengths are positive, so the base rule carries
  // them in every document.
  if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_KeldaTabstopWidth, tabWidth(ctx));
  if (err == 0) err = Hangul_Edr_addPropertyActualLength(rule, &p, Edr_StyleP_KeldaTabstopOffset, TabOffset);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, Hangul_BaseStyleId);
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  // Runs on success and failure alike. The rule was handed to the sheet by address, so after a
  // successful add the local pointer must no longer name the sheet's rule.
  Edr_StyleRule_destroy(rule);
  if (err == 0) {
    // The sheet needs two references, one for the record and one for the document. If the document
    // refuses it, one is dropped here and the other by Hangul_Edr_Document_destroy below.
    Edr_StyleSheet_createReference(sheet);
    d->sheet = sheet;
    err = Edr_addStyleSheet(doc, sheet);
    if (err != 0) Edr_StyleSheet_destroy(sheet); // the document's reference
  } else if (sheet != nullptr) {
    // The sheet was not stored in the record yet, so the cleanup below would miss it.
    Edr_StyleSheet_destroy(sheet);
  }
  if (err != 0) {
    Hangul_Edr_Document_destroy(&d);
    return err;
  }
  *out = d;
  return 0;
}

// Drops the record's own sheet reference and frees the root wrapper. The document, the root handle
// and the dictionary are left alone. A null record is accepted, and the caller's pointer is
// cleared so a second call does nothing.
void Hangul_Edr_Document_destroy(Hangul_Document **record) {
  if (record == nullptr || *record == nullptr) return;
  Hangul_Document *d = *record;
  Pal_Mem_free(d->root);
  if (d->sheet != nullptr) Edr_StyleSheet_destroy(d->sheet);
  Pal_Mem_free(d);
  *record = nullptr;
}

// Appends a group as the parent's last child. A type or style id of 0 means none and leaves that
// attribute unset. On success the caller owns the returned handle; on failure it is released here
// and *group stays null.
int Hangul_Edr_createGroup(Edr *doc, Edr_Obj parent, Edr_Obj *group, int32_t type, int32_t styleId) {
  if (group == nullptr) return Hangul_Err_Missing;
  *group = nullptr;
  Edr_Obj g = nullptr;
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g);
  if (err == 0 && styleId != 0) err = Edr_Obj_setGroupStyle(doc, g, styleId);
  if (err == 0 && type != 0) err = Edr_Obj_setGroupType(doc, g, type);
  if (err != 0) {
    if (g != nullptr) Edr_Obj_releaseHandle(doc, g);
    return err;
  }
  *group = g;
  return 0;
}

// The new record points at its parent without owning it, so the parent must outlive it.
// Hangul_Edr_Group_destroy releases the handle and the record together.
int Hangul_Edr_Group_create(Edr *doc, Hangul_Group *parent, Hangul_Group **record, int32_t type, int32_t styleId) {
  if (parent == nullptr || record == nullptr) return Hangul_Err_Missing;
  *record = nullptr;
  Hangul_Group *g = (Hangul_Group *)Pal_Mem_calloc(1, sizeof *g);
  if (g == nullptr) return 1;
  g->parent = parent;
  int err = Hangul_Edr_createGroup(doc, parent->group, &g->group, type, styleId);
  if (err != 0) {
    Pal_Mem_free(g);
    return err;
  }
  *record = g;
  return 0;
}

void Hangul_Edr_Group_destroy(Edr *doc, Hangul_Group **record) {
  if (doc == nullptr || record == nullptr || *record == nullptr) return;
  if ((*record)->group != nullptr) Edr_Obj_releaseHandle(doc, (*record)->group);
  Pal_Mem_free(*record);
  *record = nullptr;
}

/* ---- style rules ---------------------------------------------------------------------------- */

int32_t Hangul_Edr_getLastBaseSelectorId(Edr_StyleSheet *sheet) {
  // Returns the next free id, not the last one used: rules named 1 and 4 give 5, and an empty or
  // null sheet gives 1.
  int32_t last = 0;
  if (sheet != nullptr) {
    Edr_StyleSheet_lock(sheet);
    for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
      int32_t id = Edr_StyleRule_getSimpleSelector(r);
      if (id > last) last = id;
    }
    Edr_StyleSheet_unlock(sheet);
  }
  return last + 1 > 1 ? last + 1 : 1;
}

// On entry *id is a lower bound for a new id, and on success it holds the id to use. With *id at 0
// and rules 1 and 4 in the sheet, a new rule becomes 5. When an equal rule exists its id is
// returned and the caller's rule is destroyed and nulled.
int Hangul_Edr_addStyleRule(Edr_StyleRule **rule, int32_t *id, Edr_StyleSheet *sheet) {
  if (rule == nullptr || *rule == nullptr || id == nullptr || sheet == nullptr) return Hangul_Err_Missing;
  Edr_StyleSheet_lock(sheet);
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r)) {
    int32_t first = Edr_StyleRule_getSimpleSelector(r);
    if (Edr_StyleRule_areRulesEqual(r, *rule)) {
      Edr_StyleSheet_unlock(sheet);
      *id = first;
      Edr_StyleRule_destroy(*rule);
      *rule = nullptr;
      return 0;
    }
    // Tracks the highest id while the search goes on; a later equal rule still overwrites it with
    // its own id.
    if (first > *id) *id = first;
  }
  Edr_StyleSheet_unlock(sheet);
  // If this fails the rule remains the caller's to destroy.
  int err = Edr_StyleRule_setStyleNameSelector(*rule, *id + 1);
  if (err != 0) return err;
  *id += 1;
  return Edr_StyleSheet_addRule(sheet, rule);
}

// Makes an empty rule that already carries the next free id. The rule is not added to the sheet,
// so the id is not reserved: a second call before an add returns the same number.
int Hangul_Edr_createStyleRule(Edr_StyleRule **rule, int32_t *id, Edr_StyleSheet *sheet) {
  if (rule == nullptr || id == nullptr) return Hangul_Err_Missing;
  *rule = nullptr;
  *id = Hangul_Edr_getLastBaseSelectorId(sheet);
  int err = Edr_StyleRule_create(rule);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(*rule, *id);
  if (err != 0) {
    Edr_StyleRule_destroy(*rule);
    *rule = nullptr;
  }
  return err;
}

/* ---- property adders ------------------------------------------------------------------------ */

namespace {

int addScratch(Edr_StyleRule *rule, Edr_Style_Property *p) { return Edr_StyleRule_addProperty(rule, p); }

} // namespace

// Keyword 0 stands for no value and counts as success, so callers can pass table results straight
// through.
int Hangul_Edr_addPropertyType(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, uint16_t keyword) {
  if (keyword == 0) return 0;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyType(p, type, keyword);
  return addScratch(rule, p);
}

// Zero is skipped, so this adder cannot set a property explicitly to 0.
int Hangul_Edr_addPropertyNumber(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, int32_t number) {
  if (number == 0) return 0;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyNumber(p, type, number);
  return addScratch(rule, p);
}

// A fully transparent colour adds nothing: 0xFF000000 is skipped, while 0x00000000 is added as
// opaque black.
int Hangul_Edr_addPropertyColor(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, uint32_t colour) {
  uint8_t rgba[4];
  Hangul_colourBytes(colour, rgba);
  if (rgba[3] == 0) return 0;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyColor(p, type, rgba);
  return addScratch(rule, p);
}

// The length must already be at 65536 to the inch; Hangul_Edr_addPropertyLength is the variant
// that converts from HWP units.
int Hangul_Edr_addPropertyActualLength(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, int32_t length) {
  if (length == 0) return 0;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyLength(p, type, length);
  return addScratch(rule, p);
}

int Hangul_Edr_addPropertyLength(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, uint32_t hwp) {
  if (hwp == 0) return 0;
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyLength(p, type, Hangul_lengthFromHwp(hwp));
  return addScratch(rule, p);
}

// Unlike the other adders this one also writes 0, and it takes negative values.
int Hangul_Edr_addPropertyMargin(Edr_StyleRule *rule, Edr_Style_Property *p, int32_t type, int32_t hwp) {
  Edr_Style_clearProperty(p);
  Edr_Style_setPropertyLength(p, type, Hangul_marginFromHwp(hwp));
  return addScratch(rule, p);
}

namespace {

// Two HWP lengths as two properties, each left out when 0.
int addLengthPair(Edr_StyleRule *rule, int32_t typeA, uint32_t a, int32_t typeB, uint32_t b) {
  Edr_Style_Property p = {};
  int err = Hangul_Edr_addPropertyLength(rule, &p, typeA, a);
  if (err == 0) err = Hangul_Edr_addPropertyLength(rule, &p, typeB, b);
  return err;
}

} // namespace

int Hangul_Edr_addSizeStyle(Edr_StyleRule *rule, uint32_t width, uint32_t height) {
  return addLengthPair(rule, Edr_StyleP_Width, width, Edr_StyleP_Height, height);
}

int Hangul_Edr_addPostioningStyle(Edr_StyleRule *rule, uint32_t top, uint32_t left) {
  return addLengthPair(rule, Edr_StyleP_Top, top, Edr_StyleP_Left, left);
}

int Hangul_Edr_addSpacingStyle(Edr_StyleRule *rule, uint32_t spacing) {
  return addLengthPair(rule, Edr_StyleP_BorderSpacingX, spacing, Edr_StyleP_BorderSpacingY, spacing);
}

/* ---- borders -------------------------------------------------------------------------------- */

int Hangul_Edr_setBorder(Edr_StyleRule *rule, int32_t styleType, int32_t widthType, int32_t colourType,
                         const Hangul_Border *border) {
  if (rule == nullptr || border == nullptr) return Hangul_Err_Missing;
  // Type 0 is no border: style, width and colour are all left out.
  if (border->type == 0) return 0;
  uint16_t keyword = border->type < 12 ? BorderKeywords[border->type] : (uint16_t)Edr_StyleV_Solid;
  Edr_Style_Property p = {};
  int err = Hangul_Edr_addPropertyType(rule, &p, styleType, keyword);
  if (err == 0) {
    Edr_Style_clearProperty(&p);
    // borderWidth returns at least 258, so a border with a style also gets a visible width.
    Edr_Style_setPropertyLength(&p, widthType, borderWidth(border->thickness));
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) err = Hangul_Edr_addPropertyColor(rule, &p, colourType, border->colour);
  return err;
}

int Hangul_Edr_addBorderStyle(Edr_StyleRule *rule, const Hangul_BorderFill *entry, const Hangul_BorderFill *last,
                              const Hangul_BorderFill *first) {
  if (rule == nullptr || entry == nullptr) return Hangul_Err_Missing;
  static const int32_t sides[4][3] = {
      {Edr_StyleP_BorderLeftStyle, Edr_StyleP_BorderLeftWidth, Edr_StyleP_BorderLeftColor},
      {Edr_StyleP_BorderRightStyle, Edr_StyleP_BorderRightWidth, Edr_StyleP_BorderRightColor},
      {Edr_StyleP_BorderTopStyle, Edr_StyleP_BorderTopWidth, Edr_StyleP_BorderTopColor},
      {Edr_StyleP_BorderBottomStyle, Edr_StyleP_BorderBottomWidth, Edr_StyleP_BorderBottomColor}};
  // The rows of the table follow the order of entry->borders: left, right, top, bottom.
  for (int i = 0; i < 4; i++) {
    int err = Hangul_Edr_setBorder(rule, sides[i][0], sides[i][1], sides[i][2], &entry->borders[i]);
    if (err != 0) return err;
  }
  // The entry's own fill wins, then that of first, then that of last, although last comes earlier
  // in the parameter list.
  const Hangul_BorderFill *fill = entry->fill ? entry
                                  : first != nullptr && first->fill ? first
                                  : last != nullptr && last->fill   ? last
                                                                    : nullptr;
  if (fill == nullptr) return 0;
  Edr_Style_Property p = {};
  return Hangul_Edr_addPropertyColor(rule, &p, Edr_StyleP_BackgroundColor, fill->background);
}

int Hangul_Edr_getBorderInfo(const Hangul_ObjectInfo *object, Hangul_BorderFill *entry) {
  if (object == nullptr || entry == nullptr) return Hangul_Err_Missing;
  memset(entry, 0, sizeof *entry);
  uint8_t thickness = 16;
  // Picks the first table width above ten times the line thickness: 33 gives 330, so index 2 with
  // width 387.
  for (int i = 0; i < 16; i++)
    if (BorderWidths[i] > 10 * (int32_t)object->lineThickness) {
      thickness = (uint8_t)i;
      break;
    }
  for (int i = 0; i < 4; i++) {
    // The low four bits can give 12 to 15, which Hangul_Edr_setBorder draws as solid.
    entry->borders[i].type = object->lineStyle & 0xF;
    entry->borders[i].thickness = thickness;
    entry->borders[i].colour = object->lineColour;
  }
  entry->fill = object->fillType == 1;
  entry->background = object->fillColour;
  return 0;
}
