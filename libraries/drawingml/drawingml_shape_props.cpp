// The shape-property walk: DrawingML shape markup onto the property set of
// a drawing record; see drawingml_autoshape.h.
#include <string.h>

#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_autoshape.h"
#include "libraries/drawingml/drawingml_color.h"
#include "libraries/drawingml/drawingml_escher.h"
#include "libraries/drawingml/drawingml_tags.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_string.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/drawing/escher/escher_metadata.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"

namespace {

// Tag ids are read from this table's fields at run time, so the tests below compare against local
// arrays or chains of ifs; a switch would need constants.
const Drawingml_Tags *T() { return Drawingml_tags(); }


bool isShape(OoxmlTagId t) {
  const OoxmlTagId tags[] = {T()->A_sp, T()->P_sp, T()->XDR_sp, T()->A_cxnSp, T()->P_cxnSp, T()->XDR_cxnSp};
  return Drawingml_isOneOf(t, tags, 6);
}
bool isSpPr(OoxmlTagId t) {
  const OoxmlTagId tags[] = {T()->A_spPr, T()->P_spPr, T()->XDR_spPr, T()->PIC_spPr};
  return Drawingml_isOneOf(t, tags, 4);
}
bool isGrpSpPr(OoxmlTagId t) {
  const OoxmlTagId tags[] = {T()->A_grpSpPr, T()->P_grpSpPr, T()->XDR_grpSpPr};
  return Drawingml_isOneOf(t, tags, 3);
}
// The parents whose fill children describe the shape or background itself. A line element is left
// out on purpose of the result: a solidFill inside it would otherwise overwrite the shape's fill,
// and ruleLine reads that child on its own. The chart spPr is looked up by slot and name.
bool isFillParent(OoxmlTagId t) {
  return isSpPr(t) || isGrpSpPr(t) || t == T()->P_bgPr || t == Drawingml_tagOf(Ooxml_Slot_Chart, "spPr");
}
bool isBlipFill(OoxmlTagId t) {
  const OoxmlTagId tags[] = {T()->A_blipFill, T()->P_blipFill, T()->XDR_blipFill, T()->PIC_blipFill};
  return Drawingml_isOneOf(t, tags, 4);
}
bool isXfrm(OoxmlTagId t) {
  const OoxmlTagId tags[] = {T()->A_xfrm, T()->P_xfrm, T()->XDR_xfrm};
  return Drawingml_isOneOf(t, tags, 3);
}

// A root node gives the unknown tag, so parent tests in visit need no null check.
OoxmlTagId parentTag(const NodeMngr_Node *n) { return n->parent != nullptr ? n->parent->tagId : Ooxml_TagId_Unknown; }

// Gives the position of value in names, or dflt for a missing or unmatched value. Callers store
// that position directly as the property value, so the order of their tables decides what is
// written: with {"sm", "med", "lg"}, "lg" is stored as 2. Reordering a table or inserting in its
// middle changes the output.
int findIn(const char *value, const char *const *names, int count, int dflt) {
  if (value == nullptr) return dflt;
  for (int i = 0; i < count; i++)
    if (strcmp(value, names[i]) == 0) return i;
  return dflt;
}

// A colour property of the node's colour children: 1 with *out set, 0 when
// there is none (or it failed: out of memory is marked ignorable).
int colourOf(Drawingml_AutoShape *c, NodeMngr_Node *node, int32_t type, Edr_Style_Property *out) {
  // When this function answers 0, callers neither use nor destroy *out; when it answers 1, *out
  // holds a property that must be handed on or destroyed, which addColour does.
  int err = Drawingml_Color_getColor(out, node, type, c->theme);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  if (err != 0) return 0;
  if (out->valueCode == 0) return 0;
  return 1;
}

// Ends the caller's ownership of *p on both paths: on success the record has taken over what it
// owned, on failure it is destroyed here. Callers must not touch p afterwards in either case.
int addColour(Drawingml_EscherDrawing *d, uint32_t id, Edr_Style_Property *p) {
  if (Drawingml_Escher_addShapeColor(d, id, p)) return 1;
  Edr_Style_destroyProperty(p);
  return 0;
}

// Applies the style element's line, fill and font references. visit calls this on the shape node,
// before the walk reaches the shape's children, so the style's colours are written ahead of the
// explicit settings in spPr. A failed colour or property ends the rule, leaving the later
// references unread.
void ruleStyle(Drawingml_AutoShape *c, NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  const OoxmlTagId styles[] = {T()->A_style, T()->P_style, T()->XDR_style};
  NodeMngr_Node *style = Drawingml_childOf(node, styles, 3);
  if (style == nullptr) return;
  NodeMngr_Node *lnRef = Drawingml_child(style, T()->A_lnRef), *fillRef = Drawingml_child(style, T()->A_fillRef),
                *fontRef = Drawingml_child(style, T()->A_fontRef);
  // All references present must carry idx before anything is written; one without it drops the
  // whole style. The checks further down can then pass the attribute to Pal_atoi and strcmp
  // without testing for null.
  NodeMngr_Node *refs[3] = {lnRef, fillRef, fontRef};
  for (NodeMngr_Node *r : refs)
    if (r != nullptr && Drawingml_attr(r, "idx") == nullptr) return;
  Edr_Style_Property p;
  if (lnRef != nullptr) {
    int32_t idx = Pal_atoi(Drawingml_attr(lnRef, "idx"));
    // The line index counts from 1, so idx 2 reads lines[1] of the theme, and 0 means no line
    // reference. The count check keeps an index beyond the theme's list from reading past it; the
    // colour is still set then, only the width is not.
    if (idx >= 1) {
      if (!colourOf(c, lnRef, Edr_StyleP_KeldaStrokeColor, &p) || !addColour(d, Drawingml_Prop_lineColor, &p)) return;
      if (c->theme != nullptr && c->theme->lineCount >= idx &&
          !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineWidth, (uint32_t)c->theme->lines[idx - 1].width))
        return;
    }
  }
  if (fillRef != nullptr) {
    int32_t idx = Pal_atoi(Drawingml_attr(fillRef, "idx"));
    // Indexes 0 and 1000 name no fill, so neither the colour nor the on flag is touched for them.
    if (idx != 0 && idx != 1000) {
      if (!colourOf(c, fillRef, Edr_StyleP_Color, &p) || !addColour(d, Drawingml_Prop_fillColor, &p)) return;
      Escher_Property *b = Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_fillBooleans);
      // Changes the stored value in place, and only where the record already says the fill is off;
      // without such a property none is added here.
      if (b != nullptr && b->value.number == Drawingml_Fill_Off) b->value.number = Drawingml_Fill_On;
    }
  }
  // The font index is a word, not a number, so it is compared as text.
  if (fontRef != nullptr && strcmp(Drawingml_attr(fontRef, "idx"), "none") != 0 &&
      colourOf(c, fontRef, Edr_StyleP_Color, &p))
    addColour(d, Drawingml_Prop_fontColor, &p);
}

