// Fills, lines and colours: the clr, clrTrans, pattFill, gradient, blipFill
// and ln tables, and the fill rows of the shape-property table.
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/edr/edr.h"
#include "libraries/files/url.h"
#include "libraries/images/image.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/rasteriser/fixed_point.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// Fallback given to fills, lines and gradient stops before their colour child is read; it remains
// if no child sets a colour.
const uint8_t Red[4] = {255, 0, 0, 255};

// Returns the record attached to this very node, and only if it is a colour record.
// Drml_colourTarget differs in that it climbs the tree and follows the bgClr redirection.
Drml_ColorContext *own(Drml_Parser_Node *node) {
  Drml_ColorContext *c = (Drml_ColorContext *)Drml_Parser_userData(node);
  return c != nullptr && c->kind == Drml_Record_Colour ? c : nullptr;
}

/* ---- colour elements ---- */

struct SchemeName {
  const char *name;
  // The index stored in the colour property. It is unrelated to the position in the table, whose
  // order serves the search in schemeSlot.
  uint16_t slot;
};

// Sorted without regard to case.
const SchemeName schemeNames[] = {{"accent1", 12}, {"accent2", 13}, {"accent3", 14}, {"accent4", 15},
                                  {"accent5", 16}, {"accent6", 17}, {"bg1", 18},     {"bg2", 19},
                                  {"dk1", 0},      {"dk2", 2},      {"folHlink", 20}, {"hlink", 21},
                                  {"lt1", 1},      {"lt2", 3},      {"phClr", 24},   {"tx1", 22},
                                  {"tx2", 23}};

// Folds ASCII letters alone and compares bytes as unsigned. It returns a negative, zero or
// positive value like strcmp, and the x == 0 test ends the loop when both strings finish together.
int caseCompare(const char *a, const char *b) {
  for (;; a++, b++) {
    int x = (unsigned char)*a, y = (unsigned char)*b;
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y || x == 0) return x - y;
  }
}

