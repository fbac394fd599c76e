// The drawing pass: which shapes of a drawing are drawn and in which order
// (master scheme, background, master objects, own objects), each top-level
// shape in a container of its own after the layout state's current one.
#include "libraries/drawing/drawing_layout.h"

#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_internal.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/layout/layout_flow.h"
#include "libraries/layout/layout_iter.h"
#include "libraries/render/layout_objects.h"
#include "libraries/layout/layout_state.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/styles/edr_style.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

int processDrawingAt(Layout_DrawingContext *dc, Edr_Object *drawing, int background, int objects, int scheme);

int hasStyleName(Edr_Object *o, int32_t key) {
  if (key == 0 || o == nullptr || Edr_getObjectType(o) != Edr_ObjectType_Group) return 0;
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(o), one);
  for (; names != nullptr && *names != 0; names++)
    if (*names == key) return 1;
  return 0;
}

// Draws one top-level shape in a new container at the end of the top chain.
int drawTopLevel(Layout_DrawingContext *dc, Edr_Object *shape) {
  if (Edr_getObjectType(shape) != Edr_ObjectType_Group) return 0;
  ShapeContext sc = {};
  sc.dc = dc;
  sc.values = dc->values;
  sc.shape = shape;
  sc.depth = 1;
  Layout_Container *c = nullptr;
  int err = Drawing_newContainer(dc, &c);
  if (err != 0) return err;
  c->kind = Layout_Container_Nested;
  Layout_Container_add(dc->top, c);
  err = shapeContainer_initState(&sc, dc->top, nullptr, c);
  if (err == 0) err = Shape_setupStyles(&sc);
  if (err == 0) {
    const BoundingBox &t = dc->state->container->box;
    sc.box = BoundingBox{t.x0, -t.y1, t.x1, -t.y0};
    BoundingBox anchored;
    if (getShapeBox(sc.values, &anchored, nullptr)) sc.box = anchored;
    err = drawShape(&sc);
  }
  ShapeContext_finalise(&sc);
  // A shape that cannot be drawn as it stands (4104) does not end the pass.
  return err == 4104 ? 0 : err;
}

// The master drawing of a drawing: the first drawing-type child group of
// the master slide named by one of the drawing's style names.
int findMaster(Layout_DrawingContext *dc, Edr_Object *drawing, Edr_Object **master) {
  *master = nullptr;
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(drawing), one);
  for (; names != nullptr && *names != 0; names++) {
    int32_t n = *names;
    if (n == dc->keyMasterBackground || n == dc->keyMasterObjects || n == dc->keyMasterScheme ||
        n == dc->keyBackground)
      continue;
    Edr_Object *slide = nullptr;
    int err = Edr_Drawing_masterSlideFromName(dc->doc, n, &slide);
    if (err == Error_NotFound) continue;
    if (err != 0) return err;
    if (slide == nullptr) continue;
    for (Edr_Object *o = Edr_getFirstObjectInGroup(slide); o != nullptr; o = Edr_getNextObjectInGroup(o)) {
      if (Edr_getObjectType(o) == Edr_ObjectType_Group && dc->info != nullptr &&
          Edr_getGroupData(o)->type == dc->info->drawingType && o != drawing) {
        *master = o;
        return 0;
      }
    }
  }
  return 0;
}