// Turns the preset name into a shape type number. An unknown name becomes a custom shape without
// geometry and without fill, instead of failing the walk.
void rulePreset(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  const char *prst = Drawingml_attr(node, "prst");
  if (prst == nullptr) return;
  int type = Escher_Metadata_shapeIndex(prst);
  if (type < 0) {
    Drawingml_Escher_setShapeType(d, Drawingml_ShapeType_Custom);
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_Off);
    return;
  }
  Drawingml_Escher_setShapeType(d, type);
  // These preset types start out unfilled. A fill element visited later in the same shape
  // properties can still switch the fill on through ruleFill.
  if (type == 18 || type == 30 || type == 31 || type == 110 || type == 111 || type == 147 || type == 148)
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_Off);
}

// Resolves the embedded picture's relationship id to a part name, joins that with the document's
// own url and stores the result as the record's picture. Any step that fails leaves the record
// without the picture and the walk goes on.
void ruleBlip(Drawingml_AutoShape *c, NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  // A bullet's picture belongs to the text, not to the shape's fill.
  if (parentTag(node) == T()->A_buBlip) return;
  NodeMngr_Node *parent = node->parent;
  // Only a blipFill directly under spPr marks the picture as a fill. A blipFill with another
  // parent, such as that of a picture element, still gets its picture below but not this mark.
  if (parent != nullptr && isBlipFill(parent->tagId) && parent->parent != nullptr && isSpPr(parent->parent->tagId) &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_pictureFill, 1))
    return;
  const char *id = Drawingml_attr(node, "embed");
  if (id == nullptr || c->ooxml == nullptr || c->ooxml->file == nullptr) return;
  // The first service of the walk is the relationship lookup. It writes the target name into the
  // buffer given, or reports a size through status when it fails.
  Drawingml_RelsFn fn = (Drawingml_RelsFn)c->services[0].handler;
  if (fn == nullptr) return;
  char small[256];
  int status = 0;
  char *name = nullptr;
  // Two attempts: a stack buffer first, then, if the lookup fails with a positive status, a heap
  // buffer of exactly that size. Sizes of 65536 and above are refused, which bounds the
  // allocation. Both routes leave name on the heap, so a single free serves them.
  if (fn(c->services[0].data, id, small, (int)sizeof small, &status)) {
    name = Ustring_strdup(small);
  } else if (status > 0 && status < (1 << 16)) {
    name = (char *)Pal_Mem_malloc((size_t)status);
    if (name != nullptr && !fn(c->services[0].data, id, name, status, &status)) {
      Pal_Mem_free(name);
      name = nullptr;
    }
  }
  if (name == nullptr) return;
  uint16_t *part = ustrdupchar(name);
  Pal_Mem_free(name);
  const Url *fileUrl = nullptr;
  Url *url = nullptr;
  if (part != nullptr && File_getUrl(c->ooxml->file, &fileUrl) == 0 && fileUrl != nullptr &&
      PackUri_create(fileUrl, part, &url) == 0 && url != nullptr)
    Drawingml_Escher_setBlipFill(d, url);
  // The url and the part name stay owned here whether or not the fill was stored. fileUrl is only
  // borrowed from the file and is not destroyed.
  Url_destroy(url);
  Pal_Mem_free(part);
}

