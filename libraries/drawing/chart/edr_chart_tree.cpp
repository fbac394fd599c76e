// The chart object tree: chart objects as typed groups, their data
// children, the rule builders and the getters that read properties back.
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawing/chart/edr_chart_internal.h"

#include <string.h>

#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_focus.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/formula/ssheet_style.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/drawing/escher/escher_gradient.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/edr_style_values.h"

namespace {

// The type names, zero padded; type 13 has the empty name.
const uint16_t chartTypeNames[Edr_Chart_Object_Count][13] = {
    {'c', 'h', 'a', 'r', 't'},
    {'p', 'l', 'o', 't', 'a', 'r', 'e', 'a'},
    {'t', 'i', 't', 'l', 'e'},
    {'a', 'x', 'i', 's', 't', 'i', 't', 'l', 'e'},
    {'a', 'x', 'i', 's', 'c', 'o', 'n', 'f', 'i', 'g'},
    {'t', 'y', 'p', 'e', 's', 'p', 'e', 'c', 'i', 'f', 'i', 'c'},
    {'s', 'e', 'r', 'i', 'e', 's'},
    {'s', 'e', 'r', 'i', 'e', 's', 'n', 'a', 'm', 'e'},
    {'c', 'a', 't', 'e', 'g', 'o', 'r', 'y'},
    {'m', 'a', 'r', 'k', 'e', 'r'},
    {'r', 'e', 'f', 'e', 'r', 'e', 'n', 'c', 'e'},
    {'l', 'e', 'g', 'e', 'n', 'd'},
    {'p', 'a', 't', 't', 'e', 'r', 'n'},
    {0}};

// How many of a type one parent may hold (0: no limit), and the chart type
// its parent must have (-1: any group).
const int8_t chartTypeLimit[Edr_Chart_Object_Count] = {0, 1, 1, 2, 2, 0, 0, 1, 1, 1, 0, 1, 0, 1};
// The numbers are positions in chartTypeNames, so the three tables must keep the same order.
// Entries 7 to 9 (seriesname, category, marker) name 6, the series, and most others name 0, the
// chart.
const int8_t chartTypeParent[Edr_Chart_Object_Count] = {-1, 0, 0, 0, 0, 0, 0, 6, 6, 6, -1, 0, -1, 0};

// The result is a string dictionary id, not an Edr_Chart_Object value. Zero stands for both an
// object that is not a group and a group without a type, such as the one emitContainer makes.
int32_t chartGroupType(Edr_Obj obj) {
  if (obj == nullptr || Edr_getObjectType(obj) != Edr_ObjectType_Group) return 0;
  return Edr_getGroupData(obj)->type;
}

// The property of rule, or null.
Edr_Style_Property *chartRuleProperty(const Edr_StyleRule *rule, int32_t id) {
  return rule != nullptr ? Edr_StyleRule_getProperty(rule, id) : nullptr;
}

// The property is destroyed whether or not adding it worked, so callers build it on the stack,
// pass it once and do not touch it again.
int chartAddProperty(Edr_StyleRule *rule, Edr_Style_Property *p) {
  int err = Edr_StyleRule_addProperty(rule, p);
  Edr_Style_destroyProperty(p);
  return err;
}

int chartAddColour(Edr_StyleRule *rule, int32_t id, const Edr_Style_Color *colour) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyColor(&p, id, &colour->r);
  return chartAddProperty(rule, &p);
}

int chartAddKeyword(Edr_StyleRule *rule, int32_t id, int32_t keyword) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, id, (uint16_t)keyword);
  return chartAddProperty(rule, &p);
}

int chartAddNumber(Edr_StyleRule *rule, int32_t id, int32_t number) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, id, number);
  return chartAddProperty(rule, &p);
}

// Appends a style object holding p (destroyed afterwards) to object.
int chartAppendData(Edr *doc, Edr_Obj object, Edr_Style_Property *p) {
  // The object goes in as the last child, so repeated calls keep their order under the parent. As
  // in chartAddProperty, p is used up even on failure.
  int err = Edr_Primitive_style(doc, object, Edr_InsertPosition_LastChild, nullptr, p);
  Edr_Style_destroyProperty(p);
  return err;
}

// The palette colour of a colour index (the spreadsheet slot mapping), or
// null when the palette does not hold that slot.
const Edr_Style_Color *chartPaletteColour(const Edr_Style_Palette *palette, int icv) {
  int slot = SSheet_Palette_calculateIndex(icv);
  if (palette == nullptr || slot < 0 || slot >= palette->count) return nullptr;
  return &palette->colors[slot];
}

