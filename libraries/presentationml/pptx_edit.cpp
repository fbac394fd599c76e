// Slide, shape and paragraph private data, the editing hooks of both
// presentation readers and the lookups they share.
#include "libraries/presentationml/pptx_edit.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/edr.h"
#include "libraries/edr/tree/edr_clone.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/tree/edr_groupattrs.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_privdata.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/pptx_save.h"
#include "libraries/strings/text/ustring.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/styles/edr_style_rule.h"

namespace {

const int DeadObject = 0x601;
// Dictionary ids of "TxLevel-1" to "TxLevel-9" seeded by the direct reader.
const int32_t DirectLevelFirst = 9, DirectLevelLast = 17;

char *dup8(const char *s) {
  if (s == nullptr) return nullptr;
  size_t n = strlen(s) + 1;
  char *d = (char *)Pal_Mem_malloc(n);
  if (d != nullptr) memcpy(d, s, n);
  return d;
}

// A copy of text into at most size bytes (cut when longer).
char *dumpText(size_t size, const char *format, ...) __attribute__((format(printf, 2, 3)));
char *dumpText(size_t size, const char *format, ...) {
  char *out = (char *)Pal_Mem_malloc(size);
  if (out == nullptr) return nullptr;
  va_list args;
  va_start(args, format);
  vsnprintf(out, size, format, args);
  va_end(args);
  return out;
}

/* ---- private data records ---- */

void destroySldPrivData(void *data, Edr_Obj, uint32_t) {
  PpmlSldData *d = (PpmlSldData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->sldId);
  Pal_Mem_free(d->sldRId);
  Pal_Mem_free(d->oldRId);
  Pal_Mem_free(d);
}

int PpmlSldDataCopier(void *data, void **newData, Edr *, Edr_Obj) {
  *newData = nullptr;
  const PpmlSldData *d = (const PpmlSldData *)data;
  PpmlSldData *c = (PpmlSldData *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  c->sldPartNum = d->sldPartNum;
  if (d->sldRId != nullptr && (c->sldRId = dup8(d->sldRId)) == nullptr) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  *newData = c;
  return 0;
}

char *PpmlSldDataDumper(void *data) {
  const PpmlSldData *d = (const PpmlSldData *)data;
  return dumpText(64, "sldId = %s, sldRId = %s, sldPartNum = %d", d->sldId ? d->sldId : "(null)",
                  d->sldRId ? d->sldRId : "(null)", (int)d->sldPartNum);
}

void destroySpPrivData(void *data, Edr_Obj, uint32_t) {
  PpmlSpData *d = (PpmlSpData *)data;
  if (d == nullptr) return;
  Pal_Mem_free(d->spId);
  Pal_Mem_free(d);
}

int PpmlSpDataCopier(void *data, void **newData, Edr *, Edr_Obj) {
  *newData = nullptr;
  const PpmlSpData *d = (const PpmlSpData *)data;
  PpmlSpData *c = (PpmlSpData *)Pal_Mem_calloc(1, sizeof *c);
  if (c == nullptr) return Error_OutOfMemory;
  if (d->spId != nullptr && (c->spId = dup8(d->spId)) == nullptr) {
    Pal_Mem_free(c);
    return Error_OutOfMemory;
  }
  *newData = c;
  return 0;
}

char *PpmlSpDataDumper(void *data) {
  const PpmlSpData *d = (const PpmlSpData *)data;
  return dumpText(20, "spId = %s", d->spId ? d->spId : "(null)");
}

void destroyParaPrivData(void *data, Edr_Obj, uint32_t) { Pal_Mem_free(data); }

int PpmlParaDataCopier(void *data, void **newData, Edr *, Edr_Obj) {
  const PpmlParaData *d = (const PpmlParaData *)data;
  PpmlParaData *c = (PpmlParaData *)Pal_Mem_calloc(1, sizeof *c);
  *newData = c;
  if (c == nullptr) return Error_OutOfMemory;
  c->paraId = d->paraId;
  c->refParaId = d->refParaId;
  return 0;
}

char *PpmlParaDataDumper(void *data) {
  const PpmlParaData *d = (const PpmlParaData *)data;
  return dumpText(64, "paraId = %d, refParaId = %d", (int)d->paraId, (int)d->refParaId);
}

/* ---- group types ---- */

// The group type text of obj (a new string), or null for no group or no
// type; the dictionary's error otherwise.
int groupTypeText(Edr *doc, Edr_Obj obj, char **text) {
  *text = nullptr;
  if (!Edr_Obj_isGroup(doc, obj)) return 0;
  int32_t type = 0;
  int err = Edr_Obj_getGroupType(doc, obj, &type);
  if (err != 0 || type == 0) return err;
  return Edr_Dict_getCharString(doc, type, text);
}

// The edits a shape type allows: bit 0 text, bit 1 indent.
int availableEdits(const char *shapeType) {
  if (shapeType == nullptr) return 0;
  if (strcmp(shapeType, "body") == 0) return 3;
  if (strcmp(shapeType, "title") == 0) return 1;
  return 0;
}

// The edits the shape holding paragraph allows (0 for a shape without id).
int isEditFeatureAvailable(Edr *doc, Edr_Obj paragraph, int bit) {
  Edr_Obj shape = nullptr;
  if (Edr_Obj_getParent(doc, paragraph, &shape) != 0 || shape == nullptr) return 0;
  int32_t id = 0;
  char *type = nullptr;
  int answer = 0;
  if (Edr_Obj_getGroupId(doc, shape, &id) == 0 && id != 0 && groupTypeText(doc, shape, &type) == 0)
    answer = (availableEdits(type) >> bit) & 1;
  Pal_Mem_free(type);
  Edr_Obj_releaseHandle(doc, shape);
  return answer;
}

// The ids of "TxLevel-1" to "TxLevel-9" in the dictionary (0 when absent).
void levelIds(Edr *doc, int32_t ids[9]) {
  for (int i = 0; i < 9; i++) {
    char name[24];
    snprintf(name, sizeof name, "TxLevel-%d", i + 1);
    ids[i] = 0;
    if (Edr_Dict_findCharString(doc, name, &ids[i]) != 0) ids[i] = 0;
  }
}

int levelIndex(const int32_t ids[9], int32_t type) {
  for (int i = 0; i < 9 && type != 0; i++)
    if (ids[i] == type) return i;
  return -1;
}

// The paragraph at or above obj whose shape allows text edits: *paragraph
// (claimed) when asked for; 33030 when asked for and none qualifies.
int findTextLevel(Edr *doc, Edr_Obj obj, Edr_Obj *paragraph, int *found) {
  if (paragraph != nullptr) *paragraph = nullptr;
  *found = 0;
  int32_t ids[9];
  levelIds(doc, ids);
  Edr_Obj cur = nullptr;
  int err = Edr_Obj_claimHandle(doc, obj, &cur);
  while (err == 0 && cur != nullptr) {
    Edr_Obj parent = nullptr;
    err = Edr_Obj_getParent(doc, cur, &parent);
    if (err != 0) break;
    int32_t type = 0;
    if (parent != nullptr && Edr_Obj_isGroup(doc, cur) && Edr_Obj_getGroupType(doc, cur, &type) == 0 &&
        levelIndex(ids, type) >= 0) {
      int32_t shapeId = 0;
      char *shapeType = nullptr;
      if (Edr_Obj_getGroupId(doc, parent, &shapeId) == 0 && shapeId != 0) {
        if (groupTypeText(doc, parent, &shapeType) != 0) err = Ppml_Err_Misplaced;
        else if (availableEdits(shapeType) & 1) *found = 1;
      }
      Pal_Mem_free(shapeType);
    }
    if (*found || err != 0) {
      Edr_Obj_releaseHandle(doc, parent);
      break;
    }
    Edr_Obj_releaseHandle(doc, cur);
    cur = parent;
  }
  if (err == 0 && *found && paragraph != nullptr) {
    *paragraph = cur;
    cur = nullptr;
  }
  Edr_Obj_releaseHandle(doc, cur);
  if (err == 0 && !*found && paragraph != nullptr) err = Ppml_Err_NotAvailable;
  return err;
}

int emptyKept(Edr *doc, Edr_Obj obj, const char *name) {
  uint16_t key[16], empty[1] = {0};
  size_t i = 0;
  for (; name[i] != 0 && i < 15; i++) key[i] = (uint8_t)name[i];
  key[i] = 0;
  return Edr_Obj_setW3CPropertyString(doc, obj, key, empty);
}

// Destroys obj, then each parent left empty, up to (not including) stop.
int destroyUpTo(Edr *doc, Edr_Obj obj, Edr_Obj stop) {
  Edr_Obj cur = nullptr;
  int err = Edr_Obj_claimHandle(doc, obj, &cur);
  while (err == 0 && cur != nullptr && cur != stop) {
    Edr_Obj parent = nullptr;
    err = Edr_Obj_getParent(doc, cur, &parent);
    if (err == 0) err = Edr_Obj_destroy(doc, cur); // consumes the handle
    else Edr_Obj_releaseHandle(doc, cur);
    cur = nullptr;
    if (err != 0 || parent == nullptr || parent == stop) {
      Edr_Obj_releaseHandle(doc, parent);
      break;
    }
    Edr_Obj child = nullptr;
    err = Edr_Obj_getFirstChild(doc, parent, &child);
    if (child != nullptr) {
      Edr_Obj_releaseHandle(doc, child);
      Edr_Obj_releaseHandle(doc, parent);
      break;
    }
    cur = parent;
  }
  Edr_Obj_releaseHandle(doc, cur);
  return err;
}

/* ---- the direct reader's hooks ---- */

struct LevelWalk {
  Edr_Obj below; // the object passed last, under the level group
};

int nearestLevel(Edr *doc, Edr_Obj obj, int *found, void *data) {
  int32_t type = 0;
  if (Edr_Obj_isGroup(doc, obj) && Edr_Obj_getGroupType(doc, obj, &type) == 0 && type >= DirectLevelFirst &&
      type <= DirectLevelLast) {
    *found = 1;
  } else if (data != nullptr) {
    ((LevelWalk *)data)->below = obj;
  }
  return 0;
}

int directLevel(Edr *doc, Edr_Obj obj, Edr_Obj *level, LevelWalk *walk) {
  *level = nullptr;
  int err = Edr_iterateAncestors(doc, obj, walk, nearestLevel, level);
  if (err == 0 && *level == nullptr) err = Ppml_Err_NotAvailable;
  return err;
}

int deleteObject(Edr *doc, Edr_Obj obj) {
  LevelWalk walk = {nullptr};
  Edr_Obj level = nullptr;
  int err = directLevel(doc, obj, &level, &walk);
  if (err == 0 && level != obj && walk.below != nullptr) {
    Edr_Obj top = nullptr;
    err = Edr_Obj_claimHandle(doc, walk.below, &top);
    if (err == 0) err = Edr_Obj_destroy(doc, top);
  }
  Edr_Obj_releaseHandle(doc, level);
  return err;
}

int getIndent(Edr *doc, Edr_Obj obj, void *level, void *maxLevel) {
  if (doc == nullptr || obj == nullptr || level == nullptr || maxLevel == nullptr) return Error_BadArgument;
  Edr_Obj group = nullptr;
  int err = directLevel(doc, obj, &group, nullptr);
  int32_t type = 0;
  if (err == 0) err = Edr_Obj_getGroupType(doc, group, &type);
  if (err == 0) {
    *(int *)level = type - DirectLevelFirst;
    *(int *)maxLevel = 8;
  }
  Edr_Obj_releaseHandle(doc, group);
  return err;
}

int setIndent(Edr *doc, Edr_Obj obj, int level) {
  if (doc == nullptr || obj == nullptr || level < 0) return Error_BadArgument;
  if (level > 8) level = 8;
  Edr_Obj group = nullptr;
  int err = directLevel(doc, obj, &group, nullptr);
  if (err == 0) err = Edr_Obj_setGroupType(doc, group, DirectLevelFirst + level);
  Edr_Obj_releaseHandle(doc, group);
  return err;
}

struct ShapeWalk {
  Edr_EditObjData *info;
  int editable;
};

int shapeStep(Edr *doc, Edr_Obj obj, int *found, void *data) {
  ShapeWalk *w = (ShapeWalk *)data;
  int kind = 0;
  int err = Edr_Object_isShape(doc, obj, &kind);
  if (err != 0) return err;
  // The slide shape (anchored on the slide) is the one a tap selects, in
  // the third handle; a shape inside a group shape met on the way up is
  // kept in the second.
  if (kind == 2) {
    w->editable = 1;
    *found = 1;
  }
  Edr_Object_noteShapeForEdit(doc, w->info, obj, kind);
  return 0;
}

int isObjEditable(Edr *doc, Edr_Obj obj, int *editable, void *info) {
  if (doc == nullptr || obj == nullptr || editable == nullptr) return Error_BadArgument;
  if (Edr_Obj_isText(doc, obj)) {
    *editable = 1;
    return 0;
  }
  if (!Edr_Obj_isGroup(doc, obj)) return 0;
  ShapeWalk w = {(Edr_EditObjData *)info, 0};
  int err = Edr_iterateAncestors(doc, obj, &w, shapeStep, nullptr);
  if (err == 0) *editable = w.editable;
  return err;
}

int addSection(Edr *doc, int position) {
  Edr_Obj root = Edr_getRootGroup(doc);
  if (root == nullptr) return DeadObject;
  uint32_t largest = 0;
  int any = 0;
  for (Edr_Obj s = Edr_getFirstObjectInGroup(root); s != nullptr; s = Edr_getNextObjectInGroup(s)) {
    int32_t id = 0;
    char *text = nullptr;
    if (Edr_Obj_getGroupId(doc, s, &id) == 0 && id != 0 && Edr_Dict_getCharString(doc, id, &text) == 0 &&
        text != nullptr) {
      uint32_t n = (uint32_t)strtoul(text, nullptr, 10);
      if (!any || n > largest) largest = n;
      any = 1;
    }
    Pal_Mem_free(text);
  }
  Edr_Obj pattern = Edr_getSectionGroup(doc, position == 0 ? 0 : position - 1);
  Edr_Obj before = Edr_getSectionGroup(doc, position == 0 ? 1 : position);
  Edr_Obj patternContent = nullptr, content = nullptr, section = nullptr;
  int err = pattern == nullptr ? DeadObject : Edr_Obj_getFirstChild(doc, pattern, &patternContent);
  if (err == 0 && patternContent == nullptr) err = DeadObject;
  char idText[16];
  snprintf(idText, sizeof idText, "%d", (int)(any ? largest + 1 : 1));
  int32_t idName = 0, type = 0;
  int32_t *styles = nullptr;
  if (err == 0) err = Edr_Dict_addCharString(doc, idText, &idName);
  if (err == 0) err = Edr_Obj_getGroupType(doc, pattern, &type);
  if (err == 0) err = Edr_Obj_getGroupStyles(doc, pattern, &styles);
  if (err == 0)
    err = before != nullptr ? Edr_Primitive_group(doc, before, Edr_InsertPosition_Before, type, &section)
                            : Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, type, &section);
  if (err == 0 && styles != nullptr) {
    int n = 0;
    while (styles[n] != 0) n++;
    err = Edr_Obj_setGroupStyles(doc, section, styles, n);
  }
  if (err == 0) err = Edr_Obj_setGroupId(doc, section, idName);
  if (err == 0) err = Edr_Obj_cloneCreate(doc, patternContent, 0, doc, &content);
  if (err == 0) err = Edr_insertObject(doc, section, Edr_InsertPosition_FirstChild, content, nullptr);
  if (err != 0 && section != nullptr && Edr_Obj_destroy(doc, section) == 0) section = nullptr;
  Pal_Mem_free(styles);
  Edr_Obj_releaseHandle(doc, content);
  Edr_Obj_releaseHandle(doc, section);
  Edr_Obj_releaseHandle(doc, patternContent);
  Edr_Obj_releaseHandle(doc, pattern);
  Edr_Obj_releaseHandle(doc, before);
  return err;
}

// The save and the hooks. The hooks are in place even where the engine
// runs without an event system to announce the document editable (16).
int installHooks(Edr *doc, const Edr_DocumentEditCallbacks *hooks) {
  int err = Edr_setSaveAsCallback(doc, Ppml_Save_callback);
  if (err == 0) err = Edr_setDocumentEditCallback(doc, hooks);
  return err == Error_MissingArgument ? 0 : err;
}

} // namespace

