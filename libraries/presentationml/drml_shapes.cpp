// Shapes, groups, pictures and graphic frames of a shape tree, their shape
// properties and geometry: the gSp, sp, nvSpPr, nvGrpSpPr, spPr, av,
// custGeom, pathLst and path tables.
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/drawingml/drawingml.h"
#include "libraries/drawingml/drawingml_chart.h"
#include "libraries/drawingml/drawingml_theme.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/print/pal_number.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/ooxml/opc.h"
#include "libraries/ooxml/opc_rels.h"
#include "libraries/presentationml/ppml_dom.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/presentationml/pptx_save_slide.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

// The nearest Shape record, looked up from node towards the root, or null. Handlers of child
// elements such as ph and the lock elements reach their shape this way, since they have no Shape
// record of their own. A caller whose own node may carry such a record passes the parent instead.
Drml_ShapeContext *shape(Drml_Parser_Node *node) {
  return (Drml_ShapeContext *)Drml_Parser_findRecord(node, Drml_Record_Shape);
}

// Starts a group: the record of node takes document and context, a new
// shape id, two rules and a group appended to the enclosing shape's group.
void gSpStartAt(Drml_Parser_Node *node, Edr_Obj after) {
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (s == nullptr || Drml_Parser_checkError(node, 0)) return;
  // The search begins at the parent because node carries a Shape record itself, the one in s, and
  // would otherwise be found as its own parent.
  Drml_Parser_Node *parentNode = Drml_Parser_findRecordNode(Drml_Parser_parent(node), Drml_Record_Shape);
  Drml_ShapeContext *parent = parentNode != nullptr ? (Drml_ShapeContext *)Drml_Parser_userData(parentNode) : nullptr;
  Pptx_Shared *shared = Drml_shared(node);
  // Without an enclosing group there is nowhere to put the new one. The handler then leaves
  // without an error and without a group, which is why later handlers test s->group before using
  // it.
  if (parent == nullptr || parent->group == nullptr || shared == nullptr) return;
  s->doc = parent->doc;
  s->ctx = parent->ctx;
  // For a sp directly in spTree, topLevel is set and patriarch is not; for spTree itself patriarch
  // is set; for a sp inside a grpSp both are clear. chPairStart relies on patriarch to leave the
  // root's child box out.
  s->topLevel = Drml_Parser_tagId(parentNode) == Drml_P("spTree");
  s->patriarch = Drml_Parser_tagId(node) == Drml_P("spTree");
  uint32_t id = Drml_Parser_getNextShapeId(node);
  // The two rules collect properties while the child elements are read: attrRule takes the child
  // box, inlineRule takes locks, placeholder marks and flags. spEndCommon hands them to the group.
  // From here on the first failing step stops the rest, and whatever was already made stays in s
  // for spEndCommon to release.
  int err = Edr_StyleRule_create(&s->attrRule);
  if (err == 0) err = Edr_StyleRule_create(&s->inlineRule);
  if (err == 0)
    err = after != nullptr ? Edr_Primitive_group(s->doc, after, Edr_InsertPosition_After, 0, &s->group)
                           : Edr_Primitive_group(s->doc, parent->group, Edr_InsertPosition_LastChild, 0, &s->group);
  if (err == 0) err = Edr_Drawing_setShapeId(s->doc, s->group, id);
  if (err == 0) err = Pptx_Save_Slide_setSaveShapeTag(s->doc, s->group, Drml_Parser_tagId(node));
  Drml_Parser_checkError(node, err);
}

// Adapter to the start handler signature of the tables; the attributes are not needed, and the
// group goes last in its parent.
void gSpStartCommon(Drml_Parser_Node *node, const char **) { gSpStartAt(node, nullptr); }

// Starts a drawable shape: first everything a group gets, then the marks and defaults that only a
// shape has. A null after appends the shape as last child; otherwise it is placed right behind
// that object.
void spStartAt(Drml_Parser_Node *node, Edr_Obj after) {
  gSpStartAt(node, after);
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  // gSpStartAt reports nothing back, so its outcome is read from the record and the node's error.
  // A group that exists also proves that shared was found, so shared needs no null test below.
  if (s == nullptr || s->group == nullptr || Drml_Parser_checkError(node, 0)) return;
  Pptx_Shared *shared = Drml_shared(node);
  OoxmlTagId tag = Drml_Parser_tagId(node);
  s->background = tag == Drml_P("bg");
  s->picture = tag == Drml_P("pic");
  // The type stays undefined until prstGeomStart replaces it with the preset's name. A shape with
  // custGeom, or with no geometry element, keeps this value.
  int err = Edr_Obj_setGroupType(s->doc, s->group, shared->undefinedType);
  if (err == 0) err = Edr_Drawing_shapeTypeAdded(s->doc);
  // The slide background is a shape like the others, told apart by the style name its group gets
  // here.
  if (err == 0 && s->background) err = Edr_Obj_setGroupStyle(s->doc, s->group, shared->backgroundName);
  if (err == 0) err = Drml_Common_updateFlagsProp(s->inlineRule, Edr_StyleP_Drawing_fNoLineDrawDash, 0x8, 0);
  if (err == 0 && !s->background)
    err = Drml_Common_updateFlagsProp(s->inlineRule, Edr_StyleP_Drawing_fNoFillHitTest, 0x10, 0);
  Drml_Parser_checkError(node, err);
}

void spStartCommon(Drml_Parser_Node *node, const char **) { spStartAt(node, nullptr); }

// Sets one named string on the shape's group. The key is a temporary converted from name and is
// freed on both outcomes; value stays with the caller, and spEndCommon frees it later.
int setW3C(Drml_ShapeContext *s, const char *name, const uint16_t *value) {
  uint16_t *key = nullptr;
  int err = Uconv_toUnicode(name, &key, 1, s->ctx);
  if (err == 0) err = Edr_Obj_setW3CPropertyString(s->doc, s->group, key, value);
  Pal_Mem_free(key);
  return err;
}