// Binary search, so an entry added out of order could make names unfindable. "tx1" is compared
// with dk1, then lt2, then tx1, and gives slot 22. Unknown names give -1. name must not be null;
// colourStart checks that first.
int schemeSlot(const char *name) {
  int lo = 0, hi = (int)(sizeof schemeNames / sizeof schemeNames[0]);
  while (lo < hi) {
    int mid = (lo + hi) / 2;
    int c = caseCompare(name, schemeNames[mid].name);
    if (c == 0) return schemeNames[mid].slot;
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return -1;
}

// Exactly six hexadecimal digits.
int hexRgb(const char *text, uint8_t rgba[4]) {
  // The length test also turns away a leading "#" and the three-digit short form.
  if (text == nullptr || strlen(text) != 6) return 0;
  uint32_t v = 0;
  for (int i = 0; i < 6; i++) {
    char c = text[i];
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return 0;
    v = v << 4 | (uint32_t)d;
  }
  // Written only after all six digits have passed, so a failed call leaves the caller's array as
  // it was. "1F497D" gives 31, 73, 125 with alpha 255.
  rgba[0] = (uint8_t)(v >> 16), rgba[1] = (uint8_t)(v >> 8), rgba[2] = (uint8_t)v, rgba[3] = 255;
  return 1;
}

// Replaces the record's value with a plain colour under the property type chosen at preset time,
// so the same code serves fills, lines and gradient stops. The old value is destroyed first
// because it may own data such as transforms.
void setDirect(Drml_ColorContext *c, const uint8_t rgba[4]) {
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
  Edr_Style_setPropertyColor(&c->colour, c->propertyType, rgba);
  c->given = 1;
}

// One handler for the six colour elements. It changes the colour record of the enclosing element,
// and the end handler of that element later writes the result to a rule. Bad or missing values
// fail the parse, except in scrgbClr, which fills the gaps.
void colourStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ColorContext *c = Drml_colourTarget(Drml_Parser_parent(node));
  if (c == nullptr) return;
  OoxmlTagId tag = Drml_Parser_tagId(node);
  // The starting red matters for scrgbClr: a missing r stays 255, while a missing g or b stays 0.
  uint8_t rgba[4] = {255, 0, 0, 255};
  if (tag == Drml_A("srgbClr") || tag == Drml_A("sysClr")) {
    // A system colour is taken from the lastClr value saved in the document, not looked up on the
    // platform. If it is missing, hexRgb gets null and the parse fails.
    const char *v = Drml_attr(attributes, tag == Drml_A("srgbClr") ? "val" : "lastClr");
    if (!hexRgb(v, rgba)) {
      Drml_Parser_checkError(node, Drawingml_Error_BadColour);
      return;
    }
    setDirect(c, rgba);
  } else if (tag == Drml_A("scrgbClr")) {
    const char *names[3] = {"r", "g", "b"};
    for (int i = 0; i < 3; i++) {
      const char *v = Drml_attr(attributes, names[i]);
      if (v == nullptr) continue;
      int64_t n = Pal_atoi64(v);
      n = n < 0 ? 0 : n > 100000 ? 100000 : n;
      // Maps 0..100000 to 0..255. Dividing by 100001 keeps the top in range: 100000 gives 255,
      // where a divisor of 100000 would give 256 and wrap to 0 in a byte. 50000 gives 127.
      rgba[i] = (uint8_t)(n * 256 / 100001);
    }
    setDirect(c, rgba);
  } else if (tag == Drml_A("prstClr")) {
    Edr_Style_Color colour;
    const char *v = Drml_attr(attributes, "val");
    if (v == nullptr || !Drawingml_Color_preset(v, &colour)) {
      Drml_Parser_checkError(node, Drawingml_Error_BadColour);
      return;
    }
    uint8_t p[4] = {colour.r, colour.g, colour.b, 255};
    setDirect(c, p);
  } else if (tag == Drml_A("schemeClr")) {
    const char *v = Drml_attr(attributes, "val");
    int slot = v != nullptr ? schemeSlot(v) : -1;
    if (slot < 0) {
      Drml_Parser_checkError(node, Drawingml_Error_BadColour);
      return;
    }
    Edr_Style_destroyProperty(&c->colour);
    Edr_Style_clearProperty(&c->colour);
    // The scheme colour is kept as an index with full alpha and is not resolved to RGB here. Code
    // that reads c->colour therefore has to handle both ColorIndex and Color values.
    Edr_Style_setPropertyColorIndex(&c->colour, c->propertyType, (uint16_t)slot, 255);
    c->given = 1;
  } else if (tag == Drml_A("hslClr")) {
    const char *h = Drml_attr(attributes, "hue"), *s = Drml_attr(attributes, "sat"), *l = Drml_attr(attributes, "lum");
    if (h == nullptr || s == nullptr || l == nullptr) {
      Drml_Parser_checkError(node, Drawingml_Error_BadColour);
      return;
    }
    Edr_Style_Color colour = {255, 0, 0, 255};
    // Hue, saturation and luminance are applied in turn to an opaque red, each working on the
    // result of the one before.
    Edr_Style_Color_transform(&colour, Edr_Style_CT_Hue, Drml_attrInt(h));
    Edr_Style_Color_transform(&colour, Edr_Style_CT_Sat, Drml_attrInt(s));
    Edr_Style_Color_transform(&colour, Edr_Style_CT_Lum, Drml_attrInt(l));
    uint8_t p[4] = {colour.r, colour.g, colour.b, colour.a};
    setDirect(c, p);
  }
}

// Any child of a colour element: one of the 28 transforms.
void clrTransStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  // By the time a transform starts, its parent colour element has already set the value, so
  // transforms are added to that colour in document order.
  Drml_ColorContext *c = Drml_colourTarget(node);
  if (c == nullptr) return;
  int kind = Drawingml_Color_transformKind(Drml_Parser_tagId(node));
  // The table sends every child here through its wildcard row, so unknown names are caught at this
  // point and fail the parse.
  if (kind < 0) {
    Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    return;
  }
  // A transform without a val attribute is added with the value 0, because Drml_attrInt turns null
  // into 0.
  Drml_Parser_checkError(node, Edr_Style_addColorTransform(&c->colour, kind, Drml_attrInt(Drml_attr(attributes, "val"))));
}

