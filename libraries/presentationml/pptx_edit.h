// Editing a presentation: the private data the readers attach to slides,
// text shapes and paragraphs (so that a save finds the part and element an
// object came from), the editing hooks the readers install, and a few
// lookups shared by the reading, editing and saving code.
//
// A slide carries a PpmlSldData (its id in the slide list, its relationship
// Id in the presentation's relationships, the number of its slide part);
// a duplicated slide is told apart by its missing id. The records are
// copied with the objects they belong to.
#pragma once

#include <stdint.h>

#include "libraries/platform/error.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;

enum {
  // A part parser found a part that is not well-formed XML.
  Ppml_Err_NotWellFormed = Error_OpcUtil + 2,
  // The document or the package does not fit what the save expects.
  Ppml_Err_BadData = Error_OpcUtil + 4,
  // The object is not where the reader put it.
  Ppml_Err_Misplaced = Error_OpcUtil + 5,
  // The edit is not available for this object.
  Ppml_Err_NotAvailable = Error_OpcUtil + 6,
  // A part lacks an element the save relies on, or a tree change failed.
  Ppml_Err_MissingElement = Error_OpcUtil + 8
};

typedef struct PpmlSldData {
  char *sldId;        // null for a slide made by duplication
  char *sldRId;
  int32_t sldPartNum; // N of /ppt/slides/slideN.xml
  char *oldRId;       // the save's own
  int32_t srcPartNum; // the save's own
} PpmlSldData;

typedef struct PpmlSpData {
  char *spId;
  PpmlSldData *sld; // not owned
} PpmlSpData;

typedef struct PpmlParaData {
  int32_t paraId;
  PpmlSpData *sp; // not owned
  int32_t refParaId;
} PpmlParaData;

// Attaches a PpmlSldData (copies of the strings) numbered from the part
// name; nothing and 0 when the name holds no number. 1 out of memory.
int Ppml_Edit_attachSldPrivData(struct Edr *doc, struct Edr_Object *slide, const char *sldId, const char *sldRId,
                                const char *slidePartName);
// Attaches a PpmlSpData to a text shape below a "section" slide with
// slide data; null spId attaches nothing. 33029 when no such slide.
int Ppml_Edit_attachSpPrivData(struct Edr *doc, struct Edr_Object *shape, const char *spId);
// The shape data attached to shape, or null when it has none (or other
// private data).
PpmlSpData *Ppml_Edit_spPrivData(struct Edr *doc, struct Edr_Object *shape);
// Attaches a PpmlParaData numbered after its previous sibling when the
// paragraph's parent carries shape data; else nothing and 0.
int Ppml_Edit_attachParaPrivData(struct Edr *doc, struct Edr_Object *paragraph);

// The editing hooks of documents read by the DOM-based reader.
int Ppml_Edit_setStyle(struct Edr *doc, void *object, void *rule, void *unused);
int Ppml_Edit_deleteObject(struct Edr *doc, struct Edr_Object *object);
int Ppml_Edit_moveSection(struct Edr *doc, int from, int to);
int Ppml_Edit_duplicateSection(struct Edr *doc, int index, int newIndex);
int Ppml_Edit_deleteSection(struct Edr *doc, int index);
int Ppml_Edit_getIndent(struct Edr *doc, struct Edr_Object *object, void *level, void *maxLevel);
// Levels 0 to 8; above 8 gives 8.
int Ppml_Edit_setIndent(struct Edr *doc, struct Edr_Object *object, int level);
int Ppml_Edit_isObjEditable(struct Edr *doc, struct Edr_Object *object, int *editable, void *unused);
int Ppml_Edit_selectionDefaultUnit(int *unit);
// Installs the DOM reader's hook table.
int Ppml_Edit_installCallbacks(struct Edr *doc);
// Installs the direct reader's hook table and the save.
int Pptx_Edit_installCallbacks(struct Edr *doc);

// 1 when object is a group whose type begins with name.
int Ppml_Edit_isGroupType(struct Edr *doc, struct Edr_Object *object, const char *name);
// 1 and *object = the claimed nearest of object and its ancestors passing
// Ppml_Edit_isGroupType; else 0 and *object untouched. The caller releases
// what it is handed back.
int Ppml_Edit_getAncestor(struct Edr *doc, struct Edr_Object **object, const char *name);
// The decimal number starting at the first digit after the first
// character ("slide12.xml" 12, "rId7" 7); 0 for null or no digit. Values
// from 2^31 - 1 give 0.
int32_t Ppml_Edit_partnameNum(const char *name);
// *value = the kept XML property name of object as a new string, or null
// when absent or empty.
int Ppml_getW3CProperty(struct Edr *doc, struct Edr_Object *object, const char *name, uint16_t **value);