// Ends a group or a shape. If no error has occurred, the collected rules and placeholder strings
// go to the group and the text is finished; the release of everything the record still holds runs
// in either case, so a failed parse leaves nothing behind. A record with tree set is left
// untouched.
void spEndCommon(Drml_Parser_Node *node) {
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (s == nullptr || s->tree) return;
  if (!Drml_Parser_checkError(node, 0) && s->group != nullptr) {
    int err = 0;
    // The group takes each rule, also on failure.
    if (s->inlineRule != nullptr && !Edr_StyleRule_isEmpty(s->inlineRule)) {
      err = Edr_Obj_setGroupInlineStyleRule(s->doc, s->group, s->inlineRule);
      // The group owns the rule now. Were the pointer kept, the cleanup below would destroy a rule
      // that is in use. An empty rule is not handed over, stays in the record and is destroyed
      // there.
      s->inlineRule = nullptr;
    }
    if (err == 0 && s->attrRule != nullptr && !Edr_StyleRule_isEmpty(s->attrRule)) {
      err = Edr_Obj_setGroupAttrStyleRule(s->doc, s->group, s->attrRule);
      s->attrRule = nullptr;
    }
    if (err == 0 && s->phType != nullptr) err = setW3C(s, "PlaceholderType", s->phType);
    if (err == 0 && s->phIdx != nullptr) err = setW3C(s, "PlaceholderID", s->phIdx);
    // The text is finished while the group handle and the level rules still exist; both are gone a
    // few lines further down.
    if (!Drml_Parser_checkError(node, err)) Drml_Text_shapeEnd(node, s);
  }
  // Text-level rules not handed to the style sheet.
  for (Edr_StyleRule *&r : s->levelRules) {
    // The loop variable is a reference, so the assignment clears the slot in the record itself and
    // not a copy of it.
    Edr_StyleRule_destroy(r);
    r = nullptr;
  }
  // The handle must go before the record forgets the group. It also has to come after the calls
  // above, which all work through it.
  if (s->group != nullptr) Edr_Obj_releaseHandle(s->doc, s->group);
  s->group = nullptr;
  Edr_StyleRule_destroy(s->attrRule);
  Edr_StyleRule_destroy(s->inlineRule);
  s->attrRule = s->inlineRule = nullptr;
  Pal_Mem_free(s->phIdx);
  Pal_Mem_free(s->phType);
  s->phIdx = s->phType = nullptr;
}

// These thin adapters give the shared handlers the signatures the tables expect. spPrStart serves
// several elements: spPr, grpSpPr, bgPr and style all begin with it and differ in the child table
// their row names.
void spPrStart(Drml_Parser_Node *node, const char **) { Drml_Common_spPrStart(node); }
void xfrmStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_xfrmStart(node, attributes); }
void offStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_offStart(node, attributes); }
void extStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_extStart(node, attributes); }
void cNvPrStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_cNvPrStart(node, attributes); }
void blipFillStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_blipFillStart(node, attributes); }
void bgRefStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_RefStart(node, attributes); }
void bgRefEnd(Drml_Parser_Node *node) { Drml_Common_RefEnd(node); }

// The body belongs to the enclosing shape, so the lookup starts above the txBody element. The
// start and end handlers do the same lookup and therefore work on the same shape record.
void txBodyStart(Drml_Parser_Node *node, const char **) { Drml_Text_bodyStart(node, shape(Drml_Parser_parent(node))); }
void txBodyEnd(Drml_Parser_Node *node) { Drml_Text_bodyEnd(node, shape(Drml_Parser_parent(node))); }

// p:ph: the placeholder's index and type.
void phStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *s = shape(node);
  // The inline rule is missing when the shape's start failed or was skipped; the placeholder then
  // has nothing to be recorded in.
  if (s == nullptr || s->inlineRule == nullptr) return;
  int err = 0;
  // Attributes come as a flat list of name and value pairs ended by a null name, hence the step of
  // two. Names other than idx and type are passed over.
  for (const char **a = attributes; err == 0 && a != nullptr && a[0] != nullptr; a += 2) {
    uint16_t **slot = strcmp(a[0], "idx") == 0 ? &s->phIdx : strcmp(a[0], "type") == 0 ? &s->phType : nullptr;
    if (slot == nullptr) continue;
    // The slot is freed before it is filled, so a second ph element in the same shape replaces the
    // earlier string and does not leak it. The new string belongs to the record until spEndCommon
    // frees it.
    Pal_Mem_free(*slot);
    *slot = nullptr;
    err = Uconv_toUnicode(a[1], slot, 1, s->ctx);
    // Either attribute marks the shape as one that inherits from its master. With both present the
    // keyword is added twice, with the same value.
    if (err == 0) err = Drml_addKeyword(s->inlineRule, Edr_StyleP_Drawing_hspMaster, Edr_StyleV_Inherit);
  }
  Drml_Parser_checkError(node, err);
}

// One lock attribute and its bit. A value must stay within the low 16 bits, because locks uses the
// same bit shifted up by 16 as a companion.
struct LockBit {
  const char *name;
  uint32_t value;
};

const LockBit shapeLocks[] = {{"noAdjustHandles", 0x2},   {"noChangeArrowheads", 0x400}, {"noChangeAspect", 0x80},
                              {"noChangeShapeType", 0x800}, {"noEditPoints", 0x8},       {"noGrp", 0x1},
                              {"noMove", 0x40},            {"noResize", 0x1000},         {"noRot", 0x100},
                              {"noSelect", 0x20},          {"noTextEdit", 0x4}};
// Locks that groups have in common with shapes use the same bits as in shapeLocks, for instance
// noGrp 0x1 and noRot 0x100, and noSelectShape shares 0x20 with noSelect. Only noUngrp, 0x200, has
// no counterpart there.
const LockBit groupLocks[] = {{"noChangeAspect", 0x80}, {"noGrp", 0x1},    {"noMove", 0x40},   {"noResize", 0x1000},
                              {"noRot", 0x100},         {"noSelectShape", 0x20}, {"noUngrp", 0x200}};

// Folds the lock attributes into one number. The high half says which locks the element mentions,
// the low half which of them are on, so a lock that is explicitly off differs from one that is
// absent. Example: noGrp="1" noRot="0" gives 0x01010000 for the two mentioned and 0x1 for the one
// that is on, together 0x01010001.
void locks(Drml_Parser_Node *node, const char **attributes, const LockBit *table, size_t count) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_ShapeContext *s = shape(node);
  if (s == nullptr || s->inlineRule == nullptr) return;
  uint32_t bits = 0;
  for (const char **a = attributes; a != nullptr && a[0] != nullptr; a += 2)
    for (size_t i = 0; i < count; i++)
      if (strcmp(a[0], table[i].name) == 0) {
        bits |= table[i].value << 16;
        if (Drml_parseBool(a[1])) bits |= table[i].value;
      }
  // An element that mentions no known lock adds no property. The highest bit in the tables is
  // 0x1000, so the shifted value stays below the sign bit and the cast keeps it positive.
  if (bits != 0) Drml_Parser_checkError(node, Drml_addNumber(s->inlineRule, Edr_StyleP_Drawing_fLockAgainstGrouping, (int32_t)bits));
}

void locksHelper(Drml_Parser_Node *node, const char **attributes) {
  locks(node, attributes, shapeLocks, sizeof shapeLocks / sizeof shapeLocks[0]);
}
void grpSpLocksStart(Drml_Parser_Node *node, const char **attributes) {
  locks(node, attributes, groupLocks, sizeof groupLocks / sizeof groupLocks[0]);
}