// Marks this element's record so that Drml_colourTarget passes the colour inside it on to the
// record of the enclosing pattFill.
void bgClrStart(Drml_Parser_Node *node, const char **) {
  Drml_ColorContext *c = own(node);
  if (c != nullptr) c->owner = Drml_ColourOwner_BgClr;
}

/* ---- gradients ---- */

Drml_GradientContext *gradient(Drml_Parser_Node *node) {
  return (Drml_GradientContext *)Drml_Parser_findRecord(node, Drml_Record_Gradient);
}

// Opens a stop. It is pushed on the front of the list, so g->stops is the stop being read until
// gsEnd fills in its colour. The colour is kept in the node's own record in the meantime.
void gsStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_ColorContext *c = own(node);
  Drml_GradientContext *g = gradient(Drml_Parser_parent(node));
  if (c == nullptr || g == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Done before the checks that can fail, so the colour is in a known state when gsEnd releases
  // it.
  Drml_Colour_preset(c, Drml_ColourOwner_Stop, Edr_StyleP_Color, Red);
  if (g->stopCount >= 20) {
    // More stops than a gradient holds: the fill fails as a whole.
    Drml_Parser_checkError(node, 0x1403);
    return;
  }
  Drml_GradientStop *s = (Drml_GradientStop *)Pal_Mem_calloc(1, sizeof(Drml_GradientStop));
  if (s == nullptr) {
    Drml_Parser_checkError(node, Error_OutOfMemory);
    return;
  }
  // pos is in 1000ths of a percent, so "50000" gives one half. A missing pos counts as 0.
  s->position = Drml_fix(Pal_atoi64(Drml_attr(attributes, "pos") != nullptr ? Drml_attr(attributes, "pos") : "0"), 100000);
  s->next = g->stops;
  g->stops = s;
  g->stopCount++;
}

void gsEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = own(node);
  Drml_GradientContext *g = gradient(Drml_Parser_parent(node));
  if (c == nullptr) return;
  // The error check matters after a refused or failed stop: no new entry was pushed then, and
  // g->stops would still be the previous stop.
  if (g != nullptr && g->stops != nullptr && !Drml_Parser_checkError(node, 0)) {
    if (c->colour.valueCode == Edr_StyleV__Color || c->colour.valueCode == Edr_StyleV__ColorIndex) {
      g->stops->colour = c->colour; // the stop takes the value over
      // The stop now owns the value. Clearing the record keeps the destroy below from releasing
      // data that gradFillEnd still needs and later frees.
      Edr_Style_clearProperty(&c->colour);
    } else {
      Drml_Parser_checkError(node, Drawingml_Error_BadColour);
    }
  }
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

// Records a linear gradient and replaces the default direction set by gradFillStart. gradFillEnd
// copies the five params into the gradient's geometry.
void linStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_GradientContext *g = gradient(node);
  if (g == nullptr || Drml_Parser_checkError(node, 0)) return;
  g->gradientKind = 0;
  const char *ang = Drml_attr(attributes, "ang");
  // 21600000 is a full turn in 60000ths of a degree. The remainder also makes the value fit 32
  // bits: 27000000 becomes 5400000, which is 90 degrees. A negative angle keeps its sign.
  int64_t a = ang != nullptr ? Pal_atoi64(ang) % 21600000 : 0;
  FixedMath_vectorFromAngle((int32_t)a, &g->params[0], &g->params[1], &g->params[2], &g->params[3]);
  g->params[4] = 1;
  g->linearSet = 1;
}

void gradPathStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_GradientContext *g = gradient(node);
  if (g == nullptr) return;
  const char *p = Drml_attr(attributes, "path");
  // "circle" leads to the radial shape in gradFillEnd. Other values, and a missing one, lead to
  // the square shape.
  g->gradientKind = p != nullptr && strcmp(p, "circle") == 0 ? 2 : 1;
}

void rectStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_GradientContext *g = gradient(node);
  if (g == nullptr) return;
  const char *names[4] = {"l", "r", "t", "b"};
  // The order left, right, top, bottom is the one gradFillEnd relies on when it subtracts rect[1]
  // from rect[0] and rect[3] from rect[2]. A missing edge becomes 0.
  for (int i = 0; i < 4; i++) g->rect[i] = Drml_attrInt(Drml_attr(attributes, names[i]));
}