// A colour word 0x00BBGGRR, or a palette index when bit 27 is set.
void chartResolveWord(Edr_Style_Color *out, uint32_t word, const Edr_Style_Palette *palette) {
  // In the palette case the low byte is the index, and a slot the palette lacks leaves the colour
  // as it was. Neither case changes the alpha value. The direct word 0x00FF8040 gives red 0x40,
  // green 0x80 and blue 0xFF.
  if (word & 0x08000000u) {
    const Edr_Style_Color *c = chartPaletteColour(palette, (int)(word & 0xFF));
    if (c != nullptr) {
      out->r = c->r;
      out->g = c->g;
      out->b = c->b;
    }
    return;
  }
  out->r = (uint8_t)word;
  out->g = (uint8_t)(word >> 8);
  out->b = (uint8_t)(word >> 16);
}

// a + b or a - b without overflow: the result clamps to the 32-bit range.
int32_t chartClampSum(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

// The copy is on the heap and passes through the getters to their caller, who frees it.
Edr_Style_Color *chartNewColour(const Edr_Style_Color *from) {
  Edr_Style_Color *c = (Edr_Style_Color *)Pal_Mem_malloc(sizeof(Edr_Style_Color));
  if (c != nullptr) *c = *from;
  return c;
}

} // namespace

/* ---- internal helpers shared by the chart files ---- */

const Edr_StyleRule *Edr_Chart_Internal_getRule(Edr_Obj object) {
  // The rule still belongs to the group, so callers may read it but must not destroy it. Null
  // covers a missing object, one that is not a group, and a group without optional attributes or
  // without a rule.
  if (object == nullptr || Edr_getObjectType(object) != Edr_ObjectType_Group) return nullptr;
  const Edr_GroupOptional *opt = Edr_getGroupData(object)->optional;
  return opt != nullptr ? opt->attrStyleRule : nullptr;
}

const Edr_Style_Property *Edr_Chart_Internal_getData(Edr_Obj child) {
  if (child == nullptr || Edr_getObjectType(child) != Edr_ObjectType_Style) return nullptr;
  return Edr_getStyleData(child);
}

int Edr_Chart_Internal_dataKind(Edr_Obj child) {
  const Edr_Style_Property *p = Edr_Chart_Internal_getData(child);
  // The value code tells which kind of value the child holds; -1 means that it is not a style
  // object.
  return p != nullptr ? p->valueCode : -1;
}

/* ---- save data ---- */

Edr_Chart_SaveData *Edr_Chart_SaveData_create(int32_t ownsText, int64_t offset, int64_t length,
                                              const uint16_t *text) {
  Edr_Chart_SaveData *d = (Edr_Chart_SaveData *)Pal_Mem_calloc(1, sizeof(Edr_Chart_SaveData));
  if (d == nullptr) return nullptr;
  d->ownsText = ownsText;
  d->offset = offset;
  d->length = length;
  // The text is copied only when ownsText is exactly 1. For other values the text pointer stays
  // null from the calloc, even if a text was passed in.
  if (ownsText == 1 && text != nullptr) {
    d->text = ustrdup(text);
    if (d->text == nullptr) {
      Pal_Mem_free(d);
      return nullptr;
    }
  }
  return d;
}

namespace {

// Each copied object gets a record and text of its own, so the destroy callback of one cannot free
// what the other still uses.
int chartSaveDataCopy(void *data, void **newData, Edr *, Edr_Obj) {
  const Edr_Chart_SaveData *d = (const Edr_Chart_SaveData *)data;
  *newData = Edr_Chart_SaveData_create(d->ownsText, d->offset, d->length, d->text);
  return *newData == nullptr ? Error_OutOfMemory : 0;
}

void chartSaveDataDestroy(void *data, Edr_Obj, uint32_t) { Edr_Chart_SaveData_destroy(data); }

} // namespace

// The record is taken over in every case: it is destroyed here on missing arguments or a failed
// attach, so the caller must not use or free it after an error.
int Edr_Chart_SaveData_attach(Edr *doc, Edr_Obj obj, Edr_Chart_SaveData *record) {
  if (doc == nullptr || obj == nullptr || record == nullptr) {
    Edr_Chart_SaveData_destroy(record);
    return Error_MissingArgument;
  }
  int err = Edr_Obj_setPrivData(doc, obj, record, chartSaveDataCopy, Edr_Chart_SaveData_dump, chartSaveDataDestroy);
  if (err != 0) Edr_Chart_SaveData_destroy(record);
  return err;
}

// The result is a heap copy that includes the terminator, because sizeof counts it. It is null
// when memory runs out.
char *Edr_Chart_SaveData_dump(void *) {
  static const char name[] = "Edr_Chart_SaveData";
  char *s = (char *)Pal_Mem_malloc(sizeof name);
  if (s != nullptr) memcpy(s, name, sizeof name);
  return s;
}

void Edr_Chart_SaveData_destroy(void *record) {
  Edr_Chart_SaveData *d = (Edr_Chart_SaveData *)record;
  if (d == nullptr) return;
  // This is the same test that Edr_Chart_SaveData_create uses for copying, and the two must stay
  // in step.
  if (d->ownsText == 1) Pal_Mem_free(d->text);
  Pal_Mem_free(d);
}