// The part name of the first internal VML drawing the part being read
// relates to, or null in *vml.
int vmlDrawingOf(Drml_Parser_Node *node, uint16_t **vml) {
  *vml = nullptr;
  Opc_Rels *rels = Drml_Parser_rels(node);
  // A part without relationships has no drawing, which is a normal result: 0 with *vml null.
  if (rels == nullptr) return 0;
  static const char suffix[] = "/vmlDrawing";
  const size_t m = sizeof suffix - 1;
  // The relationship list has one reading position, shared with whoever else is reading it. It is
  // remembered here and put back after the loop, whatever the outcome.
  int position = Opc_Rels_tell(rels);
  Opc_Rels_rewind(rels);
  Opc_Rel *rel = nullptr;
  int err = 0;
  // The loop stops at the first match, since *vml is set then, at the end of the list, or when a
  // target can't be resolved.
  while (err == 0 && *vml == nullptr && Opc_Rels_readRel(rels, &rel) == 0 && rel != nullptr) {
    const uint16_t *type = Opc_Rel_getType(rel);
    size_t n = type != nullptr ? ustrlen(type) : 0;
    // The length test must come first: n - m is unsigned and would wrap for a type shorter than
    // the 11 characters of the suffix. Comparing only the end accepts the type whatever namespace
    // stands before it.
    bool match = n >= m && Opc_Rel_getMode(rel) == Opc_Rel_Internal;
    for (size_t i = 0; match && i < m; i++) match = type[n - m + i] == (uint16_t)suffix[i];
    if (match) err = Ooxml_Opc_getAbsoluteRelTarget(rel, vml);
  }
  Opc_Rels_seek(rels, position);
  return err;
}

// p:oleObj: an object with a VML shape id shows that shape's preview
// picture from the part's VML drawing; one without has its content (the
// fallback picture) read as ordinary shapes of the frame. The frame draws
// only shapes with an anchor, so the preview goes into a shape of its own
// at the frame's box, as a chart does.
void oleStart(Drml_Parser_Node *node, const char **attributes) {
  // The ole element has no record of its own, so this finds the graphicFrame's.
  Drml_ShapeContext *frame = shape(node);
  if (frame == nullptr) return;
  const char *spid = Drml_attr(attributes, "spid");
  if (spid == nullptr) {
    // No shape is made here; the flag on the frame's record tells the handlers that follow to let
    // the fallback content through.
    frame->oleFallback = 1;
    return;
  }
  Pptx_Shared *shared = Drml_shared(node);
  if (frame->group == nullptr || shared == nullptr || Drml_Parser_checkError(node, 0)) return;
  // Owned by this function once vmlDrawingOf has filled it, and freed at the end.
  uint16_t *vml = nullptr;
  int err = vmlDrawingOf(node, &vml);
  // A deck without the VML drawing shows no preview, and that is no error.
  if (err != 0 || vml == nullptr) {
    Drml_Parser_checkError(node, err);
    return;
  }
  // A shape record that lives only for this call and is never attached to a parser node, so
  // spEndCommon does not run for it. Zeroing it lets the cleanup below see which parts were really
  // made.
  Drml_ShapeContext holder;
  memset(&holder, 0, sizeof holder);
  holder.doc = frame->doc;
  err = Edr_StyleRule_create(&holder.attrRule);
  if (err == 0) err = Edr_Primitive_group(holder.doc, frame->group, Edr_InsertPosition_LastChild, 0, &holder.group);
  if (err == 0) err = Edr_Drawing_setShapeId(holder.doc, holder.group, Drml_Parser_getNextShapeId(node));
  if (err == 0) err = Edr_Obj_setGroupType(holder.doc, holder.group, shared->undefinedType);
  if (err == 0) err = Edr_Drawing_shapeTypeAdded(holder.doc);
  // The VML shape places the preview on the slide itself: the shape holding
  // it stands unscaled at the slide's origin.
  if (err == 0) err = Drml_addPosition(holder.attrRule, Edr_StyleP_Drawing_ChildAnchorPos, 0, 0);
  // A child box of one by one at the origin means that coordinates inside the holder count as they
  // are, with no scaling.
  if (err == 0) err = Drml_addPosition(holder.attrRule, Edr_StyleP_Drawing_ChildAnchorSize, 1, 1);
  if (err == 0) {
    // The rule has to be on the group before the object is processed below, since it sets the
    // coordinate space the preview is placed in. The pointer is cleared because the group owns the
    // rule from here on, even if the call fails.
    err = Edr_Obj_setGroupAttrStyleRule(holder.doc, holder.group, holder.attrRule); // takes the rule
    holder.attrRule = nullptr;
  }
  // The VML shape with the id spid is looked for in the drawing vml, and its picture goes under
  // the holder.
  if (err == 0) err = Ppml_OLE_OD_processOleObject(Drml_Parser_ooxmlContext(node), holder.group, spid, vml);
  Edr_StyleRule_destroy(holder.attrRule);
  if (holder.group != nullptr) Edr_Obj_releaseHandle(holder.doc, holder.group);
  Pal_Mem_free(vml);
  Drml_Parser_checkError(node, err);
}

// Whether the package holds the part (out of memory: taken as held, for
// the read that follows to say).
bool partHeld(Ooxml_Context *ooxml, const uint16_t *name) {
  // Without a package context nothing can be checked, so the part counts as held and the caller
  // carries on along its normal path.
  if (ooxml == nullptr) return true;
  Opc_Part *part = nullptr;
  int err = Opc_Part_open(ooxml->package, name, &part);
  // The part was opened only to learn whether it exists, so it is closed at once.
  if (part != nullptr && Opc_Part_close(part) == Error_OutOfMemory) Error_setIgnoreErrOom();
  // Failures other than lack of memory count as not held, which makes chartStart leave the chart
  // out instead of failing the slide.
  return err == 0 || err == Error_OutOfMemory;
}