/* ---- pictures ---- */

// One blip per picture part of the document: the part's blip number,
// reading the part on its first use. 0 when it gives no picture.
int pictureBlip(Drml_Parser_Node *node, const char *relId, uint32_t *blip) {
  *blip = 0;
  Pptx_Shared *shared = Drml_shared(node);
  if (shared == nullptr) return 0;
  uint16_t *part = nullptr;
  int err = Drml_Parser_resolveRelPartName(node, relId, &part);
  if (err != 0 || part == nullptr) return err; // unknown ids and external links are not opened
  // The cache is searched by part name, so two relationships that lead to the same part share one
  // blip. An entry with blip 0 counts as a hit too, so a picture that could not be decoded is not
  // read again.
  for (uint32_t i = 0; i < shared->pictureCount; i++)
    if (ustrcmp(shared->pictures[i].partName, part) == 0) {
      *blip = shared->pictures[i].blip;
      // The cached entry has its own name, so the one just resolved is no longer needed.
      Pal_Mem_free(part);
      return 0;
    }
  if (shared->pictureCount == shared->pictureCapacity) {
    uint32_t capacity = shared->pictureCapacity == 0 ? 8 : shared->pictureCapacity * 2;
    Pptx_Picture *grown = (Pptx_Picture *)Pal_Mem_realloc(shared->pictures, capacity * sizeof(Pptx_Picture));
    // The old array and its capacity are still valid at this point; the name has not been handed
    // over yet and must be freed here.
    if (grown == nullptr) {
      Pal_Mem_free(part);
      return Error_OutOfMemory;
    }
    shared->pictures = grown;
    shared->pictureCapacity = capacity;
  }
  // The entry is made before the part is read, so that a failed read is remembered as well.
  Pptx_Picture *entry = &shared->pictures[shared->pictureCount++];
  // Ownership of the name moves to the shared state, and Pptx_Shared_finalise frees it.
  entry->partName = part;
  entry->blip = 0;
  Url *url = nullptr;
  err = Drml_Parser_resolveRel(node, relId, &url);
  int kind = 0;
  Image_Handle *image = nullptr;
  unsigned char *data = nullptr;
  uint32_t length = 0;
  if (err == 0 && url != nullptr) err = Drawingml_readBlip(shared->ctx, url, &kind, &image, &data, &length);
  if (err == 0 && (image != nullptr || data != nullptr)) {
    // The current count is the index at which the new blip is added. The stored number is one
    // higher, which leaves 0 free to mean "no picture": the first blip has index 0 and number 1.
    uint32_t n = Edr_Drawing_getBlipCount(shared->doc);
    err = kind == Drawingml_Blip_Metafile ? Edr_Drawing_addBlipMetaFile(shared->doc, n, data, length)
                                          : Edr_Drawing_addBlipImage(shared->doc, n, image);
    if (err == 0) entry->blip = n + 1;
  }
  // The image handle, the data buffer and the url are released here on success and on failure
  // alike.
  if (image != nullptr) Image_destroy(image);
  Pal_Mem_free(data);
  Url_destroy(url);
  // A picture that does not decode leaves the shape without it.
  if (err != 0 && err != Error_OutOfMemory) err = 0;
  *blip = entry->blip;
  return err;
}

void blipStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PictureFillContext *f = (Drml_PictureFillContext *)Drml_Parser_findRecord(node, Drml_Record_PictureFill);
  if (f == nullptr || f->target == nullptr || Drml_Parser_checkError(node, 0)) return;
  // An embedded picture is preferred to a linked one. The names are compared with their "r:"
  // prefix as written.
  const char *id = Drml_attr(attributes, "r:embed");
  if (id == nullptr) id = Drml_attr(attributes, "r:link");
  if (id == nullptr) return;
  uint32_t blip = 0;
  int err = pictureBlip(node, id, &blip);
  // A blip of 0 leaves the rule untouched, so the shape simply has no picture.
  if (err == 0 && blip != 0) {
    // For a picture shape the blip is its content and goes into pib. Otherwise it is a fill, which
    // needs the blip, the fill type and the "filled" flag together.
    if (f->picture) {
      err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_pib, (int32_t)blip);
    } else {
      err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillBlip, (int32_t)blip);
      if (err == 0) err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillType, 3);
      // Edits the flags in place so that a rotWithShape flag from blipFillStart is kept: 0x200020
      // becomes 0x300030.
      if (err == 0) err = Drml_Common_updateFlagsProp(f->target, Edr_StyleP_Drawing_fNoFillHitTest, 0x10, 1);
    }
  }
  Drml_Parser_checkError(node, err);
}