// Converts a crop to a 16.16 fraction of the picture. Plain numbers are in thousandths of a
// percent, a percent sign means whole percents: "25000" and "25%" both give 16384, a quarter.
// Values outside the 32-bit range are clamped before the cast, as converting them would be
// undefined.
int32_t cropValue(const char *text) {
  double v = Pal_atof(text);
  bool percent = strchr(text, '%') != nullptr;
  double f = percent ? v * 65536.0 / 100.0 : v * 65536.0 / 100000.0;
  f += 0.5;
  if (f > 2147483647.0) return INT32_MAX;
  if (f < -2147483648.0) return INT32_MIN;
  return (int32_t)f;
}

// Edges without an attribute get no property, which differs from writing zero.
void ruleCrop(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  const struct {
    const char *name;
    uint32_t id;
  } crops[] = {{"t", Drawingml_Prop_cropFromTop},
               {"b", Drawingml_Prop_cropFromBottom},
               {"l", Drawingml_Prop_cropFromLeft},
               {"r", Drawingml_Prop_cropFromRight}};
  for (const auto &cr : crops) {
    const char *v = Drawingml_attr(node, cr.name);
    if (v != nullptr && !Drawingml_Escher_addShapeProperty(d, cr.id, (uint32_t)cropValue(v))) return;
  }
}

// a:tile of a picture fill: the picture repeats (a texture fill) at its
// own size times sx and sy, from an offset of tx and ty.
void ruleTile(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  // The type is written first, so a tile without any attributes still makes the picture repeat.
  if (!Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, 2)) return;
  const struct {
    const char *name;
    uint32_t id;
    bool scale;
  } values[] = {{"sx", Drawingml_Prop_fillWidth, true},
                {"sy", Drawingml_Prop_fillHeight, true},
                {"tx", Drawingml_Prop_fillOriginX, false},
                {"ty", Drawingml_Prop_fillOriginY, false}};
  for (const auto &v : values) {
    int32_t n = 0;
    if (!Drawingml_attrInt(node, v.name, &n)) continue;
    // Scales come in thousandths of a percent and become 16.16, so 50000 gives 32768, a half. The
    // product is formed in 64 bits because 50000 * 65536 already exceeds 32 bits. Offsets are
    // passed on unchanged in EMU.
    uint32_t value = v.scale ? (uint32_t)(int32_t)((int64_t)n * 65536 / 100000) : (uint32_t)n;
    if (!Drawingml_Escher_addShapeProperty(d, v.id, value)) return;
  }
}