// c:chart: the chart part its relationship names, drawn in a group of its
// own inside the graphic frame's box.
void chartStart(Drml_Parser_Node *node, const char **attributes) {
  // The chart element gets a shape of its own, made like other shapes as last child of the frame's
  // group. chartEnd closes it, also when the chart is left out below and the group stays empty.
  Drml_Shape_start(node, nullptr);
  Drml_ShapeContext *s = (Drml_ShapeContext *)Drml_Parser_userData(node);
  if (s == nullptr || s->group == nullptr || Drml_Parser_checkError(node, 0)) return;
  const char *id = Drml_attr(attributes, "r:id");
  uint16_t *part = nullptr;
  // A missing r:id attribute is treated like a relationship that can't be resolved: both become
  // Error_NotFound, and so does a lookup that succeeds without a name.
  int err = id == nullptr ? (int)Error_NotFound : Drml_Parser_resolveRelPartName(node, id, &part);
  if (err == 0 && part == nullptr) err = Error_NotFound;
  Ooxml_Context *ooxml = Drml_Parser_ooxmlContext(node);
  // A chart whose part the package does not hold (kept outside it, or
  // missing) is left out, said in one line; the slide shows the rest.
  if (err == Error_NotFound || (err == 0 && !partHeld(ooxml, part))) {
    if (part != nullptr)
      Pal_Debug_report("Drml: the chart part %S is not in the package: the slide goes without it\n", part);
    else
      Pal_Debug_report("Drml: the chart %s is not in the package: the slide goes without it\n",
                       id != nullptr ? id : "without a relationship id");
    Pal_Mem_free(part);
    // The error is not passed to the parser node, so the rest of the slide is still read.
    return;
  }
  Drawingml_Theme *theme = nullptr;
  Drawingml_Chart *chart = nullptr;
  // A deck without a theme part draws its charts in the default colours.
  if (err == 0) {
    err = Drml_getDrawingmlThemeContext(ooxml, &theme);
    // The theme stays null in this case, and the chart is created without one.
    if (err == Error_NotFound) err = 0;
  }
  if (err == 0) err = Drawingml_Chart_create(&chart, theme, ooxml, part);
  int32_t box[4] = {0, 0, 0, 0};
  // The chart element carries no position itself; the box is that of the graphicFrame. The search
  // begins at the parent because node's own Shape record would be found first.
  if (err == 0) err = Drml_Common_copyBoundingBox(s, shape(Drml_Parser_parent(node)), box);
  // The chart's content is laid out in the box: the group itself is unscaled.
  if (err == 0) {
    Edr_Style_Property unit;
    Edr_Style_clearProperty(&unit);
    Edr_Style_setPropertyPosition(&unit, Edr_StyleP_Drawing_ChildAnchorSize, Edr_StyleV__PositionedOrigins, 1, 1);
    // attrRule is still in the record here; it reaches the group when chartEnd runs spEndCommon.
    err = Drml_addProperty(s->attrRule, &unit, 1);
  }
  if (err == 0) err = Drawingml_Chart_emitEdr(chart, s->doc, s->group, box, 0);
  // The chart was created with the theme, so it is destroyed before it. The theme takes two steps:
  // finalise releases what it contains, and the free after it releases the structure.
  Drawingml_Chart_destroy(chart);
  if (theme != nullptr) Drawingml_Theme_finalise(theme);
  Pal_Mem_free(theme);
  Pal_Mem_free(part);
  Drml_Parser_checkError(node, err);
}

void chartEnd(Drml_Parser_Node *node) { Drml_Shape_end(node); }

/* ---- shape properties and geometry ---- */

Drml_SpPrContext *spPr(Drml_Parser_Node *node) {
  // The nearest SpPr record at or above node. It gives the geometry handlers the rules to write
  // into and the shape they belong to.
  return (Drml_SpPrContext *)Drml_Parser_findRecord(node, Drml_Record_SpPr);
}

void prstGeomStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_SpPrContext *c = spPr(node);
  const char *prst = Drml_attr(attributes, "prst");
  // An absent or empty preset name leaves the type that the shape's start has set.
  if (c == nullptr || c->shape == nullptr || c->shape->group == nullptr || prst == nullptr || *prst == 0) return;
  int32_t type = 0;
  // Shape types are numbers from the document's dictionary: the preset's name, such as
  // "roundRect", is entered as a string and its number becomes the group's type.
  int err = Edr_Dict_addCharString(c->doc, prst, &type);
  if (err == 0) err = Edr_Obj_setGroupType(c->doc, c->shape->group, type);
  if (err == 0) err = Edr_Drawing_shapeTypeAdded(c->doc);
  Drml_Parser_checkError(node, err);
}

// Takes an adjust value of a preset shape. Only guides named adj, or adj with a number, whose
// formula is a plain constant count; others are ignored without an error. Example: name="adj2"
// fmla="val 50000" sets the second adjust property to 50000.
void gdStart(Drml_Parser_Node *node, const char **attributes) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_SpPrContext *c = spPr(node);
  const char *name = Drml_attr(attributes, "name"), *fmla = Drml_attr(attributes, "fmla");
  if (c == nullptr || name == nullptr || fmla == nullptr || strncmp(name, "adj", 3) != 0 || strncmp(fmla, "val ", 4) != 0)
    return;
  // A bare "adj" means the first value, the same slot as "adj1".
  int32_t slot = 1;
  if (name[3] != 0) {
    slot = 0;
    for (const char *p = name + 3; *p != 0; p++) {
      // The bound is tested before the next digit is added, so slot can't grow past 89 however
      // long the name is. "adj10" passes the loop with 10 and is turned away by the range test
      // after it; "adj0" fails there too, and "adj1x" returns here.
      if (*p < '0' || *p > '9' || slot > 8) return;
      slot = slot * 10 + (*p - '0');
    }
  }
  if (slot < 1 || slot > 8) return;
  // The property ids are listed one by one, so nothing depends on their being consecutive. Slot 1
  // is at index 0.
  static const int32_t ids[8] = {Edr_StyleP_Drawing_adjustValue,  Edr_StyleP_Drawing_adjust2Value,
                                 Edr_StyleP_Drawing_adjust3Value, Edr_StyleP_Drawing_adjust4Value,
                                 Edr_StyleP_Drawing_adjust5Value, Edr_StyleP_Drawing_adjust6Value,
                                 Edr_StyleP_Drawing_adjust7Value, Edr_StyleP_Drawing_adjust8Value};
  // The first four characters of the formula, "val ", are known to be there and are skipped.
  Drml_Parser_checkError(node, Drml_addNumberUnique(c->inlineRule, ids[slot - 1], Drml_attrInt(fmla + 4)));
}

// Reads the origin (extent 0) or the size (extent 1) of the coordinate space a group's children
// use. Unlike the geometry, which goes to the inline rule, this goes to the attribute rule. The
// root spTree is passed over, so its children keep slide coordinates.
void chPairStart(Drml_Parser_Node *node, const char **attributes, int extent) {
  if (Drml_Parser_checkError(node, 0)) return;
  Drml_SpPrContext *c = spPr(node);
  if (c == nullptr || c->attrRule == nullptr || (c->shape != nullptr && c->shape->patriarch)) return;
  int err = extent ? Drml_Common_cxcyToEdr(c->attrRule, Edr_StyleP_Drawing_GroupExtent, attributes)
                   : Drml_Common_xyToEdr(c->attrRule, Edr_StyleP_Drawing_GroupPos, attributes);
  Drml_Parser_checkError(node, err);
}
void chOffStart(Drml_Parser_Node *node, const char **attributes) { chPairStart(node, attributes, 0); }
void chExtStart(Drml_Parser_Node *node, const char **attributes) { chPairStart(node, attributes, 1); }

// The record of the enclosing pathLst. Since the paths of one list share it, their vertices and
// segments run on in the same two arrays, along with the current point.
Drml_PathContext *path(Drml_Parser_Node *node) {
  return (Drml_PathContext *)Drml_Parser_findRecord(node, Drml_Record_Path);
}

// Remembers the inline rule the finished geometry goes to. The SpPr record is found from the
// parent, above the list's own Path record. A list without one keeps a null target, and pathStart
// and pathLstEnd then do nothing with it but free the buffers.
void pathLstStart(Drml_Parser_Node *node, const char **) {
  Drml_PathContext *p = (Drml_PathContext *)Drml_Parser_userData(node);
  Drml_SpPrContext *c = spPr(Drml_Parser_parent(node));
  if (p != nullptr && c != nullptr) p->target = c->inlineRule;
}