// Writes the crop of each edge that is present; the others get no property. Values are in 1000ths
// of a percent, so l="25000" crops a quarter from the left.
void srcRectStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PictureFillContext *f = (Drml_PictureFillContext *)Drml_Parser_findRecord(node, Drml_Record_PictureFill);
  if (f == nullptr || f->target == nullptr || Drml_Parser_checkError(node, 0)) return;
  static const char *const names[4] = {"t", "b", "l", "r"};
  // Matched to names by position, so both arrays must be changed together.
  static const int32_t ids[4] = {Edr_StyleP_Drawing_cropFromTop, Edr_StyleP_Drawing_cropFromBottom,
                                 Edr_StyleP_Drawing_cropFromLeft, Edr_StyleP_Drawing_cropFromRight};
  int err = 0;
  for (int i = 0; i < 4 && err == 0; i++) {
    const char *v = Drml_attr(attributes, names[i]);
    if (v != nullptr) err = Drml_addNumberUnique(f->target, ids[i], Drml_fix(Pal_atoi64(v), 100000));
  }
  Drml_Parser_checkError(node, err);
}

// Writes the full set of tile properties even for a bare element: a missing scale counts as
// 100000, which is 100 percent, and a missing offset as 0. Scales become fractions, while offsets
// are EMU divided into inches.
void tileStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PictureFillContext *f = (Drml_PictureFillContext *)Drml_Parser_findRecord(node, Drml_Record_PictureFill);
  if (f == nullptr || f->target == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *sx = Drml_attr(attributes, "sx"), *sy = Drml_attr(attributes, "sy");
  const char *tx = Drml_attr(attributes, "tx"), *ty = Drml_attr(attributes, "ty");
  int err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillTileEnable, 1);
  if (err == 0)
    err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillTileSx, Drml_fix(sx ? Pal_atoi64(sx) : 100000, 100000));
  if (err == 0)
    err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillTileSy, Drml_fix(sy ? Pal_atoi64(sy) : 100000, 100000));
  if (err == 0) err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillTileTx, Drml_fix(tx ? Pal_atoi64(tx) : 0, 914400));
  if (err == 0) err = Drml_addNumberUnique(f->target, Edr_StyleP_Drawing_fillTileTy, Drml_fix(ty ? Pal_atoi64(ty) : 0, 914400));
  Drml_Parser_checkError(node, err);
}

/* ---- lines ---- */

Drml_LineContext *line(Drml_Parser_Node *node) {
  return (Drml_LineContext *)Drml_Parser_findRecord(node, Drml_Record_Line);
}

// Prepares the colour record under the line colour property, so the shared colour handlers need
// not know that they are inside a line.
void lineSolidFillStart(Drml_Parser_Node *node, const char **) {
  Drml_ColorContext *c = own(node);
  if (c != nullptr) Drml_Colour_preset(c, Drml_ColourOwner_Line, Edr_StyleP_Drawing_lineColor, Red);
}

