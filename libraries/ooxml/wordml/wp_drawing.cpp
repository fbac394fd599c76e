// Drawings of WordprocessingML parts; see wp_drawing.h.
#include "libraries/ooxml/wordml/wp_drawing.h"

#include <string.h>

#include "libraries/drawing/edr_picture.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/ooxml/wordml/wordml_shared.h"

namespace {

// Finds the name by a linear search of the WordDrawing name table and builds the tag id from its
// index there, so ids compare equal to those the part reader resolves through the same table. A
// name the table lacks gives Ooxml_TagId_Unknown.
OoxmlTagId wp(const char *name) {
  const Ooxml_NameTable *t = &Ooxml_nameTables[Ooxml_Slot_WordDrawing];
  for (uint32_t i = 0; i < t->count; i++)
    if (strcmp(t->names[i], name) == 0) return Ooxml_TagId_make(Ooxml_Slot_WordDrawing, i);
  return Ooxml_TagId_Unknown;
}

// Compares only what follows the last colon of each attribute name, so any prefix matches and the
// first hit wins. The result points into the caller's array and is not a copy.
const char *attr(const char **a, const char *local) {
  for (; a != nullptr && a[0] != nullptr; a += 2) {
    const char *colon = strrchr(a[0], ':');
    if (strcmp(colon != nullptr ? colon + 1 : a[0], local) == 0) return a[1];
  }
  return nullptr;
}

// The index of the match is the code that gets stored, ignoring case. Null and unlisted values
// both give -1, which the callers take as "keep the old value".
int findCode(const char *value, const char *const *names, int count) {
  if (value == nullptr) return -1;
  for (int i = 0; i < count; i++)
    if (Ustring_strcasecmp(value, names[i]) == 0) return i;
  return -1;
}

// The position in these lists is the stored code, so their order must not change:
// WpDrawing_drawObject tests hRel for 1 (column) and 6 (page), and vRel for 5 (page) and 6
// (paragraph). The code 8, one past the end, stands for not given.
const char *const kHRel[] = {"character", "column", "insideMargin", "leftMargin", "margin", "outsideMargin", "page",
                             "rightMargin"};
const char *const kVRel[] = {"bottomMargin", "insideMargin", "line", "margin", "outsideMargin", "page", "paragraph",
                             "topMargin"};
const char *const kHAlign[] = {"center", "inside", "left", "outside", "right"};
const char *const kVAlign[] = {"bottom", "center", "inside", "outside", "top"};
// Runs parallel to the sides array in WpDrawing_drawObject; an entry moved here must move there
// too.
const char *const kWrapText[] = {"bothSides", "largest", "left", "right"};

// EMUs as 16.16 inches, rounded to the nearest (halves away from zero), so
// that a length written back in EMUs and read again keeps its value.
int32_t toInches(int64_t emu) {
  const int64_t limit = INT64_MAX / 65536;
  if (emu > limit) return INT32_MAX;
  if (emu < -limit) return INT32_MIN;
  // Adding half the divisor before dividing rounds to nearest, and working on the magnitude makes
  // negative lengths mirror positive ones. 457200 EMU gives 32768 (half an inch), 7 EMU gives 1, 6
  // EMU gives 0 and -7 gives -1.
  int64_t magnitude = ((emu < 0 ? -emu : emu) * 65536 + 457200) / 914400;
  int64_t v = emu < 0 ? -magnitude : magnitude;
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

// Counts down from the top of the element stack: up 0 is the innermost open element itself, up 1
// its parent. Going past the bottom gives false.
bool parentIs(const WpDrawingInfo *info, int up, OoxmlTagId tag) {
  int i = info->depth - 1 - up;
  return i >= 0 && info->stack[i] == tag;
}

} // namespace

int WpDrawingInfo_initialise(WpDrawingInfo *info, Wordml_Context *tc, const uint16_t *partName, char **prefixes,
                             Edr_Obj run) {
  if (info == nullptr || tc == nullptr) return Error_MissingArgument;
  // Clearing also resets partRels, so a caller that has the relationships already must set them
  // after this call. It leaves wrapType 0 too, so an anchor without a wrap element is drawn as if
  // it had wrapNone.
  memset(info, 0, sizeof *info);
  info->tc = tc;
  info->partName = partName;
  info->kind = 2;
  info->hRel = info->vRel = 8;
  info->id = -1;
  info->wrapSide = 4;
  if (!Drawingml_AutoShape_createContext(&info->shape, tc->ooxml, prefixes, info, run, nullptr))
    return Wordml_Error_NoDrawingContext;
  return 0;
}

void WpDrawingInfo_finalise(WpDrawingInfo *info) {
  if (info == nullptr) return;
  Drawingml_AutoShape_destroyContext(&info->shape);
  info->depth = 0;
  // Kind 2 makes a later WpDrawing_drawObject return 0 before it reaches the destroyed context.
  info->kind = 2;
}

int WpDrawing_startElement(WpDrawingInfo *info, const char *name, OoxmlTagId tag, const char **a) {
  if (info == nullptr) return Error_MissingArgument;
  // Checked before anything is stored, so a 257th nested level fails without changing the record.
  if (info->depth >= WpDrawing_MaxDepth) return Wordml_Error_Misplaced;
  int forwarded = 0, err = 0;
  if (Ooxml_TagId_slot(tag) == Ooxml_Slot_WordDrawing) {
    const char *v;
    if (tag == wp("anchor")) {
      info->kind = 0;
      // The comparison is exact: only "1" and "true" set the flag, and another value clears it.
      if ((v = attr(a, "behindDoc")) != nullptr) info->behindDoc = strcmp(v, "1") == 0 || strcmp(v, "true") == 0;
      if ((v = attr(a, "relativeHeight")) != nullptr) info->relativeHeight = (int32_t)Pal_strtol(v, nullptr, 0);
    } else if (tag == wp("inline")) {
      info->kind = 1;
    } else if (tag == wp("docPr")) {
      if ((v = attr(a, "id")) != nullptr) info->id = Pal_atoi(v);
    } else if (tag == wp("extent")) {
      if ((v = attr(a, "cx")) != nullptr) info->cx = Pal_atoi64(v);
      if ((v = attr(a, "cy")) != nullptr) info->cy = Pal_atoi64(v);
    } else if (tag == wp("positionH")) {
      int k = findCode(attr(a, "relativeFrom"), kHRel, 8);
      if (k >= 0) info->hRel = k;
    } else if (tag == wp("positionV")) {
      int k = findCode(attr(a, "relativeFrom"), kVRel, 8);
      if (k >= 0) info->vRel = k;
    } else if (tag == wp("wrapNone")) {
      info->wrapType = 0;
    } else if (tag == wp("wrapSquare") || tag == wp("wrapTight") || tag == wp("wrapThrough")) {
      info->wrapType = tag == wp("wrapSquare") ? 1 : tag == wp("wrapTight") ? 2 : 3;
      int k = findCode(attr(a, "wrapText"), kWrapText, 4);
      if (k >= 0) info->wrapSide = k;
    } else if (tag == wp("wrapTopAndBottom")) {
      info->wrapType = 4;
    }
  } else if (Ooxml_TagId_slot(tag) != Ooxml_Slot_MarkupCompatibility) {
    // Elements of the other namespaces go on under their qualified name. Markup compatibility
    // wrappers are neither read nor forwarded, but they are still pushed below so that their end
    // tags balance.
    err = Drawingml_AutoShape_addStartElement(info->shape, name, a);
    forwarded = 1;
  }
  // Pushed even when the drawing context reported an error. The forwarded flag is kept per level
  // so that the context gets an end for exactly those elements whose start it was given.
  info->stack[info->depth] = tag;
  info->forwarded[info->depth] = (uint8_t)forwarded;
  info->depth++;
  return err;
}

int WpDrawing_endElement(WpDrawingInfo *info) {
  if (info == nullptr || info->depth == 0) return Wordml_Error_Misplaced;
  // Decrementing first makes depth the index of the element being closed.
  info->depth--;
  return info->forwarded[info->depth] ? Drawingml_AutoShape_addEndElement(info->shape) : 0;
}

int WpDrawing_characterData(WpDrawingInfo *info, const char *text, int length) {
  if (info == nullptr || info->depth == 0) return 0;
  OoxmlTagId tag = info->stack[info->depth - 1];
  // Tested before the copy below, so text for the drawing context is passed on at its full length.
  if (info->forwarded[info->depth - 1]) return Drawingml_AutoShape_addCharacterData(info->shape, text, length);
  char buf[32];
  // The text comes with a length and no terminator, while the number parser and findCode need a
  // terminated string. 31 characters hold any 64-bit number with its sign.
  int n = length < 31 ? length : 31;
  memcpy(buf, text, (size_t)n);
  buf[n] = 0;
  // The innermost element is posOffset or align itself, so the axis is read from its parent, one
  // level up. Under neither parent, nothing is stored.
  bool h = parentIs(info, 1, wp("positionH")), v = parentIs(info, 1, wp("positionV"));
  if (tag == wp("posOffset")) {
    if (h) info->hOffset = Pal_atoi64(buf);
    if (v) info->vOffset = Pal_atoi64(buf);
  } else if (tag == wp("align")) {
    // The alignment's code takes the reference's place, as the reader of
    // positions expects.
    int k = findCode(buf, h ? kHAlign : kVAlign, 5);
    if (k >= 0 && h) info->hRel = k;
    if (k >= 0 && v) info->vRel = k;
  }
  return 0;
}

// Returns 1 only when the name was written. Otherwise *needed tells the cases apart: -1 when the
// id led to no part name, else the byte count including the terminator, so a call with size 0 can
// ask for the buffer size.
int handleRelsCallback(void *data, const char *id, char *buffer, int size, int *needed) {
  WpDrawingInfo *info = (WpDrawingInfo *)data;
  if (needed != nullptr) *needed = -1;
  if (info == nullptr || id == nullptr || info->tc == nullptr || info->tc->package == nullptr) return 0;
  uint16_t *wide = ustrdupchar(id);
  if (wide == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  Opc_Rels *rels = nullptr;
  Opc_Rel *rel = nullptr;
  uint16_t *name = nullptr;
  // A relationship list already read is borrowed; only a list opened here lands in rels. The close
  // below therefore never touches the borrowed one.
  int err = info->partRels != nullptr ? 0 : Opc_Rels_open(info->tc->package, info->partName, &rels);
  if (err == 0) err = Opc_Rels_getRelById(info->partRels != nullptr ? info->partRels : rels, wide, &rel);
  if (err == 0 && rel != nullptr && Opc_Rel_getMode(rel) == 0) err = Opc_Rel_resolveInternalPartName(rel, &name);
  // The result can only say found or not found, so running out of memory is recorded separately;
  // other errors simply count as not found.
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  Opc_Rels_close(rels);
  Pal_Mem_free(wide);
  if (name == nullptr) return 0;
  size_t length = 0;
  // Must count exactly as the writing loop below does, since the buffer check rests on it: one
  // byte below 0x80, two below 0x800, otherwise three. A name of 20 ASCII characters needs 21
  // bytes, and a size of 20 is refused.
  for (const uint16_t *u = name; *u != 0; u++) length += *u < 0x80 ? 1 : *u < 0x800 ? 2 : 3;
  if (needed != nullptr) *needed = (int)length + 1;
  int ok = 0;
  if (size > 0 && (size_t)size > length) {
    size_t n = 0;
    for (const uint16_t *u = name; *u != 0; u++) {
      uint16_t c = *u;
      if (c < 0x80) buffer[n++] = (char)c;
      else if (c < 0x800) buffer[n++] = (char)(0xC0 | c >> 6), buffer[n++] = (char)(0x80 | (c & 0x3F));
      else
        buffer[n++] = (char)(0xE0 | c >> 12), buffer[n++] = (char)(0x80 | ((c >> 6) & 0x3F)),
        buffer[n++] = (char)(0x80 | (c & 0x3F));
    }
    buffer[n] = 0;
    ok = 1;
  }
  Pal_Mem_free(name);
  return ok;
}

int WpDrawing_drawObject(WpDrawingInfo *info, Edr *doc, Edr_Obj run, Edr_Obj picture, int hidden) {
  if (info == nullptr || doc == nullptr || picture == nullptr) return Error_MissingArgument;
  // Neither an anchor nor an inline element was seen, so there is nothing to draw and this is no
  // error.
  if (info->kind == 2) return 0;
  (void)run;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  // Hidden takes precedence over the inline block display. A hidden drawing still goes through
  // sizing, placing and drawing below.
  if (err == 0 && hidden) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_Display, 0);
    err = Edr_StyleRule_addProperty(rule, &p);
  } else if (err == 0 && info->kind == 1) {
    // An inline drawing is a block of its size that flows in its line.
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyType(&p, Edr_StyleP_Display, Edr_StyleV_Block);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  const int32_t width = toInches(info->cx), height = toInches(info->cy);
  if (err == 0) err = Edr_Obj_setPictureSize(doc, picture, width, height);
  if (err == 0 && info->tc->drawingmlTheme != nullptr) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    int e = Drawingml_Theme_setupPalette(info->tc->drawingmlTheme, &p);
    // A palette that cannot be set up is left out and the drawing goes on; only a failure to add
    // the property stops it.
    if (e == 0) err = Edr_StyleRule_addProperty(rule, &p);
    Edr_Style_destroyProperty(&p);
  }
  if (err == 0 && info->kind == 1) {
    err = Edr_Obj_setPictureTextWrap(doc, picture, Edr_StyleV_Inline, 0, 0);
  } else if (err == 0) {
    // References without a keyword of their own, and the code 8, fall back to Margin. The call
    // below takes the vertical keyword and offset before the horizontal ones.
    uint16_t h = info->hRel == 1 ? Edr_StyleV_Column : info->hRel == 6 ? Edr_StyleV_Page : Edr_StyleV_Margin;
    uint16_t v = info->vRel == 6 ? Edr_StyleV_Paragraph : info->vRel == 5 ? Edr_StyleV_Page : Edr_StyleV_Margin;
    err = Edr_Obj_setPicturePosition(doc, picture, v, h, toInches(info->vOffset), toInches(info->hOffset));
    static const uint16_t sides[4] = {Edr_StyleV_BothSides, Edr_StyleV_LargestSide, Edr_StyleV_LeftSide,
                                      Edr_StyleV_RightSide};
    // A side applies only to square, tight and through wrapping. The value 4, not given, passes 0
    // and also keeps the index inside sides.
    uint16_t side = info->wrapType >= 1 && info->wrapType <= 3 && info->wrapSide < 4 ? sides[info->wrapSide] : 0;
    uint16_t wrap;
    int32_t z = info->relativeHeight;
    switch (info->wrapType) {
    // A drawing behind the text gets z 0 whatever its relativeHeight; the other cases keep that
    // height.
    case 0: wrap = info->behindDoc ? Edr_StyleV_Behind : Edr_StyleV_Front; if (info->behindDoc) z = 0; break;
    case 1: wrap = Edr_StyleV_Square; break;
    case 2: wrap = Edr_StyleV_Tight; break;
    case 3: wrap = Edr_StyleV_Through; break;
    default: wrap = Edr_StyleV_TopAndBottom; break;
    }
    if (err == 0) err = Edr_Obj_setPictureTextWrap(doc, picture, wrap, side, z);
  }
  // A visible anchored drawing without a theme palette leaves the rule empty, and the picture then
  // gets no group style.
  if (err == 0 && !Edr_StyleRule_isEmpty(rule)) {
    int32_t name = 0;
    err = Wordml_Stsh_addRuleUnique(info->tc->stsh, &rule, &name);
    if (err == 0) err = Edr_Obj_setGroupStyle(doc, picture, name);
  }
  // Reached on success and failure alike, to free a rule the style sheet did not take.
  Edr_StyleRule_destroy(rule);
  if (err != 0) return err;
  if (!Drawingml_AutoShape_setDataComplete(info->shape)) return Wordml_Error_NoDrawingContext;
  Edr_Obj target = picture;
  // An inline drawing is drawn into a new group inside the picture, an anchored one straight into
  // the picture. The handle of the new group is released at the end, also when a later step
  // failed.
  if (info->kind == 1) err = Edr_Primitive_group(doc, picture, Edr_InsertPosition_LastChild, 0, &target);
  if (err == 0 && info->tc->drawingmlTheme != nullptr) Drawingml_AutoShape_addTheme(info->shape, info->tc->drawingmlTheme);
  if (err == 0) err = Drawingml_AutoShape_setEdrGroup(info->shape, target);
  if (err == 0)
    err = Drawingml_AutoShape_registerServiceHandler(info->shape, 0, (Drawingml_ServiceFn)handleRelsCallback, info);
  // The box starts at the origin and uses the size given to the picture: an extent of 1828800 by
  // 914400 EMU gives 131072 by 65536.
  const int32_t box[4] = {0, 0, width, height};
  if (err == 0) err = Drawingml_AutoShape_setBoundingBox(info->shape, box);
  if (err == 0) err = Drawingml_AutoShape_draw(&info->shape, 1);
  if (info->kind == 1 && target != nullptr && target != picture) Edr_Obj_releaseHandle(doc, target);
  return err;
}

// Reverses the keyword choice of WpDrawing_drawObject, giving indexes into kHRel. References
// merged into Margin there come back as margin: rightMargin, 7, returns as 4.
int WpDrawing_imageAnchorStyleToHRel(uint16_t keyword) {
  return keyword == Edr_StyleV_Column ? 1 : keyword == Edr_StyleV_Page ? 6 : keyword == Edr_StyleV_Margin ? 4 : 8;
}

// The vertical counterpart, with indexes into kVRel; page is 5 here but 6 horizontally, so the two
// results are not interchangeable.
int WpDrawing_imageAnchorStyleToVRel(uint16_t keyword) {
  return keyword == Edr_StyleV_Paragraph ? 6 : keyword == Edr_StyleV_Page ? 5 : keyword == Edr_StyleV_Margin ? 3 : 8;
}