// Writes the collected geometry as two array properties: vertices of 8 bytes each, two 32-bit
// coordinates, and segment commands of 2 bytes each. This happens once for the whole list, after
// its last path. The buffers are freed also after an error or when there was nothing to write.
void pathLstEnd(Drml_Parser_Node *node) {
  Drml_PathContext *p = (Drml_PathContext *)Drml_Parser_userData(node);
  if (p == nullptr) return;
  if (!Drml_Parser_checkError(node, 0) && p->target != nullptr && p->segmentCount > 0) {
    Edr_Style_Property v;
    Edr_Style_clearProperty(&v);
    int err = 0;
    void *to = Edr_Style_setPropertyArray(&v, Edr_StyleP_Drawing_pVertices, (int32_t)p->vertexCount, 8);
    // A null array is a failure only if there was something to store; a list of commands without
    // vertices is still accepted.
    if (to == nullptr && p->vertexCount > 0) err = Error_OutOfMemory;
    if (err == 0 && p->vertexCount > 0) memcpy(to, p->vertices, (size_t)p->vertexCount * 8);
    if (err == 0) err = Drml_addProperty(p->target, &v, 1);
    Edr_Style_destroyProperty(&v);
    // The same variable is used again for the second array, so it has to be reset after its
    // content has been destroyed.
    Edr_Style_clearProperty(&v);
    if (err == 0) {
      to = Edr_Style_setPropertyArray(&v, Edr_StyleP_Drawing_pSegmentInfo, (int32_t)p->segmentCount, 2);
      if (to == nullptr) err = Error_OutOfMemory;
      else memcpy(to, p->segments, (size_t)p->segmentCount * 2);
      if (err == 0) err = Drml_addProperty(p->target, &v, 1);
      Edr_Style_destroyProperty(&v);
    }
    Drml_Parser_checkError(node, err);
  }
  Pal_Mem_free(p->vertices);
  Pal_Mem_free(p->segments);
  p->vertices = nullptr;
  p->segments = nullptr;
}

// Takes the size of the path's own coordinate space as the right and bottom of the geometry, and
// notes whether the path goes unfilled or unstroked.
void pathStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PathContext *p = path(node);
  if (p == nullptr || p->target == nullptr || Drml_Parser_checkError(node, 0)) return;
  int err = 0;
  const char *w = Drml_attr(attributes, "w"), *h = Drml_attr(attributes, "h");
  if (w != nullptr) err = Drml_addNumberUnique(p->target, Edr_StyleP_Drawing_geoRight, Drml_attrInt(w));
  if (err == 0 && h != nullptr) err = Drml_addNumberUnique(p->target, Edr_StyleP_Drawing_geoBottom, Drml_attrInt(h));
  const char *fill = Drml_attr(attributes, "fill"), *stroke = Drml_attr(attributes, "stroke");
  // Both flags are set anew for each path, so one left over from a path without a moveTo does not
  // carry on into the next. The matching commands are not written here but in moveToEnd, after the
  // path's first move command.
  p->noFill = fill != nullptr && strcmp(fill, "none") == 0;
  p->noStroke = stroke != nullptr && !Drml_parseBool(stroke);
  Drml_Parser_checkError(node, err);
}

// Closes the command list of one path. The next path in the list goes on behind this end command.
void pathEnd(Drml_Parser_Node *node) {
  if (!Drml_Parser_checkError(node, 0)) Drml_Common_addPathCommand(node, path(node), 0x00, 0x80);
}

// Appends one point to the list's vertex array and returns 0, or reports lack of memory on the
// node and returns the error. Callers that add several points stop at the first failure.
int addVertex(Drml_Parser_Node *node, Drml_PathContext *p, int64_t x, int64_t y) {
  if (p->vertexCount == p->vertexCapacity) {
    // Capacity goes 4, 8, 16 and so on. The limit of 0x1000000 points keeps the doubling, the
    // index times two and the later casts of the count to int32_t within range; beyond it the
    // array is treated as out of memory.
    uint32_t capacity = p->vertexCapacity == 0 ? 4 : p->vertexCapacity * 2;
    int32_t *grown =
        capacity > 0x1000000 ? nullptr : (int32_t *)Pal_Mem_realloc(p->vertices, (size_t)capacity * 2 * sizeof(int32_t));
    if (grown == nullptr) {
      Drml_Parser_checkError(node, Error_OutOfMemory);
      return Error_OutOfMemory;
    }
    // The record is changed only once the new block is there. After a failure it still holds the
    // old block, which pathLstEnd frees.
    p->vertices = grown;
    p->vertexCapacity = capacity;
  }
  // Computed points, such as arc ends with large radii, can lie outside 32 bits. They are clamped
  // to the nearest limit, so they don't wrap to the other side.
  auto sat = [](int64_t v) { return (int32_t)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  p->vertices[p->vertexCount * 2] = sat(x);
  p->vertices[p->vertexCount * 2 + 1] = sat(y);
  p->vertexCount++;
  return 0;
}

// Points are stored as they are read, whichever segment they belong to. It is the segment's start
// and end handlers that give them their meaning.
void ptStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PathContext *p = path(node);
  if (p == nullptr || Drml_Parser_checkError(node, 0)) return;
  addVertex(node, p, Drml_attrInt(Drml_attr(attributes, "x")), Drml_attrInt(Drml_attr(attributes, "y")));
}

// The vertex count when a segment element starts: its points follow.
void markStart(Drml_Parser_Node *node) {
  Drml_PathContext *p = path(node);
  Drml_IdContext *mark = (Drml_IdContext *)Drml_Parser_userData(node);
  // quadBezToEnd uses this mark to find its own points among those stored before.
  if (p != nullptr && mark != nullptr) mark->value = (int32_t)p->vertexCount;
}

// Makes the last stored vertex the current point, from which quadratic curves and arcs are
// computed. With no vertex stored the current point stays as it is.
void currentFromLast(Drml_PathContext *p) {
  if (p->vertexCount == 0) return;
  p->curX = p->vertices[(p->vertexCount - 1) * 2];
  p->curY = p->vertices[(p->vertexCount - 1) * 2 + 1];
}

// Commands and vertices live in separate arrays, so the command can be written before the point it
// uses has been read. lnTo and cubicBezTo work the same way.
void moveToStart(Drml_Parser_Node *node, const char **) {
  markStart(node);
  if (!Drml_Parser_checkError(node, 0)) Drml_Common_addPathCommand(node, path(node), 0x00, 0x40);
}