/* ---- classification ---- */

int Edr_Chart_getObjectType(Edr *doc, Edr_Obj object, int32_t **cache) {
  if (doc == nullptr || object == nullptr) return Edr_Chart_Object_None;
  int32_t type = chartGroupType(object);
  // Untyped groups must leave here. Without a dictionary the cached ids are all 0, so type 0 would
  // wrongly match the first name.
  if (type == 0) return Edr_Chart_Object_None;
  Ustrdict *dict = Edr_Internal_getStringDictionary(doc);
  // Without a cache, every call looks the names up again, up to fourteen of them. Callers that
  // classify many objects should pass a cache.
  if (cache == nullptr) {
    if (dict == nullptr) return Edr_Chart_Object_None;
    for (int i = 0; i < Edr_Chart_Object_Count; i++)
      if (Ustrdict_findString(dict, chartTypeNames[i]) == type) return i;
    return Edr_Chart_Object_None;
  }
  // The first call fills the cache and the caller later releases it with
  // Edr_Chart_destroyTypeCache. The ids come from this document's dictionary, so a cache must not
  // be shared between documents. They are read once, and a type name added to the dictionary
  // afterwards is not picked up.
  if (*cache == nullptr) {
    *cache = (int32_t *)Pal_Mem_calloc(Edr_Chart_Object_Count, sizeof(int32_t));
    // The cache only saves time, so a failed allocation is marked as ignored and the answer comes
    // from the lookup without one. The nested call passes null and so cannot come back here.
    if (*cache == nullptr) {
      Error_setIgnoreErrOom();
      return Edr_Chart_getObjectType(doc, object, nullptr);
    }
    if (dict != nullptr)
      for (int i = 0; i < Edr_Chart_Object_Count; i++) (*cache)[i] = Ustrdict_findString(dict, chartTypeNames[i]);
  }
  for (int i = 0; i < Edr_Chart_Object_Count; i++)
    if ((*cache)[i] == type) return i;
  return Edr_Chart_Object_None;
}

void Edr_Chart_destroyTypeCache(int32_t *cache) { Pal_Mem_free(cache); }

namespace {

// What the walk carries: the dictionary id to look for and the head of the list built so far.
struct ChartIndexWalk {
  int32_t type;
  Edr_Chart_Index *list;
};

int chartIndexPre(Edr *, Edr_Obj obj, int *, int *, void *data) {
  ChartIndexWalk *w = (ChartIndexWalk *)data;
  if (chartGroupType(obj) != w->type) return 0;
  Edr_Chart_Index *n = (Edr_Chart_Index *)Pal_Mem_malloc(sizeof(Edr_Chart_Index));
  if (n == nullptr) return Error_OutOfMemory;
  n->group = obj;
  // New nodes go to the front, so the list runs opposite to the order in which the groups were
  // visited.
  n->next = w->list;
  w->list = n;
  return 0;
}

} // namespace

int Edr_Chart_indexGroups(Edr *doc, Edr_Chart_Index **list, int type) {
  if (doc == nullptr || list == nullptr || type < 0 || type >= Edr_Chart_Object_Count) return Error_BadArgument;
  *list = nullptr;
  Ustrdict *dict = Edr_Internal_getStringDictionary(doc);
  int32_t id = dict != nullptr ? Ustrdict_findString(dict, chartTypeNames[type]) : 0;
  // If the type name is not in the dictionary, no group can carry it, so an empty list is a
  // correct result and the walk is spared.
  if (id == 0) return 0;
  ChartIndexWalk w = {id, nullptr};
  // The list is handed over even when the walk fails, so the caller must call
  // Edr_Chart_destroyIndex in both cases.
  int err = Edr_traverse(doc, chartIndexPre, nullptr, &w, 1, Edr_getRootGroup(doc));
  *list = w.list;
  return err;
}

void Edr_Chart_destroyIndex(Edr_Chart_Index **list) {
  if (list == nullptr) return;
  // The next pointer is read before the node is freed. The caller's pointer ends up null, so a
  // second call does nothing.
  while (*list != nullptr) {
    Edr_Chart_Index *next = (*list)->next;
    Pal_Mem_free(*list);
    *list = next;
  }
}