// The colour map of a slide: palette colours n + i copied from the mapped
// indexes, inside the palette only.
void applyColourMap(Layout_DrawingContext *dc, Edr_Object *drawing) {
  Edr_GroupOptional *opt = Edr_getGroupData(drawing)->optional;
  if (opt == nullptr || opt->attrStyleRule == nullptr || dc->palette == nullptr) return;
  const Edr_Style_Property *map = Edr_StyleRule_getProperty(opt->attrStyleRule, Edr_StyleP_Drawing_clrMapOverride);
  if (map == nullptr) map = Edr_StyleRule_getProperty(opt->attrStyleRule, Edr_StyleP_Drawing_clrMap);
  if (map == nullptr || map->valueCode != Edr_StyleV__Array) return;
  int32_t count = 0, size = 0;
  const uint8_t *a = (const uint8_t *)Edr_Style_getPropertyArray(map, &count, &size);
  if (a == nullptr || count <= 0 || (size != 4 && size != 2 && size != 1)) return;
  Edr_Style_Palette *pal = dc->palette;
  for (int32_t i = 0; i < count; i++) {
    int32_t index = size == 4 ? (int32_t)(a[i * 4] | a[i * 4 + 1] << 8 | a[i * 4 + 2] << 16 | (uint32_t)a[i * 4 + 3] << 24)
                    : size == 2 ? (int32_t)(a[i * 2] | a[i * 2 + 1] << 8)
                                : a[i];
    int64_t to = (int64_t)count + i;
    if (index < 0 || index >= pal->count || to >= pal->count) continue;
    pal->colors[to] = pal->colors[index];
  }
}

// The pass works on its own copy of a palette (the colour map writes it).
int usePalette(Layout_DrawingContext *dc, const Edr_Style_Palette *pal) {
  Edr_Style_Palette *copy = nullptr;
  if (Edr_Style_Palette_copy(&copy, pal) != 0) return 1;
  Edr_Style_Palette_destroy(dc->palette);
  dc->palette = copy;
  return 0;
}

int processDrawingAt(Layout_DrawingContext *dc, Edr_Object *drawing, int background, int objects, int scheme) {
  int32_t savedFlag = dc->masterPlaceholder;
  if (dc->docType == 311 && (!background || !objects || !scheme)) dc->masterPlaceholder = 1;
  int err = 0;
  int useBackground = hasStyleName(drawing, dc->keyMasterBackground);
  int useObjects = hasStyleName(drawing, dc->keyMasterObjects);
  int useScheme = hasStyleName(drawing, dc->keyMasterScheme);
  Edr_Object *master = nullptr;
  // A slide inherits from its layout and the layout from its master; the
  // chain goes no deeper than that, so a master naming a master (or
  // itself) ends there.
  if (dc->masterDepth < 2) err = findMaster(dc, drawing, &master);
  if (master == nullptr) useBackground = useObjects = useScheme = 0;
  if (err == 0) applyColourMap(dc, drawing);
  auto masterPass = [&](int b, int o, int s) {
    dc->masterDepth++;
    int e = processDrawingAt(dc, master, b, o, s);
    dc->masterDepth--;
    return e;
  };
  if (err == 0 && scheme) {
    if (useScheme) {
      err = masterPass(0, 0, 1);
    } else {
      Edr_GroupOptional *opt = Edr_getGroupData(drawing)->optional;
      const Edr_Style_Property *p =
          opt != nullptr && opt->inlineStyleRule != nullptr
              ? Edr_StyleRule_getProperty(opt->inlineStyleRule, Edr_StyleP_KeldaPalette)
              : nullptr;
      if (p != nullptr && p->valueCode == Edr_StyleV__Palette && p->value.p != nullptr) {
        err = usePalette(dc, (const Edr_Style_Palette *)p->value.p);
        if (err == 0 && dc->style != nullptr) err = Edr_Style_applyProperty(dc->style, p);
      }
    }
  }
  if (err == 0 && background) {
    if (useBackground) {
      err = masterPass(1, 0, 0);
    } else {
      for (Edr_Object *o = Edr_getFirstObjectInGroup(drawing); o != nullptr && err == 0;
           o = Edr_getNextObjectInGroup(o))
        if (hasStyleName(o, dc->keyBackground)) err = drawTopLevel(dc, o);
    }
  }
  if (err == 0 && objects) {
    if (useObjects) err = masterPass(0, 1, 0);
    int n = 0;
    for (Edr_Object *o = Edr_getFirstObjectInGroup(drawing); o != nullptr && err == 0;
         o = Edr_getNextObjectInGroup(o)) {
      if (hasStyleName(o, dc->keyBackground)) continue;
      int skip = 0;
      err = storePlaceholderText(dc, o, &skip);
      if (err == 0 && !skip) err = drawTopLevel(dc, o);
      if (++n % 32 == 0) Pal_Thread_allowYield(dc->ctx);
    }
  }
  dc->masterPlaceholder = savedFlag;
  return err;
}