void moveToEnd(Drml_Parser_Node *node) {
  Drml_PathContext *p = path(node);
  if (p == nullptr || Drml_Parser_checkError(node, 0)) return;
  currentFromLast(p);
  // The start of the subpath is kept because close has no point of its own and must return here.
  p->startX = p->curX;
  p->startY = p->curY;
  // Written right behind the move command, and the flag is cleared only if that succeeded. A
  // second moveTo in the same path therefore does not repeat the command.
  if (p->noFill && Drml_Common_addPathCommand(node, p, 0x00, 0xAA) == 0) p->noFill = 0;
  if (p->noStroke && Drml_Common_addPathCommand(node, p, 0x00, 0xAB) == 0) p->noStroke = 0;
}

void lnToStart(Drml_Parser_Node *node, const char **) {
  markStart(node);
  if (!Drml_Parser_checkError(node, 0)) Drml_Common_addPathCommand(node, path(node), 0x01, 0x00);
}

void cubicBezToStart(Drml_Parser_Node *node, const char **) {
  markStart(node);
  if (!Drml_Parser_checkError(node, 0)) Drml_Common_addPathCommand(node, path(node), 0x01, 0x20);
}

// Shared by lnTo and cubicBezTo: once their points are stored, the last of them is where the next
// segment begins.
void segmentEnd(Drml_Parser_Node *node) {
  Drml_PathContext *p = path(node);
  if (p != nullptr) currentFromLast(p);
}

// Closing adds a command but no vertex. The current point is set back to the subpath's start by
// hand, since the last vertex is still the one before the closing line. An arc that follows a
// close thus starts at the right place.
void closeStart(Drml_Parser_Node *node, const char **) {
  Drml_PathContext *p = path(node);
  if (p == nullptr || Drml_Parser_checkError(node, 0)) return;
  Drml_Common_addPathCommand(node, p, 0x01, 0x60);
  p->curX = p->startX;
  p->curY = p->startY;
}

// No command is written yet: the curve is first turned into a cubic, which needs both points, so
// the work is left to quadBezToEnd.
void quadBezToStart(Drml_Parser_Node *node, const char **) { markStart(node); }

// A quadratic curve becomes the cubic through the same points: controls at
// two thirds of the way from each end to the quadratic's control point.
void quadBezToEnd(Drml_Parser_Node *node) {
  Drml_PathContext *p = path(node);
  Drml_IdContext *mark = (Drml_IdContext *)Drml_Parser_userData(node);
  if (p == nullptr || mark == nullptr || Drml_Parser_checkError(node, 0)) return;
  uint32_t first = (uint32_t)mark->value;
  // Keeps the unsigned subtraction below from wrapping.
  if (first > p->vertexCount) return;
  if (p->vertexCount - first != 2) {
    p->vertexCount = first; // a curve without its two points draws nothing
    return;
  }
  // The two points are copied out before the count is set back, because the cubic's points are
  // written over the same slots. The 64-bit type keeps the differences and the doubling below from
  // overflowing.
  int64_t qx = p->vertices[first * 2], qy = p->vertices[first * 2 + 1];
  int64_t ex = p->vertices[first * 2 + 2], ey = p->vertices[first * 2 + 3];
  p->vertexCount = first;
  // Example: from (0, 0) with control point (30, 60) to (90, 0), the first control is (20, 40),
  // the second is (90 - 40, 40) = (50, 40), and the end stays (90, 0). Multiplying before dividing
  // keeps the loss to the final truncation.
  int64_t c1x = p->curX + (qx - p->curX) * 2 / 3, c1y = p->curY + (qy - p->curY) * 2 / 3;
  int64_t c2x = ex + (qx - ex) * 2 / 3, c2y = ey + (qy - ey) * 2 / 3;
  // The command is added only when all three points are in, so it never refers to points that are
  // missing.
  if (addVertex(node, p, c1x, c1y) == 0 && addVertex(node, p, c2x, c2y) == 0 && addVertex(node, p, ex, ey) == 0)
    Drml_Common_addPathCommand(node, p, 0x01, 0x20);
  currentFromLast(p);
}

// An arc of the ellipse with radii wR, hR from the current point, starting
// at stAng and sweeping swAng (60000ths of a degree), as cubic pieces of at
// most 90 degrees.
void arcToStart(Drml_Parser_Node *node, const char **attributes) {
  Drml_PathContext *p = path(node);
  if (p == nullptr || Drml_Parser_checkError(node, 0)) return;
  double wR = (double)Drml_attrInt(Drml_attr(attributes, "wR")), hR = (double)Drml_attrInt(Drml_attr(attributes, "hR"));
  double st = (double)Drml_attrInt(Drml_attr(attributes, "stAng")) / 60000.0 * 3.14159265358979323846 / 180.0;
  double sw = (double)Drml_attrInt(Drml_attr(attributes, "swAng")) / 60000.0 * 3.14159265358979323846 / 180.0;
  // No sweep, or no extent in either direction, draws nothing and leaves the current point. A
  // single zero radius is still drawn, as a flattened arc.
  if (sw == 0 || (wR == 0 && hR == 0)) return;
  // Angles of DrawingML arcs are those of the ellipse's own circle.
  double cx = (double)p->curX - wR * Pal_cos(st), cy = (double)p->curY - hR * Pal_sin(st);
  // The sweep is rounded up to whole quarter turns: 100 degrees gives 2 pieces of 50 degrees each.
  int pieces = (int)Pal_ceil(Pal_fabs(sw) / (3.14159265358979323846 / 2));
  if (pieces < 1) pieces = 1;
  // Sixteen pieces cover 1440 degrees, four full turns. The cap bounds what a huge swAng can add
  // to 48 vertices.
  if (pieces > 16) pieces = 16;
  // k is the length of a control arm relative to the radius for the usual cubic approximation of a
  // circular arc, about 0.5523 for a quarter turn. For a negative sweep step and k are both
  // negative, so the same formulas draw the arc the other way round.
  double step = sw / pieces, k = 4.0 / 3.0 * Pal_tan(step / 4);
  double a = st;
  for (int i = 0; i < pieces; i++) {
    double b = a + step;
    double x0 = Pal_cos(a), y0 = Pal_sin(a), x1 = Pal_cos(b), y1 = Pal_sin(b);
    // The controls lie on the tangents at the two ends of the piece. For the circle around (50,
    // 50) with radius 50, a quarter turn from angle 0 gives (100, 77), then (77, 100), and ends at
    // (50, 100); the casts drop the fractions.
    int64_t c1x = (int64_t)(cx + wR * (x0 - k * y0)), c1y = (int64_t)(cy + hR * (y0 + k * x0));
    int64_t c2x = (int64_t)(cx + wR * (x1 + k * y1)), c2y = (int64_t)(cy + hR * (y1 - k * x1));
    int64_t ex = (int64_t)(cx + wR * x1), ey = (int64_t)(cy + hR * y1);
    if (addVertex(node, p, c1x, c1y) != 0 || addVertex(node, p, c2x, c2y) != 0 || addVertex(node, p, ex, ey) != 0 ||
        Drml_Common_addPathCommand(node, p, 0x01, 0x20) != 0)
      return;
    a = b;
  }
  // Taken from the stored vertex and not from the exact end, so the next segment joins the point
  // that is really drawn.
  currentFromLast(p);
}

} // namespace