Edr_Obj Edr_Chart_findSheetAtIndex(Edr *doc, int index) {
  if (doc == nullptr) return nullptr;
  // The expected shape is a section whose first child is a style object, followed by a group whose
  // first child is the chart. Edr_Chart_emitContainer makes the style and group pair when
  // positioned is set, so a change there must be matched here.
  Edr_Obj section = Edr_Object_getSectionGroup(doc, index);
  Edr_Obj style = section != nullptr && Edr_getObjectType(section) == Edr_ObjectType_Group
                      ? Edr_getFirstObjectInGroup(section)
                      : nullptr;
  if (style == nullptr || Edr_getObjectType(style) != Edr_ObjectType_Style) return nullptr;
  Edr_Obj container = Edr_getNextObjectInGroup(style);
  if (container == nullptr || Edr_getObjectType(container) != Edr_ObjectType_Group) return nullptr;
  Edr_Obj chart = Edr_getFirstObjectInGroup(container);
  // An empty container gives a null chart, which Edr_Chart_getObjectType reports as no chart
  // object.
  return Edr_Chart_getObjectType(doc, chart, nullptr) == Edr_Chart_Object_Chart ? chart : nullptr;
}

/* ---- creation ---- */

int Edr_Chart_addObject(Edr *doc, Edr_Obj parent, int type, Edr_Obj *group) {
  if (group != nullptr) *group = nullptr;
  if (doc == nullptr || parent == nullptr) return Error_MissingArgument;
  if (type < 0 || type >= Edr_Chart_Object_Count) return Error_BadArgument;
  int32_t id = 0;
  // Adding the name gives the id that the group will carry. It happens before the checks below, so
  // the name stays in the dictionary even if the object is then refused.
  int err = Edr_Dict_addString(doc, chartTypeNames[type], &id);
  if (err != 0) return err;
  // No chart object inside one of its own type, at any depth.
  Edr_readLockDocument(doc);
  // The tree is read under the lock, and the answer is kept in a flag so that there is one unlock
  // for all outcomes. The lock is given up before the group is inserted.
  int refused = chartGroupType(parent) == id || Edr_Object_getAncestorOfType(parent, id) != nullptr;
  if (!refused && chartTypeLimit[type] > 0) {
    // Only direct children count towards the limit. A chart that already holds two axistitle
    // groups has a count of 2 >= 2, and a third is refused.
    int count = 0;
    if (Edr_getObjectType(parent) == Edr_ObjectType_Group)
      for (Edr_Obj c = Edr_getFirstObjectInGroup(parent); c != nullptr; c = Edr_getNextObjectInGroup(c))
        if (chartGroupType(c) == id) count++;
    refused = count >= chartTypeLimit[type];
  }
  Edr_readUnlockDocument(doc);
  if (refused) return Error_BadArgument;
  // A value of -1 skips this test. Otherwise the parent must have exactly the listed type: a
  // marker is accepted under a series and refused directly under the chart.
  if (chartTypeParent[type] >= 0 && Edr_Chart_getObjectType(doc, parent, nullptr) != chartTypeParent[type])
    return Error_BadArgument;
  return Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, id, group);
}

int Edr_Chart_emitContainer(Edr_Obj *group, Edr *doc, Edr_Obj parent, const Edr_Chart_Box *box, int positioned) {
  if (group == nullptr || doc == nullptr || box == nullptr) return Error_MissingArgument;
  *group = nullptr;
  if (parent == nullptr) return Error_BadArgument;
  int err = 0;
  // The position goes in as a style object of its own, ahead of the group.
  // Edr_Chart_findSheetAtIndex relies on this order.
  if (positioned) {
    Edr_Style_Property p;
    Edr_Style_clearProperty(&p);
    Edr_Style_setPropertyPosition(&p, Edr_StyleP_Position, Edr_StyleV__PositionedOrigins, box->x0, box->y0);
    err = chartAppendData(doc, parent, &p);
    if (err != 0) return err;
  }
  Edr_Obj g = nullptr;
  err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &g);
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_StyleRule_create(&rule);
  if (err == 0) err = chartAddKeyword(rule, Edr_StyleP_Display, Edr_StyleV_Block);
  if (err == 0) err = chartAddKeyword(rule, Edr_StyleP_KeldaTextBoxVerticalAlignment, Edr_StyleV_Top);
  // The rule pointer is dropped whatever the call returns, because the rule has been given away.
  // Otherwise the cleanup below would destroy it a second time.
  if (err == 0) {
    err = Edr_Obj_setGroupInlineStyleRule(doc, g, rule);
    rule = nullptr;
  }
  // Each step runs only if the one before it worked, so a single exit handles all failures. The
  // caller's group pointer is still null then, and is set only on success.
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    Edr_Obj_releaseHandle(doc, g);
    return err;
  }
  *group = g;
  return 0;
}

int Edr_Chart_appendObjectString(Edr *doc, Edr_Obj object, int32_t id, const uint16_t *text) {
  if (doc == nullptr || object == nullptr) return Error_BadArgument;
  static const uint16_t empty[1] = {0};
  // A null text is stored as an empty string, so the data child exists either way and the
  // positions of later children do not shift.
  if (text == nullptr) text = empty;
  uint16_t *copy = ustrdup(text);
  if (copy == nullptr) return Error_OutOfMemory;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  // The property takes the copy over, and chartAppendData releases it with the property, so it is
  // not freed here even on failure.
  Edr_Style_setPropertyString(&p, id, copy, ustrlen(copy));
  return chartAppendData(doc, object, &p);
}