// A missing coordinate counts as 0, and negative ones are clamped to 0.
int32_t coord(const NodeMngr_Node *pt, const char *name) {
  int32_t v = 0;
  Drawingml_attrInt(pt, name, &v);
  return v < 0 ? 0 : v;
}

// Builds a free-form from the first path of the list. The calls must keep their order: setGeometry
// opens it with the path's width and height, the commands add to it in document order, and end
// completes it.
void ruleCustom(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  Drawingml_Escher_setShapeType(d, Drawingml_ShapeType_Custom);
  // Set before any early return, so a shape with no usable path is still a custom shape without
  // fill. A fill element visited later can turn the fill on again.
  Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_Off);
  NodeMngr_Node *path = Drawingml_child(Drawingml_child(node, T()->A_pathLst), T()->A_path);
  if (path == nullptr) return;
  const char *stroke = Drawingml_attr(path, "stroke");
  if (stroke != nullptr && (strcmp(stroke, "0") == 0 || strcmp(stroke, "false") == 0)) return;
  int32_t w = 0, h = 0;
  Drawingml_attrInt(path, "w", &w);
  Drawingml_attrInt(path, "h", &h);
  if (!Drawingml_Escher_FreeForm_setGeometry(d, w, h)) return;
  for (int i = 0; i < path->childCount; i++) {
    NodeMngr_Node *cmd = path->children[i];
    NodeMngr_Node *pt = Drawingml_child(cmd, T()->A_pt);
    if ((cmd->tagId == T()->A_moveTo || cmd->tagId == T()->A_lnTo) && pt != nullptr) {
      if (cmd->tagId == T()->A_moveTo) Drawingml_Escher_FreeForm_moveTo(d, coord(pt, "x"), coord(pt, "y"));
      else Drawingml_Escher_FreeForm_lineTo(d, coord(pt, "x"), coord(pt, "y"));
    } else if (cmd->tagId == T()->A_cubicBezTo && cmd->childCount == 3) {
      NodeMngr_Node **p = cmd->children;
      if (p[0]->tagId == T()->A_pt && p[1]->tagId == T()->A_pt && p[2]->tagId == T()->A_pt)
        Drawingml_Escher_FreeForm_bezierTo(d, coord(p[0], "x"), coord(p[0], "y"), coord(p[1], "x"), coord(p[1], "y"),
                                           coord(p[2], "x"), coord(p[2], "y"));
    } else if (cmd->tagId == T()->A_close) {
      Drawingml_Escher_FreeForm_close(d);
    }
  }
  Drawingml_Escher_FreeForm_end(d);
}

void ruleTransform(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  int32_t rot = 0;
  // The angle comes in 60000ths of a degree and is stored as 16.16 degrees: 5400000 gives 90.0,
  // that is 5898240. Without the attribute no rotation property is written, whereas the flips
  // below are always set, to 0 by default.
  if (Drawingml_attrInt(node, "rot", &rot))
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_rotation, (uint32_t)Drawingml_fixDiv(rot, 60000));
  Drawingml_Escher_setShapeTransformation(d, Drawingml_attrBool(node, "flipV", 0), Drawingml_attrBool(node, "flipH", 0));
  NodeMngr_Node *off = Drawingml_child(node, T()->A_off), *ext = Drawingml_child(node, T()->A_ext);
  // Rotation and flips stand even when there is no extent, but the position is then left alone. A
  // missing offset only puts the shape at 0, 0.
  if (ext == nullptr) return;
  const char *v;
  // Read as 64-bit values, the width that setShapePosition takes, so that large coordinates are
  // not cut off here.
  int64_t x = (v = Drawingml_attr(off, "x")) != nullptr ? Pal_atoi64(v) : 0;
  int64_t y = (v = Drawingml_attr(off, "y")) != nullptr ? Pal_atoi64(v) : 0;
  int64_t cx = (v = Drawingml_attr(ext, "cx")) != nullptr ? Pal_atoi64(v) : 0;
  int64_t cy = (v = Drawingml_attr(ext, "cy")) != nullptr ? Pal_atoi64(v) : 0;
  Drawingml_Escher_setShapePosition(d, x, y, cx, cy);
}