// Line version of Drml_Common_solidFillEnd: it takes the rule from the line record and has no text
// case.
void lineSolidFillEnd(Drml_Parser_Node *node) {
  Drml_ColorContext *c = own(node);
  Drml_LineContext *l = line(Drml_Parser_parent(node));
  if (c == nullptr) return;
  if (l != nullptr && l->rule != nullptr && !Drml_Parser_checkError(node, 0)) {
    int err = 0;
    if (c->colour.valueCode == Edr_StyleV__Color) {
      const uint8_t *rgba = Edr_Style_getPropertyColor(&c->colour);
      // A translucent colour is split into an opacity and an opaque colour. Alpha 64 gives 64 *
      // 65536 / 255 = 16448, about a quarter.
      if (rgba != nullptr && rgba[3] < 255) {
        uint8_t opaque[4] = {rgba[0], rgba[1], rgba[2], 255};
        err = Drml_addNumber(l->rule, Edr_StyleP_Drawing_lineOpacity, (int32_t)((int64_t)rgba[3] * 65536 / 255));
        Edr_Style_setPropertyColor(&c->colour, c->propertyType, opaque);
      }
    }
    if (err == 0) err = Drml_addProperty(l->rule, &c->colour, 0);
    if (err == 0) err = Drml_addNumberUnique(l->rule, Edr_StyleP_Drawing_fNoLineDrawDash, 8);
    Drml_Parser_checkError(node, err);
  }
  // Reached with or without a line record and after errors, so the value is released on these
  // paths too.
  Edr_Style_destroyProperty(&c->colour);
  Edr_Style_clearProperty(&c->colour);
}

// The line's rule is passed on explicitly; Drml_Common_noFillEnd does the error check and accepts
// a null rule.
void lineNoFillEnd(Drml_Parser_Node *node) {
  Drml_LineContext *l = line(node);
  if (l != nullptr) Drml_Common_noFillEnd(node, l->rule);
}

// Serves the round, bevel and miter rows. A tag that is neither round nor bevel is taken as a
// mitre, and lim is read in that case alone.
void joinStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_LineContext *l = line(node);
  if (l == nullptr || l->rule == nullptr || Drml_Parser_checkError(node, 0)) return;
  OoxmlTagId tag = Drml_Parser_tagId(node);
  uint16_t join = tag == Drml_A("round") ? Edr_StyleV_Round : tag == Drml_A("bevel") ? Edr_StyleV_Bevel : Edr_StyleV_Mitre;
  int err = Drml_addKeyword(l->rule, Edr_StyleP_Drawing_lineJoinStyle, join);
  const char *lim = Drml_attr(attributes, "lim");
  if (err == 0 && join == Edr_StyleV_Mitre && lim != nullptr) {
    // The range is tested before the multiplication, because v * 65536 could overflow 64 bits for
    // a very large lim.
    int64_t v = Pal_atoi64(lim);
    // lim * 65536, truncated and clamped to 32 bits.
    int64_t limit = v > (INT64_MAX >> 16) ? INT64_MAX : v < (INT64_MIN >> 16) ? INT64_MIN : v * 65536;
    int32_t clamped = limit > INT32_MAX ? INT32_MAX : limit < INT32_MIN ? INT32_MIN : (int32_t)limit;
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyRelLen(&p, Edr_StyleP_Drawing_lineMiterLimit, Edr_StyleV__Percent, clamped);
    err = Drml_addProperty(l->rule, &p, 0);
  }
  Drml_Parser_checkError(node, err);
}

// Returns the position of value in names, or -1 for null or an unknown word. Callers store that
// position as the property value, so the order of their name tables is part of the result and must
// not be changed.
int lookUp(const char *value, const char *const *names, int count) {
  for (int i = 0; value != nullptr && i < count; i++)
    if (strcmp(value, names[i]) == 0) return i;
  return -1;
}