int32_t key(Edr *doc, const char *name) {
  int32_t id = 0;
  if (Edr_Dict_findCharString(doc, name, &id) != 0) return 0;
  return id;
}

} // namespace

int processDrawing(Layout_DrawingContext *dc, Edr_Object *drawing, int background, int objects, int scheme) {
  return processDrawingAt(dc, drawing, background, objects, scheme);
}

int Layout_Drawing_process(Layout_State *state, const Layout_Item *item) {
  if (state == nullptr || item == nullptr || item->object == nullptr || state->container == nullptr) return 0;
  if (Edr_getObjectType(item->object) != Edr_ObjectType_Group) return 0;
  Layout_DrawingContext *dc = (Layout_DrawingContext *)Pal_Mem_calloc(1, sizeof(Layout_DrawingContext));
  if (dc == nullptr) return 1;
  dc->values = (Edr_Style_Property **)Pal_Mem_calloc(Drawing_ValueCount, sizeof(Edr_Style_Property *));
  if (dc->values == nullptr) {
    Pal_Mem_free(dc);
    return 1;
  }
  Edr *doc = state->doc;
  dc->ctx = state->ctx;
  dc->doc = doc;
  dc->drawing = item->object;
  dc->info = doc->drawingInfo;
  dc->drawingml = dc->info != nullptr ? dc->info->drawingml : 0;
  dc->docType = Edr_Internal_docType(doc);
  dc->state = state;
  dc->style = item->style;
  dc->top = state->container;
  dc->pageNumber = state->container->page + 1;
  dc->keyBackground = key(doc, "Background");
  dc->keyMasterBackground = key(doc, "MasterBackground");
  dc->keyMasterObjects = key(doc, "MasterObjects");
  dc->keyMasterScheme = key(doc, "MasterScheme");
  int err = 0;
  if (dc->style != nullptr) {
    // The drawing's style context is written to (palette, placeholder
    // texts): a private copy for this pass.
    Edr_Style_Context_newRef(dc->style);
    err = Edr_Style_Context_copyAndRelease(&dc->style);
    if (err == 0) {
      uint16_t code = 0;
      Edr_Style_Word w[2] = {};
      Edr_Style_getProperty(dc->style, Edr_StyleP_KeldaPalette, &code, w);
      if (code == Edr_StyleV__Palette && w[0].p != nullptr) err = usePalette(dc, (const Edr_Style_Palette *)w[0].p);
    }
  }
  if (err == 0) {
    // What the flow laid out so far stays below the drawing.
    if (state->list != nullptr && !state->list->clipping)
      Edr_Layout_List_aggregateZordered(state->list, state->container);
    err = processDrawing(dc, item->object, 1, 1, 1);
  }
  if (err == 0 && state->list != nullptr) {
    // A hidden box over the drawing's area stands for it in the flow: the
    // page that holds only a drawing is kept.
    Edr_Layout_StaticObject *mark = Edr_Layout_StaticObject_create(LayoutObject_Box, 0);
    if (mark == nullptr) {
      err = 1;
    } else {
      mark->box = state->container->box;
      mark->flags1 |= Layout_Flag1_Hidden;
      mark->source = item->object;
      Edr_Layout_storeObject(state, state->list, mark, 0);
    }
  }
  Edr_Style_Context_destroy(dc->style);
  Edr_Style_Palette_destroy(dc->palette);
  Shape_clearValues(dc->values);
  Pal_Mem_free(dc->values);
  Pal_Mem_free(dc);
  return err;
}