// Handles fills that come down to one colour. A colour that is missing or cannot be stored leaves
// the record's earlier fill as it was, since the on flag is only written after addColour succeeds.
void ruleFill(Drawingml_AutoShape *c, NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  Edr_Style_Property p;
  int have = 0;
  if (node->tagId == T()->A_noFill) {
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_Off);
    return;
  }
  if (node->tagId == T()->A_solidFill || node->tagId == T()->P_bgRef) have = colourOf(c, node, Edr_StyleP_Color, &p);
  else if (node->tagId == T()->A_pattFill) {
    NodeMngr_Node *bg = Drawingml_child(node, T()->A_bgClr);
    if (bg != nullptr) have = colourOf(c, bg, Edr_StyleP_Color, &p);
  }
  if (have && addColour(d, Drawingml_Prop_fillColor, &p)) {
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillBooleans, Drawingml_Fill_On);
    // A plain fill replaces a gradient read before for the same shape.
    if (Drawingml_Escher_getShapeProperty(d, Drawingml_Prop_fillType) != nullptr)
      Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_fillType, 0);
  }
}

// Copies the gradient stops, then its direction or shape. Gradient_create must come first, as the
// later calls add to what it sets up. Nothing is reported to the caller;
// getGradientFillDescription learns the outcome by reading the record back.
void ruleGradient(Drawingml_AutoShape *c, NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  if (!Drawingml_Escher_Gradient_create(d)) return;
  NodeMngr_Node *list = Drawingml_child(node, T()->A_gsLst);
  int stops = 0;
  for (int i = 0; list != nullptr && i < list->childCount; i++) {
    NodeMngr_Node *gs = list->children[i];
    if (gs->tagId != T()->A_gs) continue;
    int32_t pos = 0;
    Drawingml_attrInt(gs, "pos", &pos);
    // Opaque black is used for a stop whose colour children give no value.
    Edr_Style_Color colour = {0, 0, 0, 255};
    Edr_Style_Property p;
    // Unlike the plain fills, a stop takes four finished colour bytes, not a property. The colour
    // is therefore resolved against the theme at once and the property destroyed here, and only
    // when getColor succeeded in filling it.
    int err = Drawingml_Color_getColor(&p, gs, Edr_StyleP_Color, c->theme);
    if (err == 0) {
      // The property owns its transforms even when the theme cannot resolve it.
      if (p.valueCode != 0) err = Drawingml_Color_getColorFromProp(&colour, &p, c->theme);
      Edr_Style_destroyProperty(&p);
    }
    if (err != 0) {
      if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
      return;
    }
    // Passes the address of r as the rgba[4] array, which depends on the colour struct holding its
    // four bytes in that order without gaps.
    if (!Drawingml_Escher_Gradient_setStop(d, &colour.r, pos)) return;
    stops++;
  }
  if (stops == 0) return;
  NodeMngr_Node *lin = Drawingml_child(node, T()->A_lin), *path = Drawingml_child(node, T()->A_path);
  // Exactly one of lin and path must be present; with both or neither no direction is set.
  if ((lin == nullptr) == (path == nullptr)) return;
  if (lin != nullptr) {
    int32_t ang = 0;
    Drawingml_attrInt(lin, "ang", &ang);
    Drawingml_Escher_Gradient_setLinearFill(d, ang);
    return;
  }
  const char *kind = Drawingml_attr(path, "path");
  if (kind == nullptr) return;
  if (strcmp(kind, "shape") == 0) {
    Drawingml_Escher_Gradient_setShapeFill(d);
    return;
  }
  NodeMngr_Node *rect = Drawingml_child(path, T()->A_fillToRect);
  if (rect == nullptr) return;
  // Missing edges of the rectangle count as 0. The setters take bottom, top, left, right in that
  // order.
  int32_t b = 0, t = 0, l = 0, r = 0;
  Drawingml_attrInt(rect, "b", &b), Drawingml_attrInt(rect, "t", &t);
  Drawingml_attrInt(rect, "l", &l), Drawingml_attrInt(rect, "r", &r);
  if (strcmp(kind, "rect") == 0) Drawingml_Escher_Gradient_setRectFill(d, b, t, l, r);
  else if (strcmp(kind, "circle") == 0) Drawingml_Escher_Gradient_setRadialFill(d, b, t, l, r);
}

