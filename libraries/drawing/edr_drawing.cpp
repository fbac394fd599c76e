#include "libraries/drawing/edr_drawing.h"

#include <stdio.h>
#include <string.h>

#include "libraries/drawing/edr_shape_definitions.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_object.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/edr/edr_edit_calls.h"
#include "libraries/images/image.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/rasteriser/transform.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

uint32_t rd32(const unsigned char *p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
void wr32(unsigned char *p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

int32_t groupType(Edr_Obj o) {
  return o != nullptr && Edr_getObjectType(o) == Edr_ObjectType_Group ? Edr_getGroupData(o)->type : 0;
}

int32_t groupId(Edr_Obj o) {
  if (o == nullptr || Edr_getObjectType(o) != Edr_ObjectType_Group) return 0;
  const Edr_GroupOptional *opt = Edr_getGroupData(o)->optional;
  return opt != nullptr ? opt->id : 0;
}

// Grows a table of count entries of size bytes to newCount, clearing the
// new entries; the table is left as it was when memory runs out.
int grow(void **table, uint32_t count, uint32_t newCount, size_t size) {
  if (newCount <= count) return 0;
  void *t = Pal_Mem_realloc(*table, (size_t)newCount * size);
  if (t == nullptr) return Error_OutOfMemory;
  memset((char *)t + (size_t)count * size, 0, (size_t)(newCount - count) * size);
  *table = t;
  return 0;
}

Edr_Obj ancestorOfType(Edr_Obj o, int32_t type) {
  for (; o != nullptr; o = Edr_getParentObject(o))
    if (type != 0 && groupType(o) == type) return o;
  return nullptr;
}

int findDrawing(const Edr_DrawingInfo *info, Edr_Obj group) {
  for (uint32_t i = 0; i < info->drawingCount; i++)
    if (info->drawings[i].group == group && group != nullptr) return (int)i;
  return -1;
}

} // namespace

/* ---- creation and teardown ---- */

int Edr_DrawingInfo_create(Edr *doc, const unsigned char *data, uint32_t length) {
  if (doc == nullptr || (data == nullptr && length != 0) || (data != nullptr && length < 16)) return Error_BadArgument;
  Edr_DrawingInfo *info = (Edr_DrawingInfo *)Pal_Mem_calloc(1, sizeof(Edr_DrawingInfo));
  if (info == nullptr) return Error_OutOfMemory;
  int err = Edr_Dict_addCharString(doc, "Drawing", &info->drawingType);
  if (err == 0) err = Edr_Dict_addCharString(doc, "Slide", &info->slideType);
  uint32_t drawings = 1, clusters = 1;
  if (err == 0 && data != nullptr) {
    uint32_t cidcl = rd32(data + 4), cdgSaved = rd32(data + 12);
    // Only the clusters the body holds are read; drawing ids are 12-bit.
    uint32_t fit = (length - 16) / 8 + 1;
    clusters = cidcl == 0 ? 1 : cidcl < fit ? cidcl : fit;
    drawings = cdgSaved > 4096 ? 4096 : cdgSaved;
    if (drawings == 0) drawings = 1;
    info->maxShapeId = rd32(data);
    info->savedShapeCount = rd32(data + 8);
  }
  if (err == 0) {
    info->drawings = (Edr_DrawingInfo_Drawing *)Pal_Mem_calloc(drawings, sizeof(Edr_DrawingInfo_Drawing));
    info->clusters = (Edr_DrawingInfo_Cluster *)Pal_Mem_calloc(clusters, sizeof(Edr_DrawingInfo_Cluster));
    if (info->drawings == nullptr || info->clusters == nullptr) err = Error_OutOfMemory;
  }
  if (err == 0) {
    info->drawingCount = drawings;
    info->clusterCount = clusters;
    for (uint32_t i = 1; i < clusters; i++) {
      info->clusters[i].drawing = rd32(data + 16 + 8 * (i - 1));
      info->clusters[i].used = rd32(data + 20 + 8 * (i - 1));
    }
    int drawingml = doc->docType >= 309 && doc->docType <= 311;
    info->drawingml = drawingml;
    info->geometry[2] = info->geometry[3] = drawingml ? 100000 : 21600;
    err = Edr_writeLockDocument(doc);
  }
  if (err == 0) {
    if (doc->drawingInfo != nullptr)
      err = 6;
    else
      doc->drawingInfo = info;
    Edr_writeUnlockDocument(doc);
  }
  if (err != 0) {
    Pal_Mem_free(info->drawings);
    Pal_Mem_free(info->clusters);
    Pal_Mem_free(info);
  }
  return err;
}

void Edr_DrawingInfo_destroy(Edr *doc) {
  if (doc == nullptr || doc->drawingInfo == nullptr) return;
  int locked = 0;
  if (!doc->closing) {
    if (Edr_writeLockDocument(doc) == 0)
      locked = 1;
    else
      Error_setIgnoreErrOom();
  }
  Edr_DrawingInfo *info = doc->drawingInfo;
  doc->drawingInfo = nullptr;
  if (locked) Edr_writeUnlockDocument(doc);
  Edr_ShapeDefinitions_destroy(info->shapeDefinitions, info->shapeDefinitionCount);
  Edr_ShapeDefinitions_destroyNamed(info->namedPresets, info->namedPresetCount);
  for (uint32_t i = 0; i < info->blipCount; i++) {
    Image_destroy(info->blips[i].image);
    Pal_Mem_free(info->blips[i].metafile);
  }
  Pal_Mem_free(info->blips);
  Pal_Mem_free(info->drawings);
  Pal_Mem_free(info->clusters);
  Pal_Mem_free(info);
}

void Edr_Drawing_finaliseObj(Edr *doc, Edr_Obj object) {
  (void)doc;
  (void)object;
}

int Edr_Drawing_shapeTypeAdded(Edr *doc) {
  (void)doc;
  return 0;
}

namespace {

// Reads one of the group's rules, adds props to it and writes it back.
int extendGroupRule(Edr *doc, Edr_Obj group, int attribute, const Edr_Style_Property *props, int n) {
  Edr_StyleRule *rule = nullptr;
  int err = attribute ? Edr_Obj_getGroupAttrStyleRule(doc, group, &rule)
                      : Edr_Obj_getGroupInlineStyleRule(doc, group, &rule);
  if (err == 0 && rule == nullptr) err = Edr_StyleRule_create(&rule);
  for (int i = 0; i < n && err == 0; i++) err = Edr_StyleRule_addProperty(rule, &props[i]);
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return attribute ? Edr_Obj_setGroupAttrStyleRule(doc, group, rule) : Edr_Obj_setGroupInlineStyleRule(doc, group, rule);
}

} // namespace

int Edr_Drawing_setShapeDefaults(Edr *doc, Edr_Obj group) {
  if (doc == nullptr || group == nullptr) return Error_BadArgument;
  Edr_Style_Property anchor;
  Edr_Style_clearProperty(&anchor);
  Edr_Style_setPropertyType(&anchor, Edr_StyleP_Drawing_fHaveAnchor, Edr_StyleV_True);
  int err = extendGroupRule(doc, group, 1, &anchor, 1);
  if (err != 0) return err;
  // Fill colour 4 of the colour scheme, dashes drawn, fill hit-tested.
  Edr_Style_Property inl[3];
  for (Edr_Style_Property &p : inl) Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyNumber(&inl[0], Edr_StyleP_Drawing_fillColor, 0x08000004);
  Edr_Style_setPropertyNumber(&inl[1], Edr_StyleP_Drawing_fNoLineDrawDash, 0);
  Edr_Style_setPropertyNumber(&inl[2], Edr_StyleP_Drawing_fNoFillHitTest, 0);
  return extendGroupRule(doc, group, 0, inl, 3);
}

/* ---- drawings ---- */

int Edr_Drawing_registerDrawing(Edr *doc, Edr_Obj group, uint32_t drawingId, uint32_t shapeCount,
                                uint32_t lastShapeId) {
  int32_t type = 0;
  int err = Edr_Obj_getGroupType(doc, group, &type);
  if (err == 0) err = Edr_Obj_setGroupManager(doc, group, Edr_Manager_Drawing, nullptr);
  if (err == 0) err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_DrawingInfo *info = doc->drawingInfo;
  if (info == nullptr || type != info->drawingType) {
    err = Error_BadArgument;
  } else {
    uint32_t slot;
    if (drawingId != 0 && drawingId < info->drawingCount && info->drawings[drawingId].group == nullptr) {
      slot = drawingId;
    } else if (drawingId == 0 || drawingId < info->drawingCount) {
      slot = info->drawingCount;
      err = grow((void **)&info->drawings, info->drawingCount, slot + 1, sizeof(Edr_DrawingInfo_Drawing));
      if (err == 0) info->drawingCount = slot + 1;
    } else {
      // Drawing ids are 12-bit in files: a far larger one is refused rather
      // than grown to.
      slot = drawingId;
      err = drawingId >= 0x10000 ? Error_BadArgument
                                   : grow((void **)&info->drawings, info->drawingCount, slot + 1,
                                          sizeof(Edr_DrawingInfo_Drawing));
      if (err == 0) info->drawingCount = slot + 1;
    }
    if (err == 0) info->drawings[slot] = {group, shapeCount, lastShapeId};
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

uint32_t Edr_Drawing_GetLastId(Edr *doc, Edr_Obj group) {
  const Edr_DrawingInfo *info = doc != nullptr ? doc->drawingInfo : nullptr;
  int i = info != nullptr ? findDrawing(info, group) : -1;
  return i < 0 ? 0 : info->drawings[i].lastShapeId;
}

void Edr_Drawing_updateLastId(Edr *doc, Edr_Obj group, uint32_t id) {
  Edr_DrawingInfo *info = doc != nullptr ? doc->drawingInfo : nullptr;
  int i = info != nullptr ? findDrawing(info, group) : -1;
  if (i >= 0) info->drawings[i].lastShapeId = id;
}

uint32_t Edr_Drawing_GetNumShapes(Edr *doc, Edr_Obj group) {
  const Edr_DrawingInfo *info = doc != nullptr ? doc->drawingInfo : nullptr;
  int i = info != nullptr ? findDrawing(info, group) : -1;
  return i < 0 ? 0 : info->drawings[i].shapeCount;
}

Edr_Obj Edr_Drawing_groupGetDrawing(Edr *doc, Edr_Obj object) {
  return doc != nullptr && doc->drawingInfo != nullptr ? ancestorOfType(object, doc->drawingInfo->drawingType)
                                                       : nullptr;
}

Edr_Obj Edr_Drawing_groupGetSlide(Edr *doc, Edr_Obj object) {
  return doc != nullptr && doc->drawingInfo != nullptr ? ancestorOfType(object, doc->drawingInfo->slideType)
                                                       : nullptr;
}

int Edr_Drawing_duplicateDrawingInfo(Edr *doc, Edr_Obj source, Edr_Obj copy) {
  if (doc == nullptr) return Error_BadArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_DrawingInfo *info = doc->drawingInfo;
  int i = info != nullptr && info->drawingCount != 0 ? findDrawing(info, source) : -1;
  uint32_t j = 0;
  int onlyDummy = info != nullptr && info->clusterCount == 1;
  if (i >= 0 && info->clusterCount != 0) {
    for (j = 0; j < info->clusterCount; j++)
      if (info->clusters[j].drawing == (uint32_t)i) break;
  }
  if (i < 0 || info->clusterCount == 0 || (j == info->clusterCount && !onlyDummy)) {
    Edr_writeUnlockDocument(doc);
    return Error_BadArgument;
  }
  uint32_t used = j < info->clusterCount ? info->clusters[j].used : 0;
  err = grow((void **)&info->drawings, info->drawingCount, info->drawingCount + 1, sizeof(Edr_DrawingInfo_Drawing));
  if (err == 0)
    err = grow((void **)&info->clusters, info->clusterCount, info->clusterCount + 1, sizeof(Edr_DrawingInfo_Cluster));
  if (err == 0) {
    uint32_t oldClusters = info->clusterCount;
    memmove(info->drawings + i + 1, info->drawings + i, (info->drawingCount - i) * sizeof(Edr_DrawingInfo_Drawing));
    info->drawingCount++;
    info->clusterCount++;
    info->drawings[i + 1].group = copy;
    // Every cluster of a drawing that moved up follows it, wherever the
    // cluster lies in the table.
    for (uint32_t c = 0; c < oldClusters; c++)
      if (info->clusters[c].drawing > (uint32_t)i) info->clusters[c].drawing++;
    info->clusters[oldClusters] = {(uint32_t)i + 1, used};
    info->savedShapeCount += used;
    uint32_t largest = 0;
    for (uint32_t d = 0; d < info->drawingCount; d++)
      if (info->drawings[d].lastShapeId > largest) largest = info->drawings[d].lastShapeId;
    uint32_t m = (largest / Edr_Drawing_ClusterSize + 1) * Edr_Drawing_ClusterSize;
    info->drawings[i + 1].lastShapeId = m + used;
    info->maxShapeId = m + used;
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

/* ---- shape ids ---- */

int Edr_Drawing_assignShapeId(Edr *doc, Edr_Obj drawing, Edr_Obj shape) {
  if (doc == nullptr || shape == nullptr || Edr_getObjectType(shape) != Edr_ObjectType_Group)
    return Error_BadArgument;
  if (doc->drawingInfo == nullptr) return Error_NotFound;
  Edr_readLockDocument(doc);
  Edr_Obj d = drawing != nullptr ? drawing : Edr_Drawing_groupGetDrawing(doc, Edr_getParentObject(shape));
  Edr_readUnlockDocument(doc);
  if (d == nullptr) return Error_NotFound;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_DrawingInfo *info = doc->drawingInfo;
  uint32_t index = 0;
  for (uint32_t i = info->drawingCount; i-- > 1;)
    if (info->drawings[i].group == d) {
      index = i;
      break;
    }
  uint32_t id = 0;
  if (index == 0) {
    err = Error_NotFound;
  } else {
    uint32_t c = 0;
    while (c < info->clusterCount && !(info->clusters[c].drawing == index && info->clusters[c].used < 1024)) c++;
    if (c < info->clusterCount) {
      id = c * Edr_Drawing_ClusterSize + info->clusters[c].used++;
    } else if (info->clusterCount >= UINT32_MAX / Edr_Drawing_ClusterSize) {
      err = Error_BadArgument;
    } else {
      err = grow((void **)&info->clusters, info->clusterCount, info->clusterCount + 1, sizeof(Edr_DrawingInfo_Cluster));
      if (err == 0) {
        info->clusters[c] = {index, 1};
        info->clusterCount++;
        id = c * Edr_Drawing_ClusterSize;
      }
    }
  }
  Edr_writeUnlockDocument(doc);
  if (err == 0) err = Edr_Drawing_setShapeId(doc, shape, id);
  return err;
}

int Edr_Drawing_setShapeId(Edr *doc, Edr_Obj group, uint32_t id) {
  char text[16];
  snprintf(text, sizeof text, "%u", id);
  int32_t key = 0;
  int err = Edr_Dict_addCharString(doc, text, &key);
  if (err == 0) err = Edr_Obj_setGroupId(doc, group, key);
  if (err == 0) err = Edr_Obj_setGroupManager(doc, group, Edr_Manager_Drawing, nullptr);
  return err;
}

int Edr_Drawing_getShapeId(Edr *doc, Edr_Obj group, uint32_t *id) {
  if (id == nullptr) return Error_MissingArgument;
  *id = 0;
  int32_t key = 0;
  int err = Edr_Obj_getGroupId(doc, group, &key);
  if (err != 0 || key == 0) return err;
  char *text = nullptr;
  err = Edr_Dict_getCharString(doc, key, &text);
  if (err != 0 || text == nullptr) return err;
  uint64_t v = 0;
  int digits = 0;
  for (const char *p = text; *p != 0; p++, digits++) {
    if (*p < '0' || *p > '9' || v > UINT32_MAX) {
      digits = 0;
      break;
    }
    v = v * 10 + (uint32_t)(*p - '0');
  }
  if (digits != 0 && v <= UINT32_MAX) *id = (uint32_t)v;
  Pal_Mem_free(text);
  return 0;
}

namespace {

struct ShapeSearch {
  int32_t key;
  Edr_Obj skip;
  Edr_Obj found;
};

int shapeVisit(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)doc;
  (void)skip;
  ShapeSearch *s = (ShapeSearch *)data;
  if (Edr_getObjectType(obj) == Edr_ObjectType_Group && Edr_getManagerType(obj) == Edr_Manager_Drawing &&
      groupId(obj) == s->key) {
    s->found = obj;
    *stop = 1;
  }
  return 0;
}

void searchTree(Edr *doc, ShapeSearch *s, Edr_Obj root) {
  if (root == nullptr || root == s->skip || s->found != nullptr) return;
  if (Edr_traverse(doc, shapeVisit, nullptr, s, 1, root) == Error_OutOfMemory) Error_setIgnoreErrOom();
}

} // namespace

Edr_Obj Edr_Drawing_findShapeInternal(Edr *doc, uint32_t id) {
  const Edr_DrawingInfo *info = doc != nullptr ? doc->drawingInfo : nullptr;
  if (info == nullptr || doc->dictionary == nullptr) return nullptr;
  char text[16];
  snprintf(text, sizeof text, "%u", id);
  ShapeSearch s = {Ustrdict_findCharString(doc->dictionary, text), nullptr, nullptr};
  if (s.key <= 0) return nullptr;
  uint32_t c = id / Edr_Drawing_ClusterSize;
  if (c >= info->clusterCount || id % Edr_Drawing_ClusterSize >= info->clusters[c].used) return nullptr;
  uint32_t d = info->clusters[c].drawing;
  if (d == 0 || d >= info->drawingCount) return nullptr;
  Edr_Obj group = info->drawings[d].group;
  if (group != nullptr && Edr_getObjectType(group) == Edr_ObjectType_Group &&
      Edr_getManagerType(group) == Edr_Manager_Drawing) {
    searchTree(doc, &s, group);
    s.skip = group;
  }
  for (const Edr_MasterPage *m = doc->masterPages; m != nullptr && s.found == nullptr; m = m->next)
    searchTree(doc, &s, m->watermark);
  return s.found;
}

int Edr_Drawing_findShape(Edr *doc, uint32_t id, Edr_Obj *object) {
  if (object == nullptr) return Error_MissingArgument;
  *object = nullptr;
  if (doc == nullptr) return Error_NotFound;
  Edr_readLockDocument(doc);
  Edr_Obj found = Edr_Drawing_findShapeInternal(doc, id);
  int err = found == nullptr ? Error_NotFound : Edr_Object_claimReference(doc, found);
  Edr_readUnlockDocument(doc);
  if (err == 0) *object = found;
  return err;
}

int Edr_Object_isShape(Edr *doc, Edr_Obj object, int *kind) {
  if (kind == nullptr) return Error_MissingArgument;
  *kind = 0;
  if (doc == nullptr || object == nullptr) return Error_MissingArgument;
  Edr_readLockDocument(doc);
  if (Edr_getObjectType(object) == Edr_ObjectType_Group && Edr_getManagerType(object) == Edr_Manager_Drawing) {
    const Edr_GroupOptional *opt = Edr_getGroupData(object)->optional;
    const Edr_StyleRule *rule = opt != nullptr ? opt->attrStyleRule : nullptr;
    const Edr_Style_Property *p = rule ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ClientAnchorPos) : nullptr;
    const Edr_Style_Property *q = rule ? Edr_StyleRule_getProperty(rule, Edr_StyleP_Drawing_ChildAnchorPos) : nullptr;
    *kind = p != nullptr && p->valueCode != 0 ? 2 : q != nullptr && q->valueCode != 0 ? 3 : 1;
  }
  Edr_readUnlockDocument(doc);
  return 0;
}

void Edr_Object_noteShapeForEdit(Edr *doc, Edr_EditObjData *data, Edr_Obj shape, int kind) {
  if (data == nullptr || shape == nullptr) return;
  if (kind == 2 && Edr_Object_claimReference(doc, shape) == 0) {
    if ((data->kind == 2 || data->kind == 3) && data->third != nullptr) Edr_Object_releaseReference(doc, data->third);
    data->third = shape;
    data->kind = 3;
  } else if (kind == 3 && data->second == nullptr && Edr_Object_claimReference(doc, shape) == 0) {
    data->second = shape;
    data->kind = 3;
  }
}

/* ---- blips ---- */

uint32_t Edr_Drawing_getBlipCount(Edr *doc) {
  return doc != nullptr && doc->drawingInfo != nullptr ? doc->drawingInfo->blipCount : 0;
}

void Edr_Drawing_getBlip(Edr *doc, uint32_t index, Image_Handle **image, unsigned char **metafile,
                         uint32_t *metafileLength) {
  if (image != nullptr) *image = nullptr;
  if (metafile != nullptr) *metafile = nullptr;
  if (metafileLength != nullptr) *metafileLength = 0;
  const Edr_DrawingInfo *info = doc != nullptr ? doc->drawingInfo : nullptr;
  if (info == nullptr || index >= info->blipCount) return;
  if (image != nullptr) *image = info->blips[index].image;
  if (metafile != nullptr) *metafile = info->blips[index].metafile;
  if (metafileLength != nullptr) *metafileLength = info->blips[index].metafileLength;
}

namespace {

// The entry at index under the write lock, the table grown to hold it; its
// metafile copy dropped.
int blipEntry(Edr_DrawingInfo *info, uint32_t index, Edr_DrawingInfo_Blip **entry) {
  if (index >= 0x10000) return Error_BadArgument; // blip stores hold at most 4,095
  int err = grow((void **)&info->blips, info->blipCount, index + 1, sizeof(Edr_DrawingInfo_Blip));
  if (err != 0) return err;
  if (index >= info->blipCount) info->blipCount = index + 1;
  *entry = info->blips + index;
  Pal_Mem_free((*entry)->metafile);
  (*entry)->metafile = nullptr;
  (*entry)->metafileLength = 0;
  return 0;
}

} // namespace

int Edr_Drawing_addBlipMetaFile(Edr *doc, uint32_t index, const unsigned char *data, uint32_t length) {
  if (doc == nullptr || doc->drawingInfo == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_DrawingInfo_Blip *entry = nullptr;
  err = blipEntry(doc->drawingInfo, index, &entry);
  if (err == 0 && data != nullptr && length != 0) {
    entry->metafile = (unsigned char *)Pal_Mem_malloc(length);
    if (entry->metafile == nullptr) {
      err = Error_OutOfMemory;
    } else {
      memcpy(entry->metafile, data, length);
      entry->metafileLength = length;
    }
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

int Edr_Drawing_addBlipImage(Edr *doc, uint32_t index, Image_Handle *image) {
  if (doc == nullptr || image == nullptr || doc->drawingInfo == nullptr) return Error_MissingArgument;
  int err = Edr_writeLockDocument(doc);
  if (err != 0) return err;
  Edr_DrawingInfo_Blip *entry = nullptr;
  err = blipEntry(doc->drawingInfo, index, &entry);
  if (err == 0) {
    Image_destroy(entry->image);
    entry->image = nullptr;
    err = Image_createFromImage(image, &entry->image);
  }
  Edr_writeUnlockDocument(doc);
  return err;
}

/* ---- placeholders ---- */

namespace {

const uint16_t placeholderTypeName[] = {'P', 'l', 'a', 'c', 'e', 'h', 'o', 'l', 'd', 'e', 'r',
                                        'T', 'y', 'p', 'e', 0};
const uint16_t placeholderIdName[] = {'P', 'l', 'a', 'c', 'e', 'h', 'o', 'l', 'd', 'e', 'r', 'I', 'D', 0};
const uint16_t partName[] = {'p', 'a', 'r', 't', 0};

const uint16_t *attribute(Edr_Obj o, const uint16_t *name) {
  if (o == nullptr || Edr_getObjectType(o) != Edr_ObjectType_Group) return nullptr;
  return Edr_Internal_getW3CProperty(o, name);
}

int sameText(const uint16_t *a, const char *b) {
  if (a == nullptr) return 0;
  for (; *a != 0 && *b != 0; a++, b++)
    if (*a != (unsigned char)*b) return 0;
  return *a == 0 && *b == 0;
}

int sameText16(const uint16_t *a, const uint16_t *b) {
  if (a == nullptr || b == nullptr) return 0;
  for (; *a != 0 && *a == *b; a++, b++) {
  }
  return *a == *b;
}

int containsText(const uint16_t *a, const char *b) {
  size_t n = strlen(b);
  for (; a != nullptr && *a != 0; a++) {
    size_t k = 0;
    while (k < n && a[k] == (unsigned char)b[k]) k++;
    if (k == n) return 1;
  }
  return 0;
}

int bareParentPlaceholder(Edr *doc, Edr_Obj placeholder, Edr_Obj *parent, int internalDict);

} // namespace

const uint16_t *Edr_Drawing_getPlaceholderType(Edr_Obj object) { return attribute(object, placeholderTypeName); }

const uint16_t *Edr_Drawing_getPlaceholderId(Edr_Obj object) { return attribute(object, placeholderIdName); }

const uint16_t *Edr_Drawing_getPartName(Edr_Obj object) { return attribute(object, partName); }

namespace {

int masterSlideFromName(Edr *doc, int32_t name, Edr_Obj *slide, int internal) {
  *slide = nullptr;
  char *text = nullptr;
  int err = internal ? Edr_Internal_Dict_getCharString(doc, name, &text) : Edr_Dict_getCharString(doc, name, &text);
  if (err != 0 || text == nullptr) return err;
  const char prefix[] = "MasterID-";
  if (strncmp(text, prefix, sizeof prefix - 1) == 0 && doc->drawingInfo != nullptr) {
    int64_t number = 0;
    const char *p = text + sizeof prefix - 1;
    int ok = *p != 0;
    for (; *p != 0 && ok; p++) {
      ok = *p >= '0' && *p <= '9' && number < 0x7FFFFFFF;
      number = number * 10 + (*p - '0');
    }
    // Keys at or above 2^31 are stored wrapped to negative numbers; their
    // names carry them unsigned.
    for (const Edr_MasterPage *m = doc->masterPages; ok && m != nullptr; m = m->next) {
      if ((uint32_t)m->number != (uint64_t)number) continue;
      for (Edr_Obj c = m->watermark ? Edr_getFirstObjectInGroup(m->watermark) : nullptr; c != nullptr;
           c = Edr_getNextObjectInGroup(c))
        if (groupType(c) == doc->drawingInfo->slideType) {
          *slide = c;
          break;
        }
      break;
    }
  }
  Pal_Mem_free(text);
  return 0;
}

int masterSlideFromDrawing(Edr *doc, Edr_Obj drawing, Edr_Obj *slide, int internal) {
  *slide = nullptr;
  if (drawing == nullptr || Edr_getObjectType(drawing) != Edr_ObjectType_Group) return 0;
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(Edr_getGroupData(drawing), one);
  for (int i = 0; names != nullptr && names[i] != 0; i++) {
    int err = masterSlideFromName(doc, names[i], slide, internal);
    if (err != 0 || *slide != nullptr) return err;
  }
  return 0;
}

struct PlaceholderSearch {
  const uint16_t *id;
  const char *type;     // wanted type as text, or null when the type is 16-bit
  const uint16_t *type16;
  Edr_Obj found;
  int byId;
};

int typeMatches(const uint16_t *have, const PlaceholderSearch *s) {
  if (have == nullptr) return 0;
  if (s->type16 != nullptr) {
    if (sameText16(have, s->type16)) return 1;
    if (sameText(s->type16, "subTitle")) return sameText(have, "body");
    if (sameText(s->type16, "ctrTitle")) return sameText(have, "title");
    return 0;
  }
  return sameText(have, s->type);
}

int placeholderVisit(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data) {
  (void)doc;
  (void)skip;
  PlaceholderSearch *s = (PlaceholderSearch *)data;
  if (s->byId ? sameText16(attribute(obj, placeholderIdName), s->id)
              : typeMatches(attribute(obj, placeholderTypeName), s)) {
    s->found = obj;
    *stop = 1;
  }
  return 0;
}

int bareParentPlaceholder(Edr *doc, Edr_Obj placeholder, Edr_Obj *parent, int internal) {
  *parent = nullptr;
  const uint16_t *id = Edr_Drawing_getPlaceholderId(placeholder);
  const uint16_t *type = Edr_Drawing_getPlaceholderType(placeholder);
  if ((id == nullptr && type == nullptr) || doc->drawingInfo == nullptr) return 0;
  Edr_Obj drawing = Edr_Drawing_groupGetDrawing(doc, placeholder);
  // A layout leads to its master; the chain is bounded against loops.
  for (int step = 0; step < 16 && drawing != nullptr; step++) {
    Edr_Obj master = nullptr;
    int err = masterSlideFromDrawing(doc, drawing, &master, internal);
    if (err != 0 || master == nullptr) return err;
    int slideMaster = containsText(Edr_Drawing_getPartName(master), "slideMaster");
    PlaceholderSearch s = {id, "body", type, nullptr, 0};
    if (!slideMaster && id != nullptr) {
      s.byId = 1;
      if ((err = Edr_traverse(doc, placeholderVisit, nullptr, &s, 1, master)) != 0) return err;
      if (s.found != nullptr) {
        *parent = s.found;
        return 0;
      }
      s.byId = 0;
    }
    if ((err = Edr_traverse(doc, placeholderVisit, nullptr, &s, 1, master)) != 0) return err;
    if (s.found != nullptr) {
      *parent = s.found;
      return 0;
    }
    if (slideMaster) return 0;
    drawing = nullptr;
    for (Edr_Obj c = Edr_getFirstObjectInGroup(master); c != nullptr; c = Edr_getNextObjectInGroup(c))
      if (groupType(c) == doc->drawingInfo->drawingType) {
        drawing = c;
        break;
      }
  }
  return 0;
}

} // namespace

int Edr_Drawing_masterSlideFromName(Edr *doc, int32_t name, Edr_Obj *slide) {
  if (slide == nullptr) return Error_MissingArgument;
  return masterSlideFromName(doc, name, slide, 0);
}

int Edr_Drawing_masterSlideFromDrawing(Edr *doc, Edr_Obj drawing, Edr_Obj *slide) {
  if (slide == nullptr) return Error_MissingArgument;
  return masterSlideFromDrawing(doc, drawing, slide, 0);
}

int Edr_Drawing_Internal_parentPlaceholder(Edr *doc, Edr_Obj placeholder, Edr_Obj *parent) {
  if (parent == nullptr) return Error_MissingArgument;
  return bareParentPlaceholder(doc, placeholder, parent, 1);
}

int Edr_Drawing_parentPlaceholder(Edr *doc, Edr_Obj placeholder, Edr_Obj *parent) {
  if (parent == nullptr) return Error_MissingArgument;
  *parent = nullptr;
  Edr_readLockDocument(doc);
  Edr_Obj found = nullptr;
  int err = bareParentPlaceholder(doc, placeholder, &found, 1);
  if (err == 0 && found != nullptr && Edr_Object_claimReference(doc, found) == 0) *parent = found;
  Edr_readUnlockDocument(doc);
  return err;
}

/* ---- persistence ---- */

int Edr_Drawing_updateDrawingGroup(Edr *doc, unsigned char **buffer, uint32_t *length) {
  if (doc == nullptr || buffer == nullptr || length == nullptr || *buffer == nullptr || doc->drawingInfo == nullptr ||
      *length < 16)
    return Error_BadArgument;
  const Edr_DrawingInfo *info = doc->drawingInfo;
  uint32_t had = rd32(*buffer + 4);
  uint64_t added = info->clusterCount > had ? (uint64_t)(info->clusterCount - had) * 8 : 0;
  // Never write clusters past the end of the body.
  if ((uint64_t)*length + added > 0x7FFFFFFF || 16 + 8 * ((uint64_t)info->clusterCount - 1) > *length + added)
    return Error_BadArgument;
  if (added != 0) {
    unsigned char *b = (unsigned char *)Pal_Mem_realloc(*buffer, *length + (size_t)added);
    if (b == nullptr) return Error_OutOfMemory;
    memmove(b + 16 + added, b + 16, *length - 16);
    *buffer = b;
  }
  unsigned char *b = *buffer;
  wr32(b, info->maxShapeId);
  wr32(b + 4, info->clusterCount);
  wr32(b + 8, info->savedShapeCount);
  wr32(b + 12, info->drawingCount);
  for (uint32_t i = 1; i < info->clusterCount; i++) {
    wr32(b + 16 + 8 * (i - 1), info->clusters[i].drawing);
    wr32(b + 20 + 8 * (i - 1), info->clusters[i].used);
  }
  *length += (uint32_t)added;
  return 0;
}

void Edr_Drawing_geoTransform(Wasp_Transform *transform, const int32_t box[4]) {
  int64_t w = (int64_t)box[2] - box[0], h = (int64_t)box[3] - box[1];
  if (w == 0) w = 1;
  if (h == 0) h = 1;
  int64_t a = ((int64_t)1 << 32) / w, d = ((int64_t)1 << 32) / h;
  transform->a = (int32_t)a;
  transform->b = transform->c = 0;
  transform->d = (int32_t)d;
  transform->tx = (int32_t)(-(int64_t)box[0] * a / 65536);
  transform->ty = (int32_t)(-(int64_t)box[1] * d / 65536);
}

/* ---- inserted shapes ---- */

namespace {

// A group of type typeName appended to parent, its inline rule given the
// properties (may be none). Released unless out is given.
int insertTextGroup(Edr *doc, Edr_Obj parent, const char *typeName, const Edr_Style_Property *props, int n,
                    Edr_Obj *out) {
  int32_t type = 0;
  int err = Edr_Dict_addCharString(doc, typeName, &type);
  Edr_Obj g = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, type, &g);
  if (err == 0 && n > 0) err = extendGroupRule(doc, g, 0, props, n);
  if (out != nullptr && err == 0)
    *out = g;
  else if (g != nullptr)
    Edr_Obj_releaseHandle(doc, g);
  return err;
}

int insertRun(Edr *doc, Edr_Obj parent, const uint16_t *text, int count) {
  Edr_Obj run = nullptr;
  int err = Edr_Primitive_group(doc, parent, Edr_InsertPosition_LastChild, 0, &run);
  if (err == 0) err = Edr_Primitive_text(doc, run, Edr_InsertPosition_LastChild, nullptr, text, count);
  if (run != nullptr) Edr_Obj_releaseHandle(doc, run);
  return err;
}

int buildShape(Edr *doc, Edr_Obj parent, const char *name, const char *decoration, int32_t x, int32_t y,
               Edr_Obj *shape) {
  int err = Edr_Primitive_drawing(doc, parent, Edr_InsertPosition_LastChild, shape, name, decoration, x, y);
  if (err != 0 || strcmp(name, "Line") == 0) return err;
  const int pml = doc->docType == 311;
  const int textBox = strcmp(name, "TextBox") == 0;
  Edr_Style_Property centred;
  Edr_Style_clearProperty(&centred);
  Edr_Style_setPropertyNumber(&centred, Edr_StyleP_Drawing_anchorText, 1);
  Edr_Obj body = nullptr, level = nullptr;
  err = insertTextGroup(doc, *shape, "TxOther", &centred, !textBox && pml ? 1 : 0, &body);
  if (err == 0 && !textBox && !pml) err = extendGroupRule(doc, *shape, 0, &centred, 1);
  Edr_Style_Property levelProps[2];
  Edr_Style_clearProperty(&levelProps[0]);
  Edr_Style_clearProperty(&levelProps[1]);
  Edr_Style_setPropertyType(&levelProps[0], Edr_StyleP_Display, Edr_StyleV_Block);
  Edr_Style_setPropertyType(&levelProps[1], Edr_StyleP_TextAlign, Edr_StyleV_Center);
  if (err == 0) err = insertTextGroup(doc, body, "TxLevel-1", levelProps, textBox ? 1 : 2, &level);
  static const uint16_t text[4] = {'T', 'e', 'x', 't'}, paragraph[1] = {0x2029};
  if (err == 0 && textBox) err = insertRun(doc, level, text, 4);
  if (err == 0) err = insertRun(doc, level, paragraph, 1);
  if (body != nullptr) Edr_Obj_releaseHandle(doc, body);
  if (level != nullptr) Edr_Obj_releaseHandle(doc, level);
  return err;
}

} // namespace

int Edr_Drawing_insertDrawing(Edr *doc, Edr_Obj section, const char *shapeName, const char *decoration, int32_t x,
                              int32_t y) {
  if (doc == nullptr || section == nullptr || shapeName == nullptr) return Error_BadArgument;
  int err = Edr_Hooks_changeSetStartTransaction(doc);
  if (err != 0) return err;
  Edr_Obj drawing = Edr_getFirstObjectInGroup(section);
  if (drawing == nullptr || Edr_getObjectType(drawing) != Edr_ObjectType_Group ||
      Edr_getManagerType(drawing) != Edr_Manager_Drawing) {
    Edr_Hooks_changeSetCancelTransaction(doc);
    return Error_NotFound;
  }
  Edr_Obj parent = Edr_getFirstObjectInGroup(drawing);
  int background = 0;
  if (parent != nullptr && Edr_Obj_isBackground(doc, parent, &background) == 0 && background)
    parent = Edr_getNextObjectInGroup(parent);
  if (parent == nullptr) parent = drawing;
  // The shape is made beside objects a reader made and let go: the parent
  // is held while it is used.
  Edr_readLockDocument(doc);
  err = Edr_Object_claimReference(doc, parent);
  Edr_readUnlockDocument(doc);
  if (err != 0) {
    Edr_Hooks_changeSetCancelTransaction(doc);
    return err;
  }
  const char *name = shapeName;
  if (doc->docType == 311) {
    if (strcmp(name, "Star") == 0) name = "Star5";
    else if (strcmp(name, "TextBox") == 0) name = "Rect";
    else if (strcmp(name, "Arrow") == 0) name = "RightArrow";
  }
  Edr_Obj shape = nullptr;
  err = buildShape(doc, parent, name, decoration, x, y, &shape);
  Edr_Obj_releaseHandle(doc, parent);
  if (err == 0) err = Edr_Hooks_selClear(doc);
  if (err == 0) {
    // Documents without editing hooks take no selection.
    int e = Edr_Hooks_selSelect(doc, shape, 0, 0, nullptr, 1, Edr_Sel_Mode_Caret);
    if (e != Error_Edit_NoCallbacks) err = e;
  }
  if (err == 0) {
    // The flag is set before its notice goes out: a notice that cannot be
    // sent does not undo the insertion.
    if (Edr_setEditedFlag(doc, 1) == Error_OutOfMemory) Error_setIgnoreErrOom();
  }
  if (err != 0) {
    // Cancelling keeps what was made: it goes here, so a failed insertion
    // leaves the document unchanged.
    if (shape != nullptr && Edr_Obj_destroy(doc, shape) != 0) Error_setIgnoreErrOom();
    if (shape != nullptr) Edr_Obj_releaseHandle(doc, shape);
    Edr_Hooks_changeSetCancelTransaction(doc);
    return err;
  }
  Edr_Obj_releaseHandle(doc, shape);
  Edr_Hooks_changeSetStopTransaction(doc);
  return 0;
}