int Edr_Chart_appendObjectEnum(Edr *doc, Edr_Obj object, int32_t id, int32_t keyword) {
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyType(&p, id, (uint16_t)keyword);
  return chartAppendData(doc, object, &p);
}

int Edr_Chart_appendObjectDouble(Edr *doc, Edr_Obj object, int32_t id, double value) {
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  // The property holds a pointer to the number, not the number itself, so it needs a heap block.
  // The block then belongs to the property.
  double *block = (double *)Pal_Mem_malloc(sizeof(double));
  if (block == nullptr) return Error_OutOfMemory;
  *block = value;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyDouble(&p, id, block);
  return chartAppendData(doc, object, &p);
}

int Edr_Chart_appendObjectLength(Edr *doc, Edr_Obj object, int32_t id, int32_t length) {
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, id, length);
  return chartAppendData(doc, object, &p);
}

int Edr_Chart_appendObjectNumber(Edr *doc, Edr_Obj object, int32_t id, int32_t number) {
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&p, id, number);
  return chartAppendData(doc, object, &p);
}

// The name is stored as the group's id through the string dictionary, not as a text or data child.
// An empty string is accepted, but null is not.
int Edr_Chart_setSeriesName(Edr *doc, Edr_Obj object, const uint16_t *text) {
  if (doc == nullptr || object == nullptr || text == nullptr) return Error_MissingArgument;
  int32_t id = 0;
  int err = Edr_Dict_addString(doc, text, &id);
  if (err == 0) err = Edr_Obj_setGroupId(doc, object, id);
  return err;
}

/* ---- rule builders ---- */

int Edr_Chart_configureLength(Edr_StyleRule *rule, int32_t id, int32_t length) {
  if (rule == nullptr) return Error_MissingArgument;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyLength(&p, id, length);
  return chartAddProperty(rule, &p);
}

// A hidden object is written as display keyword 0, so the property is there in both cases and
// replaces nothing by its absence.
int Edr_Chart_configureObjectVisibility(Edr_StyleRule *rule, int visible) {
  if (rule == nullptr) return Error_MissingArgument;
  return chartAddKeyword(rule, Edr_StyleP_Display, visible ? Edr_StyleV_Block : 0);
}

int Edr_Chart_configureObjectWidthAndHeight(Edr_StyleRule *rule, const Edr_Chart_Box *box) {
  if (rule == nullptr || box == nullptr) return Error_MissingArgument;
  // The difference is taken in 64 bits and then clamped: from -2000000000 to 2000000000 the width
  // would be 4000000000 and is stored as 2147483647. A box with swapped edges gives a negative
  // length.
  int err = Edr_Chart_configureLength(rule, Edr_StyleP_Width, chartClampSum((int64_t)box->x1 - box->x0));
  if (err == 0) err = Edr_Chart_configureLength(rule, Edr_StyleP_Height, chartClampSum((int64_t)box->y1 - box->y0));
  return err;
}

// The kind and colour written here are what Edr_Chart_getPropertyMarker reads back.
int Edr_Chart_configureObjectAsMarker(Edr_StyleRule *rule, int32_t kind, const Edr_Style_Color *colour) {
  if (rule == nullptr || colour == nullptr) return Error_MissingArgument;
  int err = chartAddNumber(rule, Edr_StyleP_Marks, kind);
  if (err == 0) err = chartAddColour(rule, Edr_StyleP_Color, colour);
  return err;
}