// Reads the line's own children directly, since visit does not treat a fill below a line as the
// shape's. The arrowheads are not read here: the walk reaches headEnd and tailEnd later and calls
// ruleArrow for them.
void ruleLine(Drawingml_AutoShape *c, NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  // An explicit noFill outweighs everything else on the element: width, cap, join and dash are not
  // read.
  if (Drawingml_child(node, T()->A_noFill) != nullptr) {
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineBooleans, Drawingml_Line_Off);
    return;
  }
  int32_t w = 0;
  if (Drawingml_attrInt(node, "w", &w) && !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineWidth, (uint32_t)w))
    return;
  static const char *const caps[] = {"rnd", "sq", "flat"};
  const char *cap = Drawingml_attr(node, "cap");
  // The position is the stored style: rnd 0, sq 1, flat 2. An unknown name is taken as flat, a
  // missing one writes nothing.
  if (cap != nullptr &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineEndCapStyle, (uint32_t)findIn(cap, caps, 3, 2)))
    return;
  NodeMngr_Node *source = Drawingml_child(node, T()->A_solidFill);
  if (source == nullptr) {
    // The line record takes a single colour, so a gradient is represented by its first stop and a
    // pattern by its background. The nested lookup relies on Drawingml_child accepting a null node
    // when there is no gradFill.
    NodeMngr_Node *list = Drawingml_child(Drawingml_child(node, T()->A_gradFill), T()->A_gsLst);
    source = Drawingml_child(list, T()->A_gs);
    NodeMngr_Node *patt = Drawingml_child(node, T()->A_pattFill);
    if (patt != nullptr) source = Drawingml_child(patt, T()->A_bgClr);
  }
  // Without any colour source the line is neither switched on nor coloured, and the style's line
  // colour written earlier remains. If a source is present but fails, join and dash are skipped
  // too.
  if (source != nullptr) {
    Edr_Style_Property p;
    if (!colourOf(c, source, Edr_StyleP_KeldaStrokeColor, &p) || !addColour(d, Drawingml_Prop_lineColor, &p) ||
        !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineBooleans, Drawingml_Line_On))
      return;
  }
  uint32_t join = Drawingml_child(node, T()->A_bevel) != nullptr ? 1 : 0;
  if (Drawingml_child(node, T()->A_miter) != nullptr) join = 2;
  Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineJoinStyle, join);
  NodeMngr_Node *dash = Drawingml_child(node, T()->A_prstDash);
  if (dash != nullptr) {
    static const char *const dashes[] = {"solid", "sysDash", "sysDot", "sysDashDot", "sysDashDotDot", "dot",
                                         "dash",  "lgDash",  "dashDot", "lgDashDot", "lgDashDotDot"};
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineDashing,
                                      (uint32_t)findIn(Drawingml_attr(dash, "val"), dashes, 11, 1));
  }
}

// The head end is the start of the line and the tail end its finish. A missing type means no
// arrowhead, and a missing width or length means medium.
void ruleArrow(NodeMngr_Node *node, Drawingml_EscherDrawing *d, bool head) {
  static const char *const types[] = {"none", "arrow", "stealth", "diamond", "oval", "triangle"};
  static const char *const sizes[] = {"sm", "med", "lg"};
  uint32_t type = (uint32_t)findIn(Drawingml_attr(node, "type"), types, 6, 0);
  if (!Drawingml_Escher_addShapeProperty(d, head ? Drawingml_Prop_lineStartArrowhead : Drawingml_Prop_lineEndArrowhead,
                                         type))
    return;
  Drawingml_Escher_addShapeProperty(d, head ? Drawingml_Prop_lineStartArrowWidth : Drawingml_Prop_lineEndArrowWidth,
                                    (uint32_t)findIn(Drawingml_attr(node, "w"), sizes, 3, 1));
  Drawingml_Escher_addShapeProperty(d, head ? Drawingml_Prop_lineStartArrowLength : Drawingml_Prop_lineEndArrowLength,
                                    (uint32_t)findIn(Drawingml_attr(node, "len"), sizes, 3, 1));
}

// Accepts only adjustments given as a constant, such as "val 16667", which sets the named
// adjustment to 16667. Formulas that would need evaluating are ignored, and visit passes in only
// guides from the adjustment list.
void ruleGuide(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  const char *name = Drawingml_attr(node, "name"), *fmla = Drawingml_attr(node, "fmla");
  if (name == nullptr || fmla == nullptr || strncmp(fmla, "val ", 4) != 0) return;
  const char *v = fmla + 4;
  while (*v == ' ') v++;
  Drawingml_Escher_setShapeAdjustment(d, name, Pal_atoi(v));
}