// Handles both ends of a line; the tag decides whether the start or the end properties are
// written. The three attributes are independent, and a missing or unknown one is skipped without
// an error. A tailEnd with type="triangle" and len="med" stores 5 as the end arrowhead and 1 as
// its length.
void lineEndStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_LineContext *l = line(node);
  if (l == nullptr || l->rule == nullptr || Drml_Parser_checkError(node, 0)) return;
  int head = Drml_Parser_tagId(node) == Drml_A("headEnd");
  static const char *const types[] = {"none", "arrow", "stealth", "diamond", "oval", "triangle"};
  static const char *const sizes[] = {"sm", "med", "lg"};
  int type = lookUp(Drml_attr(attributes, "type"), types, 6);
  int len = lookUp(Drml_attr(attributes, "len"), sizes, 3), w = lookUp(Drml_attr(attributes, "w"), sizes, 3);
  int err = 0;
  if (type >= 0)
    err = Drml_addNumber(l->rule, head ? Edr_StyleP_Drawing_lineStartArrowhead : Edr_StyleP_Drawing_lineEndArrowhead, type);
  if (err == 0 && len >= 0)
    err = Drml_addNumber(l->rule, head ? Edr_StyleP_Drawing_lineStartArrowLength : Edr_StyleP_Drawing_lineEndArrowLength, len);
  if (err == 0 && w >= 0)
    err = Drml_addNumber(l->rule, head ? Edr_StyleP_Drawing_lineStartArrowWidth : Edr_StyleP_Drawing_lineEndArrowWidth, w);
  Drml_Parser_checkError(node, err);
}

void prstDashStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_LineContext *l = line(node);
  if (l == nullptr || l->rule == nullptr || Drml_Parser_checkError(node, 0)) return;
  static const char *const dashes[] = {"solid",  "sysDash", "sysDot",    "sysDashDot", "sysDashDotDot", "dot",
                                       "dash",   "lgDash",  "dashDot",   "lgDashDot",  "lgDashDotDot"};
  // The index is the stored dash value, so "solid" is 0 and "dash" is 6. Unknown names leave the
  // rule unchanged.
  int n = lookUp(Drml_attr(attributes, "val"), dashes, 11);
  if (n >= 0) Drml_Parser_checkError(node, Drml_addNumber(l->rule, Edr_StyleP_Drawing_lineDashing, n));
}

} // namespace

/* ---- fill rows of other tables ---- */

void Drml_Fill_solidFillStart(Drml_Parser_Node *node, const char **) {
  // Sets up red under the fill colour property; the colour child replaces it and
  // Drml_Common_solidFillEnd writes the outcome.
  Drml_ColorContext *c = own(node);
  if (c != nullptr) Drml_Colour_preset(c, Drml_ColourOwner_Fill, Edr_StyleP_Drawing_fillColor, Red);
}

// This and the wrappers below give the common handlers names and signatures that other tables can
// put in their rows.
void Drml_Fill_solidFillEnd(Drml_Parser_Node *node) { Drml_Common_solidFillEnd(node); }
void Drml_Fill_gradFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_gradFillStart(node, attributes); }
void Drml_Fill_gradFillEnd(Drml_Parser_Node *node) { Drml_Common_gradFillEnd(node); }
void Drml_Fill_noFillStart(Drml_Parser_Node *node, const char **) { Drml_Common_noFillStart(node); }
void Drml_Fill_refStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_RefStart(node, attributes); }
void Drml_Fill_refEnd(Drml_Parser_Node *node) { Drml_Common_RefEnd(node); }

void Drml_Fill_lnStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_LineContext *l = (Drml_LineContext *)Drml_Parser_userData(node);
  if (l == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Has to come before lnAtts, which does nothing while the rule is null. The search starts above
  // this node, so it finds for example the inline rule of the enclosing spPr, and the line's
  // children then write to that same rule.
  l->rule = Drml_fillTarget(node, nullptr);
  Drml_Common_lnAtts(node, l, attributes);
}

// Adds one row and moves row on to the returned index. It expects variables named set and row in
// the calling function and makes that function return -1 on failure. The do/while form makes it a
// single statement, which the unbraced loop in blipFill_create needs.
#define ROW(table, tag, start, end, child, flags)                                                                    \
  do {                                                                                                                \
    row = Drml_Parser_Tables_addRow(set, &set->table, row, tag, start, end, child, flags);                          \
    if (row < 0) return -1;                                                                                           \
  } while (0)