// These three are the way into the shape code from outside the unnamed namespace; the caller's
// node must carry a Shape record. A start is to be paired with Drml_Shape_end, which hands over
// the rules and releases the handle.
void Drml_Shape_groupStart(Drml_Parser_Node *node) { gSpStartAt(node, nullptr); }
void Drml_Shape_start(Drml_Parser_Node *node, Edr_Obj after) { spStartAt(node, after); }
void Drml_Shape_end(Drml_Parser_Node *node) { spEndCommon(node); }

/* ---- tables ---- */

#define ROW(table, tag, start, end, child, flags)                                                                    \
  do {                                                                                                                \
    row = Drml_Parser_Tables_addRow(set, &set->table, row, tag, start, end, child, flags);                          \
    if (row < 0) return -1;                                                                                           \
  } while (0)

// Builds the table for the content of groups. Rows are written from index row on, and the index
// after the last one is returned for the next table, or -1 as soon as a row can't be added. A row
// names its start and end handlers and the child table for the element's content.
int Drml_Parser_Tables_gSp_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->gSp, set->rows, row, Drml_Record_Shape, sizeof(Drml_ShapeContext));
  const int K = Drml_Row_KeepRecord;
  // No child table is named, so a group's content is read with this same table and groups can nest
  // to any depth. K gives each such element a Shape record of its own, which gSpStartAt fills.
  ROW(gSp, Drml_P("grpSp"), gSpStartCommon, spEndCommon, nullptr, K);
  ROW(gSp, Drml_A("grpSp"), gSpStartCommon, spEndCommon, nullptr, K);
  // Shapes and connectors share handlers and child table; the element's tag is what spStartAt goes
  // by where they differ.
  ROW(gSp, Drml_P("sp"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_A("sp"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_P("cxnSp"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_A("cxnSp"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_P("grpSpPr"), spPrStart, nullptr, &set->spPr, 0);
  ROW(gSp, Drml_A("grpSpPr"), spPrStart, nullptr, &set->spPr, 0);
  // A graphic frame is started as a group, not as a shape, since the chart, table or preview it
  // holds becomes a child of it.
  ROW(gSp, Drml_P("graphicFrame"), gSpStartCommon, spEndCommon, nullptr, K);
  ROW(gSp, Drml_A("graphicFrame"), gSpStartCommon, spEndCommon, nullptr, K);
  ROW(gSp, Drml_P("pic"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_P("nvSpPr"), nullptr, nullptr, &set->nvSpPr, 0);
  ROW(gSp, Drml_P("nvGrpSpPr"), nullptr, nullptr, &set->nvGrpSpPr, 0);
  ROW(gSp, Drml_P("spTree"), gSpStartCommon, spEndCommon, nullptr, K);
  ROW(gSp, Drml_P("bg"), spStartCommon, spEndCommon, &set->sp, 0);
  ROW(gSp, Drml_P("nvGraphicFramePr"), nullptr, nullptr, &set->nvSpPr, 0);
  ROW(gSp, Drml_A("nvGraphicFramePr"), nullptr, nullptr, &set->nvSpPr, 0);
  // A graphicFrame has its xfrm as a direct child, outside any properties element, so the position
  // elements also need rows here.
  ROW(gSp, Drml_P("xfrm"), xfrmStart, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("xfrm"), xfrmStart, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("extLst"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("graphic"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("graphicData"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_P("oleObj"), oleStart, nullptr, nullptr, 0);
  ROW(gSp, Drml_tag(Ooxml_Slot_Chart, "chart"), chartStart, chartEnd, nullptr, K);
  // Of an AlternateContent, Fallback has a row here and Choice has none. Rows without handlers do
  // no work themselves but let the elements inside them be read.
  ROW(gSp, Drml_tag(Ooxml_Slot_MarkupCompatibility, "AlternateContent"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_tag(Ooxml_Slot_MarkupCompatibility, "Fallback"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("ext"), extStart, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("off"), offStart, nullptr, nullptr, 0);
  // Tables sit inside a graphicFrame, so their elements are rows of this table. Only tbl keeps a
  // Shape record; tr and gridCol do without one.
  ROW(gSp, Drml_A("tbl"), Drml_Table_tblStart, Drml_Table_tblEnd, nullptr, K);
  ROW(gSp, Drml_A("tblPr"), Drml_Table_tblPrStart, nullptr, &set->spPr, 0);
  ROW(gSp, Drml_A("tblGrid"), nullptr, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("gridCol"), Drml_Table_gridColStart, nullptr, nullptr, 0);
  ROW(gSp, Drml_A("tr"), Drml_Table_trStart, Drml_Table_trEnd, nullptr, 0);
  ROW(gSp, Drml_A("tc"), Drml_Table_tcStart, Drml_Table_tcEnd, &set->tc, 0);
  return row;
}

// The content of a single shape, picture, connector or background. Property elements of different
// names share child tables: bgPr is read like spPr, and nvPicPr like nvSpPr.
int Drml_Parser_Tables_sp_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->sp, set->rows, row, Drml_Record_Shape, sizeof(Drml_ShapeContext));
  ROW(sp, Drml_P("spPr"), spPrStart, nullptr, &set->spPr, 0);
  ROW(sp, Drml_A("spPr"), spPrStart, nullptr, &set->spPr, 0);
  ROW(sp, Drml_P("blipFill"), blipFillStart, nullptr, &set->blipFill, 0);
  ROW(sp, Drml_A("blipFill"), blipFillStart, nullptr, &set->blipFill, 0);
  ROW(sp, Drml_P("txBody"), txBodyStart, txBodyEnd, &set->txBody, 0);
  ROW(sp, Drml_A("txBody"), txBodyStart, txBodyEnd, &set->txBody, 0);
  ROW(sp, Drml_P("style"), spPrStart, nullptr, &set->pStyle, 0);
  ROW(sp, Drml_P("bgPr"), spPrStart, nullptr, &set->spPr, 0);
  ROW(sp, Drml_P("bgRef"), bgRefStart, bgRefEnd, &set->clr, 0);
  ROW(sp, Drml_P("nvSpPr"), nullptr, nullptr, &set->nvSpPr, 0);
  ROW(sp, Drml_P("nvPicPr"), nullptr, nullptr, &set->nvSpPr, 0);
  return row;
}

// The table has no record, so the handlers of ph, cNvPr and the locks climb to the record of the
// enclosing shape or frame and write into it.
int Drml_Parser_Tables_nvSpPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->nvSpPr, set->rows, row, Drml_Record_None, 0);
  ROW(nvSpPr, Drml_P("nvPr"), nullptr, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_P("ph"), phStart, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_P("cNvPr"), cNvPrStart, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_P("cNvSpPr"), nullptr, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_P("cNvPicPr"), nullptr, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_P("cNvGraphicFramePr"), nullptr, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_A("spLocks"), locksHelper, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_A("picLocks"), locksHelper, nullptr, nullptr, 0);
  ROW(nvSpPr, Drml_A("graphicFrameLocks"), locksHelper, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_nvGrpSpPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->nvGrpSpPr, set->rows, row, Drml_Record_None, 0);
  ROW(nvGrpSpPr, Drml_P("nvPr"), nullptr, nullptr, nullptr, 0);
  ROW(nvGrpSpPr, Drml_P("cNvPr"), cNvPrStart, nullptr, nullptr, 0);
  ROW(nvGrpSpPr, Drml_P("cNvGrpSpPr"), nullptr, nullptr, nullptr, 0);
  // Group locks have names of their own, so they go through groupLocks, not the table that
  // locksHelper uses.
  ROW(nvGrpSpPr, Drml_A("grpSpLocks"), grpSpLocksStart, nullptr, nullptr, 0);
  return row;
}

// Fill and line handlers of the spPr table live with the fills.
void Drml_Fill_solidFillStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_solidFillEnd(Drml_Parser_Node *node);
void Drml_Fill_gradFillStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_gradFillEnd(Drml_Parser_Node *node);
void Drml_Fill_noFillStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_lnStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_refStart(Drml_Parser_Node *node, const char **attributes);
void Drml_Fill_refEnd(Drml_Parser_Node *node);

namespace {
void borderTop(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 0); }
void borderLeft(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 1); }
void borderRight(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 2); }
void borderBottom(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 3); }
void borderTl2br(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 4); }
void borderTr2bl(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 5); }
void borderInsideH(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 6); }
void borderInsideV(Drml_Parser_Node *n, const char **) { Drml_TableStyles_borderStart(n, 7); }
} // namespace