// EMU to 16.16 inches, at 914400 EMU to the inch: 91440 is a tenth of an inch and gives 6554.
int32_t emuLength(const char *v) { return Drawingml_fixDiv(Pal_atoi64(v), 914400); }

// Writes a property only for attributes that are present, so absent ones keep whatever default the
// reader of the record applies. Each failure to store ends the rule.
void ruleBody(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  static const char *const anchors[] = {"t", "b", "ctr", "just", "dist"};
  static const char *const verts[] = {"horz", "vert", "vert270", "wordArtVert", "eaVert", "mongolianVert",
                                      "wordArtVertRtl"};
  const char *v;
  if ((v = Drawingml_attr(node, "anchor")) != nullptr &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_anchorText, (uint32_t)findIn(v, anchors, 5, 0)))
    return;
  const struct {
    const char *name;
    uint32_t id;
  } insets[] = {{"bIns", Drawingml_Prop_dyTextBottom},
                {"tIns", Drawingml_Prop_dyTextTop},
                {"lIns", Drawingml_Prop_dxTextLeft},
                {"rIns", Drawingml_Prop_dxTextRight}};
  for (const auto &in : insets)
    if ((v = Drawingml_attr(node, in.name)) != nullptr &&
        !Drawingml_Escher_addShapeProperty(d, in.id, (uint32_t)emuLength(v)))
      return;
  // Only "none" is written; other wrap values add no property.
  if ((v = Drawingml_attr(node, "wrap")) != nullptr && strcmp(v, "none") == 0 &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_WrapText, Drawingml_WrapText_None))
    return;
  if ((v = Drawingml_attr(node, "vert")) != nullptr)
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_txflTextFlow, (uint32_t)findIn(v, verts, 7, 0));
}

// Gives a percentage as 16.16 whole percents, not as a fraction like cropValue: "90000" and "90%"
// both give 90.0, that is 5898240. The percent form is clamped to the 32-bit range before the
// cast, and fixDiv saturates the other.
int32_t percentValue(const char *text) {
  if (strchr(text, '%') != nullptr) {
    double f = Pal_atof(text) * 65536.0 + 0.5;
    return f > 2147483647.0 ? INT32_MAX : f < -2147483648.0 ? INT32_MIN : (int32_t)f;
  }
  return Drawingml_fixDiv(Pal_atoi64(text), 1000);
}

void ruleAutofit(NodeMngr_Node *node, Drawingml_EscherDrawing *d) {
  const char *v;
  if ((v = Drawingml_attr(node, "fontScale")) != nullptr &&
      !Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_scaleText, (uint32_t)percentValue(v)))
    return;
  // The markup states how much spacing is taken away, the property what remains. 0x640000 is 100.0
  // in 16.16, so a reduction of 20000 leaves 80.0, or 5242880.
  if ((v = Drawingml_attr(node, "lnSpcReduction")) != nullptr)
    Drawingml_Escher_addShapeProperty(d, Drawingml_Prop_lineSpacing, (uint32_t)(0x640000 - percentValue(v)));
}