// Elements whose rows name this table as their child table get a colour record of their own, which
// is what own() looks for. Like the other creators, it takes the next free row index and returns
// the index to continue from, or -1.
int Drml_Parser_Tables_clr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->clr, set->rows, row, Drml_Record_Colour, sizeof(Drml_ColorContext));
  ROW(clr, Drml_A("hslClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("prstClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("schemeClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("scrgbClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("srgbClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("sysClr"), colourStart, nullptr, &set->clrTrans, 0);
  ROW(clr, Drml_A("fontRef"), Drml_TableStyles_fontRefStart, Drml_TableStyles_fontRefEnd, &set->clr, 0);
  return row;
}

int Drml_Parser_Tables_clrTrans_create(Drml_Parser_Tables *set, int row) {
  // Transforms have no record, so a search from one of them climbs to the colour record of the
  // element that holds the colour.
  Drml_Parser_Tables_begin(&set->clrTrans, set->rows, row, Drml_Record_None, 0);
  ROW(clrTrans, Drml_Parser_Wildcard, clrTransStart, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_pattFill_create(Drml_Parser_Tables *set, int row) {
  // The pattern fill has a colour record itself, which receives the bgClr colour through the
  // redirection in Drml_colourTarget.
  Drml_Parser_Tables_begin(&set->pattFill, set->rows, row, Drml_Record_Colour, sizeof(Drml_ColorContext));
  ROW(pattFill, Drml_A("bgClr"), bgClrStart, nullptr, &set->clr, 0);
  return row;
}

int Drml_Parser_Tables_gradient_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->gradient, set->rows, row, Drml_Record_Gradient, sizeof(Drml_GradientContext));
  // Parents and their children are rows of the same table here: gsLst beside gs, and path beside
  // fillToRect. Only gs has a child table, because a stop contains a colour.
  ROW(gradient, Drml_A("gsLst"), nullptr, nullptr, nullptr, 0);
  ROW(gradient, Drml_A("gs"), gsStart, gsEnd, &set->clr, 0);
  ROW(gradient, Drml_A("lin"), linStart, nullptr, nullptr, 0);
  ROW(gradient, Drml_A("path"), gradPathStart, nullptr, nullptr, 0);
  ROW(gradient, Drml_A("fillToRect"), rectStart, nullptr, nullptr, 0);
  ROW(gradient, Drml_A("tileRect"), rectStart, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_blipFill_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->blipFill, set->rows, row, Drml_Record_PictureFill, sizeof(Drml_PictureFillContext));
  ROW(blipFill, Drml_A("blip"), blipStart, nullptr, nullptr, 0);
  ROW(blipFill, Drml_A("srcRect"), srcRectStart, nullptr, nullptr, 0);
  ROW(blipFill, Drml_A("stretch"), nullptr, nullptr, nullptr, 0);
  ROW(blipFill, Drml_A("tile"), tileStart, nullptr, nullptr, 0);
  // These effects have rows without handlers, so they are accepted but change nothing in the fill.
  static const char *const effects[] = {"alphaBiLevel", "alphaCeiling", "alphaFloor", "alphaInv", "alphaMod",
                                        "alphaModFix",  "alphaRepl",    "biLevel",    "blur",     "clrChange",
                                        "clrRepl",      "duotone",      "fillOverlay", "grayscl", "hsl",
                                        "lum",          "tint"};
  for (const char *e : effects) ROW(blipFill, Drml_A(e), nullptr, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_ln_create(Drml_Parser_Tables *set, int row) {
  // The line record created for this table holds the rule set by Drml_Fill_lnStart, and the
  // handlers below reach it through line().
  Drml_Parser_Tables_begin(&set->ln, set->rows, row, Drml_Record_Line, sizeof(Drml_LineContext));
  ROW(ln, Drml_A("solidFill"), lineSolidFillStart, lineSolidFillEnd, &set->clr, 0);
  ROW(ln, Drml_A("round"), joinStart, nullptr, nullptr, 0);
  ROW(ln, Drml_A("bevel"), joinStart, nullptr, nullptr, 0);
  ROW(ln, Drml_A("miter"), joinStart, nullptr, nullptr, 0);
  ROW(ln, Drml_A("noFill"), nullptr, lineNoFillEnd, nullptr, 0);
  ROW(ln, Drml_A("headEnd"), lineEndStart, nullptr, nullptr, 0);
  ROW(ln, Drml_A("tailEnd"), lineEndStart, nullptr, nullptr, 0);
  ROW(ln, Drml_A("prstDash"), prstDashStart, nullptr, nullptr, 0);
  return row;
}