// Also the child table of grpSpPr, bgPr and tblPr, which is why rows for groups, such as chOff,
// and for tables, such as tableStyleId and the borders, stand beside those for plain shapes.
int Drml_Parser_Tables_spPr_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->spPr, set->rows, row, Drml_Record_SpPr, sizeof(Drml_SpPrContext));
  ROW(spPr, Drml_A("prstGeom"), prstGeomStart, nullptr, &set->av, 0);
  ROW(spPr, Drml_A("xfrm"), xfrmStart, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("ext"), extStart, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("off"), offStart, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("chExt"), chExtStart, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("chOff"), chOffStart, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("blipFill"), blipFillStart, nullptr, &set->blipFill, 0);
  ROW(spPr, Drml_A("solidFill"), Drml_Fill_solidFillStart, Drml_Fill_solidFillEnd, &set->clr, 0);
  ROW(spPr, Drml_A("gradFill"), Drml_Fill_gradFillStart, Drml_Fill_gradFillEnd, &set->gradient, 0);
  ROW(spPr, Drml_A("noFill"), Drml_Fill_noFillStart, nullptr, nullptr, 0);
  // A pattern fill runs through the handlers of a solid fill; only its child table is different.
  ROW(spPr, Drml_A("pattFill"), Drml_Fill_solidFillStart, Drml_Fill_solidFillEnd, &set->pattFill, 0);
  ROW(spPr, Drml_A("ln"), Drml_Fill_lnStart, nullptr, &set->ln, 0);
  ROW(spPr, Drml_A("lnRef"), Drml_Fill_refStart, Drml_Fill_refEnd, &set->clr, 0);
  ROW(spPr, Drml_A("fill"), nullptr, nullptr, nullptr, 0);
  ROW(spPr, Drml_A("fillRef"), Drml_Fill_refStart, Drml_Fill_refEnd, &set->clr, 0);
  ROW(spPr, Drml_A("custGeom"), nullptr, nullptr, &set->custGeom, 0);
  ROW(spPr, Drml_A("tableStyleId"), Drml_Table_styleIdStart, Drml_Table_styleIdEnd, nullptr, 0);
  // Each border keeps its own SpPr record, so the line properties read inside one edge stay apart
  // from those of the others.
  ROW(spPr, Drml_A("top"), borderTop, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("left"), borderLeft, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("right"), borderRight, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("bottom"), borderBottom, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("tl2br"), borderTl2br, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("tr2bl"), borderTr2bl, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("insideH"), borderInsideH, nullptr, nullptr, Drml_Row_KeepRecord);
  ROW(spPr, Drml_A("insideV"), borderInsideV, nullptr, nullptr, Drml_Row_KeepRecord);
  return row;
}

// Content of prstGeom: the gd elements within avLst are the adjust values that gdStart stores.
int Drml_Parser_Tables_av_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->av, set->rows, row, Drml_Record_None, 0);
  ROW(av, Drml_A("avLst"), nullptr, nullptr, nullptr, 0);
  ROW(av, Drml_A("gd"), gdStart, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_custGeom_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->custGeom, set->rows, row, Drml_Record_None, 0);
  ROW(custGeom, Drml_A("ahLst"), nullptr, nullptr, nullptr, 0);
  ROW(custGeom, Drml_A("avLst"), nullptr, nullptr, nullptr, 0);
  ROW(custGeom, Drml_A("cxnLst"), nullptr, nullptr, nullptr, 0);
  ROW(custGeom, Drml_A("gdLst"), nullptr, nullptr, nullptr, 0);
  // Of the custGeom elements listed here, only pathLst has handlers. Its child table gives it the
  // Path record that the elements below it share.
  ROW(custGeom, Drml_A("pathLst"), pathLstStart, pathLstEnd, &set->pathLst, 0);
  ROW(custGeom, Drml_A("rect"), nullptr, nullptr, nullptr, 0);
  return row;
}

int Drml_Parser_Tables_pathLst_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->pathLst, set->rows, row, Drml_Record_Path, sizeof(Drml_PathContext));
  ROW(pathLst, Drml_A("path"), pathStart, pathEnd, &set->path, 0);
  return row;
}

// The mark here has a different record kind from the list's, so path(node) passes over it and
// still finds the Path record.
int Drml_Parser_Tables_path_create(Drml_Parser_Tables *set, int row) {
  // Segment elements keep a mark: where their points begin.
  Drml_Parser_Tables_begin(&set->path, set->rows, row, Drml_Record_Id, sizeof(Drml_IdContext));
  const int K = Drml_Row_KeepRecord;
  // arcTo takes all it needs from its attributes and close needs nothing, so both finish in their
  // start handler and keep no mark.
  ROW(path, Drml_A("arcTo"), arcToStart, nullptr, nullptr, 0);
  ROW(path, Drml_A("close"), closeStart, nullptr, nullptr, 0);
  ROW(path, Drml_A("cubicBezTo"), cubicBezToStart, segmentEnd, nullptr, K);
  ROW(path, Drml_A("lnTo"), lnToStart, segmentEnd, nullptr, K);
  ROW(path, Drml_A("moveTo"), moveToStart, moveToEnd, nullptr, K);
  ROW(path, Drml_A("quadBezTo"), quadBezToStart, quadBezToEnd, nullptr, K);
  ROW(path, Drml_A("pt"), ptStart, nullptr, nullptr, 0);
  return row;
}