int Edr_Chart_configureObjectStrokeAndFill(Edr_StyleRule *rule, const Edr_Style_Color *stroke,
                                           const Edr_Style_Color *fill, Escher_FillDescription *description,
                                           const Edr_Style_Palette *palette) {
  if (rule == nullptr) return Error_MissingArgument;
  // The path style records which parts are drawn, and a gradient description outranks a plain
  // fill. With a stroke, a fill and a description the style is the gradient one, and with none of
  // them it is 0.
  int32_t style;
  if (stroke != nullptr)
    style = description != nullptr ? Edr_StyleV_GradientFilledAndStroked
            : fill != nullptr      ? Edr_StyleV_FilledAndStroked
                                   : Edr_StyleV_Stroked;
  else
    style = description != nullptr ? Edr_StyleV_GradientFilled : fill != nullptr ? Edr_StyleV_Filled : 0;
  int err = 0;
  if (stroke != nullptr) err = chartAddColour(rule, Edr_StyleP_KeldaStrokeColor, stroke);
  // The style is written even when it is 0, because Edr_Chart_getPropertyStrokeAndFill treats a
  // rule without it as an error.
  if (err == 0) err = chartAddKeyword(rule, Edr_StyleP_KeldaPathStyle, style);
  // The plain fill is kept beside a gradient, since the getter falls back on the background colour
  // when no usable gradient is found.
  if (err == 0 && fill != nullptr) err = chartAddColour(rule, Edr_StyleP_BackgroundColor, fill);
  if (err != 0 || description == nullptr) return err;
  // This changes the caller's description. Without a palette its first and second colours are used
  // as they came.
  if (palette != nullptr) {
    chartResolveWord(&description->first.color, description->fillColor, palette);
    // The second colour is left alone only if its word is a direct colour and shadeType has the
    // bit of value 8 set. A palette index is resolved whatever that bit says.
    if ((description->fillBackColor & 0x08000000u) || (description->shadeType & 8) == 0)
      chartResolveWord(&description->second.color, description->fillBackColor, palette);
  }
  Edr_Style_Gradient *gradient = nullptr;
  err = Escher_makeGradient(description, &gradient);
  // No gradient without an error is a success: the rule then has the gradient style but no
  // gradient property, a case the getter allows for.
  if (err != 0 || gradient == nullptr) return err;
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyGradient(&p, gradient);
  return chartAddProperty(rule, &p);
}

int Edr_Chart_configureObjectAsPattern(Edr_StyleRule *rule, int32_t key, const Edr_Style_Color *fill,
                                       Escher_FillDescription *description, const Edr_Style_Color *stroke,
                                       const Edr_Style_Palette *palette) {
  if (rule == nullptr) return Error_MissingArgument;
  int err = chartAddNumber(rule, Edr_StyleP_Content, key);
  if (err == 0) err = Edr_Chart_configureObjectStrokeAndFill(rule, stroke, fill, description, palette);
  return err;
}

int Edr_Chart_configureObjectAsBox(Edr_StyleRule *rule, const Edr_Chart_Box *box, const Edr_Style_Color *stroke,
                                   const Edr_Style_Color *fill, Escher_FillDescription *description,
                                   const Edr_Style_Palette *palette) {
  if (rule == nullptr || box == nullptr) return Error_MissingArgument;
  // The box is stored as left, top, width and height rather than as two corners;
  // Edr_Chart_getPropertyPosition turns it back.
  int err = Edr_Chart_configureLength(rule, Edr_StyleP_Left, box->x0);
  if (err == 0) err = Edr_Chart_configureLength(rule, Edr_StyleP_Top, box->y0);
  if (err == 0) err = Edr_Chart_configureObjectWidthAndHeight(rule, box);
  if (err == 0) err = Edr_Chart_configureObjectStrokeAndFill(rule, stroke, fill, description, palette);
  return err;
}

int Edr_Chart_configureObjectAsText(Edr *doc, Edr_Obj group, Edr_StyleRule *rule, const Edr_Chart_Box *box,
                                    const Edr_Style_Color *stroke, const Edr_Style_Color *fill,
                                    Escher_FillDescription *description, const Edr_Style_Palette *palette,
                                    int32_t textAlign, int32_t verticalAlign, int32_t fontSize, int32_t rotation,
                                    const Edr_Style_Color *colour, const uint16_t *text) {
  // Stroke, fill, description and palette may be null and are left out of this test; the text
  // colour is required.
  if (doc == nullptr || group == nullptr || rule == nullptr || box == nullptr || colour == nullptr ||
      text == nullptr)
    return Error_MissingArgument;
  int err = Edr_Chart_configureObjectAsBox(rule, box, stroke, fill, description, palette);
  if (err == 0) err = chartAddKeyword(rule, Edr_StyleP_TextAlign, textAlign);
  if (err == 0) err = chartAddKeyword(rule, Edr_StyleP_VerticalAlign, verticalAlign);
  if (err == 0) err = Edr_Chart_configureLength(rule, Edr_StyleP_FontSize, fontSize);
  if (err == 0) err = chartAddNumber(rule, Edr_StyleP_KeldaCellRotation, rotation);
  if (err == 0) err = chartAddColour(rule, Edr_StyleP_Color, colour);
  // The text child is added last, so a failure while building the rule leaves the group without
  // text. The rule is only filled in here, and attaching it to the group is up to the caller.
  if (err == 0) err = Edr_Primitive_text(doc, group, Edr_InsertPosition_LastChild, nullptr, text, ustrlen(text));
  return err;
}

/* ---- getters ---- */

namespace {

// 16 for missing arguments, 19 for an object without group or rule.
int chartGetterRule(Edr *doc, Edr_Obj object, const Edr_StyleRule **rule) {
  *rule = nullptr;
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  *rule = Edr_Chart_Internal_getRule(object);
  return *rule == nullptr ? Error_NotFound : 0;
}

// A missing property reads as 0, so callers cannot tell it from a stored length of 0.
int32_t chartLength(const Edr_StyleRule *rule, int32_t id) {
  const Edr_Style_Property *p = chartRuleProperty(rule, id);
  return p != nullptr ? Edr_Style_getPropertyLength(p) : 0;
}

} // namespace