/* ---- attachment ---- */

int Ppml_Edit_attachSldPrivData(Edr *doc, Edr_Obj slide, const char *sldId, const char *sldRId,
                                const char *slidePartName) {
  int32_t n = Ppml_Edit_partnameNum(slidePartName);
  if (n == 0) return 0;
  PpmlSldData *d = (PpmlSldData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->sldPartNum = n;
  if ((sldId != nullptr && (d->sldId = dup8(sldId)) == nullptr) ||
      (sldRId != nullptr && (d->sldRId = dup8(sldRId)) == nullptr)) {
    destroySldPrivData(d, nullptr, 0);
    return Error_OutOfMemory;
  }
  int err = Edr_Obj_setPrivData(doc, slide, d, PpmlSldDataCopier, PpmlSldDataDumper, destroySldPrivData);
  if (err != 0) destroySldPrivData(d, nullptr, 0);
  return err;
}

int Ppml_Edit_attachSpPrivData(Edr *doc, Edr_Obj shape, const char *spId) {
  if (spId == nullptr) return 0;
  Edr_Obj section = nullptr;
  int err = Edr_Obj_getParent(doc, shape, &section);
  if (err == 0 && (section == nullptr || !Ppml_Edit_getAncestor(doc, &section, "section"))) err = Ppml_Err_Misplaced;
  void *sld = nullptr;
  if (err == 0 && (Edr_Obj_getPrivData(doc, section, &sld) != 0 || sld == nullptr)) err = Ppml_Err_Misplaced;
  Edr_Obj_releaseHandle(doc, section);
  if (err != 0) return err;
  PpmlSpData *d = (PpmlSpData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr || (d->spId = dup8(spId)) == nullptr) {
    Pal_Mem_free(d);
    return Error_OutOfMemory;
  }
  d->sld = (PpmlSldData *)sld;
  err = Edr_Obj_setPrivData(doc, shape, d, PpmlSpDataCopier, PpmlSpDataDumper, destroySpPrivData);
  if (err != 0) destroySpPrivData(d, nullptr, 0);
  return err;
}

PpmlSpData *Ppml_Edit_spPrivData(Edr *doc, Edr_Obj shape) {
  void *data = nullptr;
  Edr_PrivData_DumpFn dump = nullptr;
  if (shape == nullptr || Edr_Internal_Obj_getPrivData(doc, shape, &data) != 0 || data == nullptr) return nullptr;
  Edr_Internal_Obj_getPrivDataCallbacks(doc, shape, nullptr, &dump, nullptr);
  return dump == PpmlSpDataDumper ? (PpmlSpData *)data : nullptr;
}

int Ppml_Edit_attachParaPrivData(Edr *doc, Edr_Obj paragraph) {
  Edr_Obj parent = nullptr, previous = nullptr;
  void *sp = nullptr, *prev = nullptr;
  int err = Edr_Obj_getParent(doc, paragraph, &parent);
  if (err == 0 && parent != nullptr) err = Edr_Obj_getPrivData(doc, parent, &sp);
  if (err == 0 && sp != nullptr) err = Edr_Obj_getPreviousSibling(doc, paragraph, &previous);
  if (err == 0 && previous != nullptr) err = Edr_Obj_getPrivData(doc, previous, &prev);
  Edr_Obj_releaseHandle(doc, previous);
  Edr_Obj_releaseHandle(doc, parent);
  if (err != 0 || sp == nullptr) return err;
  PpmlParaData *d = (PpmlParaData *)Pal_Mem_calloc(1, sizeof *d);
  if (d == nullptr) return Error_OutOfMemory;
  d->paraId = prev != nullptr ? ((PpmlParaData *)prev)->paraId + 1 : 1;
  d->sp = (PpmlSpData *)sp;
  err = Edr_Obj_setPrivData(doc, paragraph, d, PpmlParaDataCopier, PpmlParaDataDumper, destroyParaPrivData);
  if (err != 0) destroyParaPrivData(d, nullptr, 0);
  return err;
}

/* ---- the DOM reader's hooks ---- */

int Ppml_Edit_setStyle(Edr *doc, void *object, void *rulePointer, void *) {
  Edr_StyleRule **rule = (Edr_StyleRule **)rulePointer;
  if (doc == nullptr || object == nullptr || rule == nullptr) {
    if (rule != nullptr) {
      Edr_StyleRule_destroy(*rule);
      *rule = nullptr;
    }
    return Error_BadArgument;
  }
  Edr_Obj obj = (Edr_Obj)object;
  Edr_StyleRule *r = *rule;
  *rule = nullptr;
  int err = Edr_Obj_setGroupInlineStyleRule(doc, obj, r); // taken also on failure
  int32_t type = 0;
  if (err == 0) err = Edr_Obj_getGroupType(doc, obj, &type);
  if (err == 0) err = emptyKept(doc, obj, type != 0 ? "pPr" : "rPr");
  return err;
}

int Ppml_Edit_deleteObject(Edr *doc, Edr_Obj object) {
  if (doc == nullptr || object == nullptr) return Error_BadArgument;
  Edr_Obj paragraph = nullptr, shape = nullptr;
  int found = 0;
  int err = findTextLevel(doc, object, &paragraph, &found);
  if (err == 0) err = Edr_Obj_getParent(doc, paragraph, &shape);
  if (err == 0) err = destroyUpTo(doc, object, shape);
  Edr_Obj_releaseHandle(doc, shape);
  Edr_Obj_releaseHandle(doc, paragraph);
  return err;
}

int Ppml_Edit_moveSection(Edr *doc, int from, int to) { return Edr_moveSection(doc, from, to); }
int Ppml_Edit_deleteSection(Edr *doc, int index) { return Edr_deleteSection(doc, index); }

int Ppml_Edit_duplicateSection(Edr *doc, int index, int newIndex) {
  Edr_Obj section = Edr_getSectionGroup(doc, index);
  if (section == nullptr) return DeadObject;
  Edr_Obj copy = nullptr, ref = nullptr, from = nullptr, to = nullptr;
  int err = Edr_Obj_cloneCreate(doc, section, 1, doc, &copy);
  if (err == 0) {
    ref = Edr_getSectionGroup(doc, newIndex);
    if (ref != nullptr) {
      err = Edr_insertObject(doc, ref, Edr_InsertPosition_Before, copy, nullptr);
    } else if ((ref = newIndex > 0 ? Edr_getSectionGroup(doc, newIndex - 1) : nullptr) != nullptr) {
      err = Edr_insertObject(doc, ref, Edr_InsertPosition_After, copy, nullptr);
    } else {
      err = DeadObject;
    }
  }
  if (err == 0) err = Edr_Obj_getFirstChild(doc, section, &from);
  if (err == 0) err = Edr_Obj_getFirstChild(doc, copy, &to);
  // Slides of the DOM reader hold their shapes directly, without a drawing.
  if (err == 0 && from != nullptr && to != nullptr && Ppml_Edit_isGroupType(doc, from, "Drawing"))
    err = Edr_Drawing_duplicateDrawingInfo(doc, from, to);
  Edr_Obj_releaseHandle(doc, from);
  Edr_Obj_releaseHandle(doc, to);
  Edr_Obj_releaseHandle(doc, ref);
  Edr_Obj_releaseHandle(doc, copy);
  Edr_Obj_releaseHandle(doc, section);
  return err;
}

int Ppml_Edit_isObjEditable(Edr *doc, Edr_Obj object, int *editable, void *) {
  if (doc == nullptr || object == nullptr || editable == nullptr) return Error_BadArgument;
  int found = 0;
  int err = findTextLevel(doc, object, nullptr, &found);
  *editable = err == 0 && found;
  return err;
}

int Ppml_Edit_getIndent(Edr *doc, Edr_Obj object, void *level, void *maxLevel) {
  if (doc == nullptr || object == nullptr || level == nullptr || maxLevel == nullptr) return Error_BadArgument;
  Edr_Obj paragraph = nullptr;
  int found = 0;
  int err = findTextLevel(doc, object, &paragraph, &found);
  if (err == 0 && !isEditFeatureAvailable(doc, paragraph, 1)) err = Ppml_Err_NotAvailable;
  int32_t type = 0, ids[9];
  if (err == 0) err = Edr_Obj_getGroupType(doc, paragraph, &type);
  if (err == 0) {
    levelIds(doc, ids);
    int i = levelIndex(ids, type);
    if (i < 0) {
      err = Ppml_Err_Misplaced;
    } else {
      *(int *)level = i;
      *(int *)maxLevel = 8;
    }
  }
  Edr_Obj_releaseHandle(doc, paragraph);
  return err;
}

int Ppml_Edit_setIndent(Edr *doc, Edr_Obj object, int level) {
  if (doc == nullptr || object == nullptr || level < 0 || level > 8) return Error_BadArgument;
  Edr_Obj paragraph = nullptr;
  int found = 0;
  int err = findTextLevel(doc, object, &paragraph, &found);
  if (err == 0 && !isEditFeatureAvailable(doc, paragraph, 1)) err = Ppml_Err_NotAvailable;
  char *typeText = nullptr;
  if (err == 0) err = groupTypeText(doc, paragraph, &typeText);
  int32_t current = Ppml_Edit_partnameNum(typeText);
  Pal_Mem_free(typeText);
  char name[24];
  snprintf(name, sizeof name, "TxLevel-%d", level + 1);
  int32_t type = 0;
  if (err == 0) err = Edr_Dict_addCharString(doc, name, &type);
  if (err == 0) err = Edr_Obj_setGroupType(doc, paragraph, type);
  if (err == 0) err = emptyKept(doc, paragraph, "pPr");
  Edr_StyleRule *rule = nullptr;
  if (err == 0) err = Edr_Obj_getGroupInlineStyleRule(doc, paragraph, &rule);
  const Edr_Style_Property *margin = rule != nullptr ? Edr_StyleRule_getProperty(rule, Edr_StyleP_MarginLeft) : nullptr;
  if (err == 0 && margin != nullptr) {
    int32_t delta = level < current - 1 ? -0x7000 : 0x7000;
    const Edr_Style_Property *bullet = Edr_StyleRule_getProperty(rule, Edr_StyleP_ListStylePosition);
    int32_t bulletAt = bullet != nullptr ? Edr_Style_getPropertyLength(bullet) : 0;
    int32_t marginAt = Edr_Style_getPropertyLength(margin);
    Edr_Style_Property p;
    int added = 0, changed = 0;
    Edr_Style_setPropertyLength(&p, Edr_StyleP_ListStylePosition, bulletAt + delta);
    err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
    changed |= added;
    if (err == 0) {
      Edr_Style_setPropertyLength(&p, Edr_StyleP_MarginLeft, marginAt + delta);
      err = Edr_StyleRule_addPropertyUnique(rule, &p, &added);
      changed |= added;
    }
    if (err == 0 && changed) {
      err = Edr_Obj_setGroupInlineStyleRule(doc, paragraph, rule); // taken also on failure
      rule = nullptr;
      if (err == 0) err = emptyKept(doc, paragraph, "pPr");
    }
  }
  Edr_StyleRule_destroy(rule);
  Edr_Obj_releaseHandle(doc, paragraph);
  return err;
}

int Ppml_Edit_selectionDefaultUnit(int *unit) {
  if (unit != nullptr) *unit = 1;
  return 0;
}

// The hooks both readers share.
Edr_DocumentEditCallbacks sharedHooks() {
  Edr_DocumentEditCallbacks hooks = {};
  hooks.editable = 1;
  hooks.setStyle = Ppml_Edit_setStyle;
  hooks.moveSection = Ppml_Edit_moveSection;
  hooks.duplicateSection = Ppml_Edit_duplicateSection;
  hooks.deleteSection = Ppml_Edit_deleteSection;
  hooks.selectionDefaultUnit = Ppml_Edit_selectionDefaultUnit;
  return hooks;
}

int Ppml_Edit_installCallbacks(Edr *doc) {
  Edr_DocumentEditCallbacks hooks = sharedHooks();
  hooks.deleteObject = Ppml_Edit_deleteObject;
  hooks.getIndentLevel = Ppml_Edit_getIndent;
  hooks.setIndentLevel = Ppml_Edit_setIndent;
  hooks.isObjEditable = Ppml_Edit_isObjEditable;
  return installHooks(doc, &hooks);
}

int Pptx_Edit_installCallbacks(Edr *doc) {
  Edr_DocumentEditCallbacks hooks = sharedHooks();
  hooks.deleteObject = deleteObject;
  hooks.addSection = addSection;
  hooks.getIndentLevel = getIndent;
  hooks.setIndentLevel = setIndent;
  hooks.isObjEditable = isObjEditable;
  return installHooks(doc, &hooks);
}

/* ---- shared lookups ---- */

int Ppml_Edit_isGroupType(Edr *doc, Edr_Obj object, const char *name) {
  if (doc == nullptr || object == nullptr || name == nullptr) return 0;
  char *type = nullptr;
  int err = groupTypeText(doc, object, &type);
  if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
  int answer = err == 0 && type != nullptr && strncmp(type, name, strlen(name)) == 0;
  Pal_Mem_free(type);
  return answer;
}

int Ppml_Edit_getAncestor(Edr *doc, Edr_Obj *object, const char *name) {
  if (doc == nullptr || object == nullptr || *object == nullptr) return 0;
  Edr_Obj cur = nullptr;
  if (Edr_Obj_claimHandle(doc, *object, &cur) != 0) return 0;
  while (cur != nullptr) {
    if (Ppml_Edit_isGroupType(doc, cur, name)) {
      Edr_Obj_releaseHandle(doc, *object);
      *object = cur;
      return 1;
    }
    Edr_Obj parent = nullptr;
    int err = Edr_Obj_getParent(doc, cur, &parent);
    Edr_Obj_releaseHandle(doc, cur);
    cur = err == 0 ? parent : nullptr;
  }
  return 0;
}

int32_t Ppml_Edit_partnameNum(const char *name) {
  if (name == nullptr || name[0] == 0) return 0;
  const char *p = name + 1;
  while (*p != 0 && (*p < '0' || *p > '9')) p++;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; p++) {
    value = value * 10 + (*p - '0');
    if (value >= INT32_MAX) return 0;
  }
  return (int32_t)value;
}

int Ppml_getW3CProperty(Edr *doc, Edr_Obj object, const char *name, uint16_t **value) {
  if (value == nullptr) return Error_BadArgument;
  *value = nullptr;
  if (doc == nullptr || object == nullptr || name == nullptr) return Error_BadArgument;
  uint16_t key[32];
  size_t i = 0;
  for (; name[i] != 0 && i < 31; i++) key[i] = (uint8_t)name[i];
  key[i] = 0;
  int err = Edr_Obj_getW3CPropertyString(doc, object, key, value);
  if (err == Error_Edr_NoAttributes || err == Error_Edr_NoSuchAttribute) err = 0;
  if (err == 0 && *value != nullptr && (*value)[0] == 0) {
    Pal_Mem_free(*value);
    *value = nullptr;
  }
  return err;
}
