#include "libraries/drawing/edr_drawing.h"

#include "libraries/edr/edr_document.h"
#include "libraries/edr/edr_groupstyle.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

void Edr_Drawing_finaliseObj(struct Edr *doc, struct Edr_Object *group) {
  (void)doc;
  (void)group;
}

void Edr_DrawingInfo_destroy(Edr_DrawingInfo *info) { Pal_Mem_free(info); }

int Edr_Drawing_assignShapeId(struct Edr *doc, void *unused, struct Edr_Object *group) {
  (void)unused;
  (void)group;
  return doc->drawingInfo == nullptr ? Error_NotFound : 0;
}

int Edr_Drawing_shapeTypeAdded(struct Edr *doc) {
  (void)doc;
  return 0;
}

int Edr_Drawing_setShapeDefaults(struct Edr *doc, struct Edr_Object *group) {
  (void)doc;
  (void)group;
  return 0;
}

/* ---- picture setters, least form ------------------------------------------------------------ */

namespace {

// Replaces (or with remove, only removes) the property type of rule.
int replaceProperty(Edr_StyleRule *rule, const Edr_Style_Property *p, int32_t type, bool remove) {
  int removed = 0;
  Edr_StyleRule_removeProperty(rule, type, &removed);
  return remove ? 0 : Edr_StyleRule_addProperty(rule, p);
}

// The picture's attribute style rule (a new empty one when it has none).
int attrRule(struct Edr *doc, struct Edr_Object *picture, Edr_StyleRule **rule) {
  *rule = nullptr;
  int err = Edr_Obj_getGroupAttrStyleRule(doc, picture, rule);
  if (err == 0 && *rule == nullptr) err = Edr_StyleRule_create(rule);
  return err;
}

} // namespace

int Edr_Obj_setPicturePosition(struct Edr *doc, struct Edr_Object *picture, uint16_t verticalAnchor,
                               uint16_t horizontalAnchor, int32_t top, int32_t left) {
  if (doc == nullptr || picture == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, &rule);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaImageAnchorVertical, verticalAnchor);
    err = replaceProperty(rule, &p, Edr_StyleP_KeldaImageAnchorVertical, false);
  }
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaImageAnchorHorizontal, horizontalAnchor);
    err = replaceProperty(rule, &p, Edr_StyleP_KeldaImageAnchorHorizontal, false);
  }
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Top, top);
    err = replaceProperty(rule, &p, Edr_StyleP_Top, false);
  }
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Left, left);
    err = replaceProperty(rule, &p, Edr_StyleP_Left, false);
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return Edr_Obj_setGroupAttrStyleRule(doc, picture, rule);
}

int Edr_Obj_setPictureTextWrap(struct Edr *doc, struct Edr_Object *picture, uint16_t wrapping,
                               uint16_t wrappingType, int32_t zIndex) {
  if (doc == nullptr || picture == nullptr) return Error_MissingArgument;
  Edr_StyleRule *rule = nullptr;
  int err = attrRule(doc, picture, &rule);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextWrapping, wrapping);
    err = replaceProperty(rule, &p, Edr_StyleP_KeldaTextWrapping, wrapping == 0);
  }
  if (err == 0) {
    Edr_Style_setPropertyType(&p, Edr_StyleP_KeldaTextWrappingType, wrappingType);
    err = replaceProperty(rule, &p, Edr_StyleP_KeldaTextWrappingType, wrappingType == 0);
  }
  if (err == 0) {
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_Zindex, zIndex);
    err = replaceProperty(rule, &p, Edr_StyleP_Zindex, zIndex == 0);
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return Edr_Obj_setGroupAttrStyleRule(doc, picture, rule);
}