int Edr_Chart_getPropertyPosition(Edr *doc, Edr_Obj object, Edr_Chart_Box *box) {
  if (box == nullptr) return Error_MissingArgument;
  const Edr_StyleRule *rule;
  int err = chartGetterRule(doc, object, &rule);
  if (err != 0) return err;
  box->x0 = chartLength(rule, Edr_StyleP_Left);
  box->y0 = chartLength(rule, Edr_StyleP_Top);
  // The right and bottom edges are worked out again from the stored size: left 100 and width 50
  // give 150. Clamping keeps extreme values from wrapping round.
  box->x1 = chartClampSum((int64_t)box->x0 + chartLength(rule, Edr_StyleP_Width));
  box->y1 = chartClampSum((int64_t)box->y0 + chartLength(rule, Edr_StyleP_Height));
  return 0;
}

int Edr_Chart_getPropertyWidthAndHeight(Edr *doc, Edr_Obj object, int32_t *width, int32_t *height) {
  if (width == nullptr || height == nullptr) return Error_MissingArgument;
  const Edr_StyleRule *rule;
  int err = chartGetterRule(doc, object, &rule);
  if (err != 0) return err;
  *width = chartLength(rule, Edr_StyleP_Width);
  *height = chartLength(rule, Edr_StyleP_Height);
  return 0;
}

int Edr_Chart_getPropertyFontSize(Edr *doc, Edr_Obj object, int32_t *size) {
  if (size == nullptr) return Error_MissingArgument;
  const Edr_StyleRule *rule;
  int err = chartGetterRule(doc, object, &rule);
  if (err != 0) return err;
  *size = chartLength(rule, Edr_StyleP_FontSize);
  return 0;
}

int Edr_Chart_getPropertyTextFormatting(Edr *doc, Edr_Obj object, int32_t *horizontal, int32_t *vertical,
                                        int32_t *rotation, int32_t *size, Edr_Style_Color *colour) {
  if (doc == nullptr || object == nullptr || horizontal == nullptr || vertical == nullptr || rotation == nullptr ||
      size == nullptr || colour == nullptr)
    return Error_MissingArgument;
  *horizontal = Edr_StyleV_Center;
  *vertical = Edr_StyleV_Center;
  *rotation = 0;
  *size = 0;
  // All outputs get their defaults before the rule is looked at, so an object without a rule is a
  // success here, unlike in the getters that use chartGetterRule.
  Edr_Style_setStandardColor(colour, 1);
  const Edr_StyleRule *rule = Edr_Chart_Internal_getRule(object);
  if (rule == nullptr) return 0;
  const Edr_Style_Property *p;
  // Alignments are keywords, so the value code is itself the answer. Rotation and colour carry a
  // separate value, so their code is checked first and another kind leaves the default in place.
  if ((p = chartRuleProperty(rule, Edr_StyleP_TextAlign)) != nullptr) *horizontal = p->valueCode;
  if ((p = chartRuleProperty(rule, Edr_StyleP_VerticalAlign)) != nullptr) *vertical = p->valueCode;
  if ((p = chartRuleProperty(rule, Edr_StyleP_KeldaCellRotation)) != nullptr && p->valueCode == Edr_StyleV__Number)
    *rotation = Edr_Style_getPropertyNumber(p);
  if ((p = chartRuleProperty(rule, Edr_StyleP_FontSize)) != nullptr) *size = Edr_Style_getPropertyLength(p);
  if ((p = chartRuleProperty(rule, Edr_StyleP_Color)) != nullptr && p->valueCode == Edr_StyleV__Color)
    memcpy(colour, Edr_Style_getPropertyColor(p), 4);
  return 0;
}

int Edr_Chart_getPropertyNumber(Edr *doc, Edr_Obj object, int32_t id, int32_t *value) {
  // Unlike the getters around it, this returns 1 for found and 0 for not found, not an error code.
  // Bad arguments count as not found, and the value is left untouched.
  if (doc == nullptr || object == nullptr || value == nullptr) return 0;
  const Edr_Style_Property *p = chartRuleProperty(Edr_Chart_Internal_getRule(object), id);
  if (p == nullptr || p->valueCode != Edr_StyleV__Number) return 0;
  *value = Edr_Style_getPropertyNumber(p);
  return 1;
}