// Picks the rule for one node by its tag and, where the same tag has other uses, by its parent. To
// support another element, add a branch here and make sure its parent test keeps out unrelated
// uses.
void visit(Drawingml_AutoShape *c, NodeMngr_Node *n, Drawingml_EscherDrawing *d) {
  const Drawingml_Tags *t = T();
  OoxmlTagId tag = n->tagId, parent = parentTag(n);
  // Stands outside the chain and runs before it: the style element is fetched from the shape node
  // ahead of the walk, so that explicit properties met later are written after it.
  if (isShape(tag)) ruleStyle(c, n, d);
  if (tag == t->A_prstGeom) rulePreset(n, d);
  else if (tag == t->A_blip) ruleBlip(c, n, d);
  else if (tag == t->A_srcRect) ruleCrop(n, d);
  else if (tag == t->A_tile && isBlipFill(parent)) ruleTile(n, d);
  else if (tag == t->A_custGeom) ruleCustom(n, d);
  else if (isXfrm(tag)) ruleTransform(n, d);
  else if (tag == t->P_bgRef || ((tag == t->A_noFill || tag == t->A_solidFill || tag == t->A_pattFill) && isFillParent(parent)))
    ruleFill(c, n, d);
  else if (tag == t->A_gradFill && isFillParent(parent)) ruleGradient(c, n, d);
  else if (tag == t->A_grpFill && (isSpPr(parent) || isGrpSpPr(parent))) Drawingml_Escher_setGroupShapeColor(d);
  else if (tag == t->A_ln && isSpPr(parent)) ruleLine(c, n, d);
  else if (tag == t->A_headEnd) ruleArrow(n, d, true);
  else if (tag == t->A_tailEnd) ruleArrow(n, d, false);
  else if (tag == t->A_gd && parent == t->A_avLst) ruleGuide(n, d);
  else if (tag == t->A_bodyPr) ruleBody(n, d);
  else if (tag == t->A_normAutofit) ruleAutofit(n, d);
}

} // namespace

// Walks start and its whole subtree in document order and applies visit to each node. All results
// go to the drawing's last record, so the caller must have added one. The answer is 1 even for
// null arguments or when a rule gave up; *next is then null or the node after the subtree, where
// the caller can go on.
int Drawingml_getShapeProperties(Drawingml_AutoShape *c, NodeMngr_Node *start, Drawingml_EscherDrawing *d,
                                 NodeMngr_Node **next) {
  if (next != nullptr) *next = nullptr;
  if (c == nullptr || start == nullptr || d == nullptr) return 1;
  // The node following the subtree ends the loop. It is null when the subtree runs to the end of
  // the document, which the null test in the loop covers.
  NodeMngr_Node *after = Drawingml_nextAfterSubtree(start);
  for (NodeMngr_Node *n = start; n != nullptr && n != after; n = n->next) visit(c, n, d);
  if (next != nullptr) *next = after;
  return 1;
}

// Reuses ruleGradient for a node that has no drawing of its own: a temporary drawing with one
// record receives the gradient, and the description is read back from it. A node without gradFill
// is no error and gives 0 with a null description. The caller owns the description and destroys it
// with Escher_FillDescription_destroy.
int Drawingml_Autoshape_getGradientFillDescription(Escher_FillDescription **description, Ooxml_Context *ooxml,
                                                   NodeMngr_Node *node, Drawingml_Theme *theme) {
  if (description == nullptr || ooxml == nullptr || node == nullptr) return Error_MissingArgument;
  *description = nullptr;
  NodeMngr_Node *grad = Drawingml_child(node, T()->A_gradFill);
  if (grad == nullptr) return 0;
  Drawingml_EscherDrawing *d = nullptr;
  if (!Drawingml_Escher_createDrawing(&d, ooxml)) return Error_OutOfMemory;
  Drawingml_AutoShape scratch;
  // ruleGradient needs only the theme from this struct; zeroing keeps the other fields, such as
  // the services, from holding garbage.
  memset(&scratch, 0, sizeof scratch);
  scratch.ooxml = ooxml;
  scratch.theme = theme;
  int err = Drawingml_Escher_addShape(d) ? 0 : Error_OutOfMemory;
  if (err == 0) {
    ruleGradient(&scratch, grad, d);
    err = Escher_getGradient(description, d->drawing);
  }
  // Runs on failure too, so the temporary drawing and its record never outlive the call.
  Drawingml_Escher_destroyDrawing(&d);
  return err;
}

int Drawingml_Autoshape_getGradientFill(Edr_Style_Gradient **gradient, Ooxml_Context *ooxml, NodeMngr_Node *node,
                                        Drawingml_Theme *theme) {
  if (gradient == nullptr || ooxml == nullptr || node == nullptr) return Error_MissingArgument;
  *gradient = nullptr;
  Escher_FillDescription *desc = nullptr;
  int err = Drawingml_Autoshape_getGradientFillDescription(&desc, ooxml, node, theme);
  // A null description means the node has no gradient; the result is then 0 with *gradient null,
  // so callers must check the pointer as well as the error.
  if (err == 0 && desc != nullptr) err = Escher_makeGradient(desc, gradient);
  Escher_FillDescription_destroy(desc);
  return err;
}