int Edr_Chart_getPropertyMarker(Edr *doc, Edr_Obj object, int32_t *kind, Edr_Style_Color **colour) {
  if (kind == nullptr || colour == nullptr) return Error_MissingArgument;
  *colour = nullptr;
  const Edr_StyleRule *rule;
  int err = chartGetterRule(doc, object, &rule);
  if (err != 0) return err;
  Edr_Style_Color black;
  Edr_Style_setStandardColor(&black, 1);
  const Edr_Style_Property *p = chartRuleProperty(rule, Edr_StyleP_Color);
  // The default colour is replaced only if the rule holds a real colour value, and four bytes are
  // copied, alpha included.
  if (p != nullptr && p->valueCode == Edr_StyleV__Color) memcpy(&black, Edr_Style_getPropertyColor(p), 4);
  *colour = chartNewColour(&black);
  // The caller owns this colour and must free it. The kind is set only after the allocation has
  // worked, and is 0 when the rule has no marks property.
  if (*colour == nullptr) return Error_OutOfMemory;
  p = chartRuleProperty(rule, Edr_StyleP_Marks);
  *kind = p != nullptr ? Edr_Style_getPropertyNumber(p) : 0;
  return 0;
}

int Edr_Chart_getPropertyStrokeAndFill(Edr *doc, Edr_Obj object, Edr_Style_Color **fill,
                                       Edr_Style_Gradient **gradient, Edr_Style_Color **stroke) {
  if (doc == nullptr || object == nullptr || fill == nullptr || gradient == nullptr || stroke == nullptr)
    return Error_MissingArgument;
  *fill = nullptr;
  *gradient = nullptr;
  *stroke = nullptr;
  const Edr_StyleRule *rule = Edr_Chart_Internal_getRule(object);
  // An object without a rule is a success with three null results, whereas a rule without a path
  // style is an error.
  if (rule == nullptr) return 0;
  const Edr_Style_Property *style = chartRuleProperty(rule, Edr_StyleP_KeldaPathStyle);
  if (style == nullptr) return Error_BadArgument;
  int32_t kind = style->valueCode;
  const Edr_Style_Property *p;
  int err = 0;
  if (kind == Edr_StyleV_Stroked || kind == Edr_StyleV_FilledAndStroked || kind == Edr_StyleV_GradientFilledAndStroked) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, 1);
    if ((p = chartRuleProperty(rule, Edr_StyleP_KeldaStrokeColor)) != nullptr && p->valueCode == Edr_StyleV__Color)
      memcpy(&c, Edr_Style_getPropertyColor(p), 4);
    if ((*stroke = chartNewColour(&c)) == nullptr) err = Error_OutOfMemory;
  }
  // The flag has three values: 0 for no plain fill, 1 for a fill the style asks for, and 2 for a
  // fill standing in for a gradient that could not be read.
  int filled = kind == Edr_StyleV_Filled || kind == Edr_StyleV_FilledAndStroked;
  if (err == 0 && (kind == Edr_StyleV_GradientFilled || kind == Edr_StyleV_GradientFilledAndStroked)) {
    p = chartRuleProperty(rule, Edr_StyleP_KeldaGradient);
    if (p != nullptr && p->valueCode == Edr_StyleV__Gradient && p->value.p != nullptr)
      err = Edr_Style_Gradient_copy(gradient, (const Edr_Style_Gradient *)p->value.p);
    else
      filled = 2;
  }
  if (err == 0 && filled) {
    Edr_Style_Color c;
    Edr_Style_setStandardColor(&c, 16);
    if ((p = chartRuleProperty(rule, Edr_StyleP_BackgroundColor)) != nullptr && p->valueCode == Edr_StyleV__Color)
      memcpy(&c, Edr_Style_getPropertyColor(p), 4);
    if (filled == 2 && *stroke != nullptr && c.r == (*stroke)->r && c.g == (*stroke)->g && c.b == (*stroke)->b &&
        c.a == (*stroke)->a) {
      c.r = (uint8_t)~c.r;
      c.g = (uint8_t)~c.g;
      c.b = (uint8_t)~c.b;
    }
    if ((*fill = chartNewColour(&c)) == nullptr) err = Error_OutOfMemory;
  }
  // A failure takes back whatever was already made, so the caller gets either the full result or
  // three nulls with nothing to free.
  if (err != 0) {
    Pal_Mem_free(*fill);
    Pal_Mem_free(*stroke);
    Edr_Style_Gradient_destroy(*gradient);
    *fill = *stroke = nullptr;
    *gradient = nullptr;
  }
  return err;
}

const uint16_t *Edr_Chart_getPropertyString(Edr *doc, Edr_Obj object, int32_t id) {
  if (doc == nullptr || object == nullptr) return nullptr;
  const Edr_Style_Property *p = chartRuleProperty(Edr_Chart_Internal_getRule(object), id);
  if (p == nullptr || p->valueCode != Edr_StyleV__String) return nullptr;
  // The string still belongs to the property in the object's rule, so the caller must not free it
  // or keep it longer than the rule.
  return (const uint16_t *)p->value.p;
}
