// The layout of a document object: a header (flags word, private-data index,
// parent and next links) followed by the payload of its kind, all in one
// heap block. Readers of the model that hold the document lock reach
// payloads through the accessors below; nothing here takes a lock or checks
// a kind.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Url;
struct Edr_StyleRule;
struct Edr_Style_Property;
struct CompactTable;
struct Image_Handle;

struct Edr_Object {
  uint32_t flags;        // Edr_Flag_* below
  int32_t privIndex : 31; // slot in the private-data table, -1 for none
  uint32_t changedBelow : 1; // this object or one under it changed since its section's last check
  Edr_Object *parent; // null outside the tree
  Edr_Object *next;   // next sibling, or next on the unattached list
};
static_assert(sizeof(Edr_Object) == 24, "an object's header is three words");

enum {
  Edr_Flag_KindMask = 0xFu,
  Edr_Flag_RefShift = 4,
  Edr_Flag_RefMask = 0xFFFFu << 4,
  Edr_Flag_Changed = 1u << 20,
  Edr_Flag_PlaceHolderChanged = 1u << 21,
  Edr_Flag_PlaceHolder = 1u << 22,
  Edr_Flag_ManagerShift = 23,
  Edr_Flag_ManagerMask = 0xFu << 23,
  Edr_Flag_UpdateRequested = 1u << 27,
  Edr_Flag_HasPrivData = 1u << 28,
  Edr_Flag_Finalised = 1u << 29,
  Edr_Flag_Dom = 1u << 30,
  Edr_Flag_NoSearch = 1u << 31
};

// Manager types of groups.
enum {
  Edr_Manager_None = 0,
  Edr_Manager_Widget = 1,
  Edr_Manager_Fieldset = 2,
  Edr_Manager_Movie = 3,
  Edr_Manager_BrowserPlugin = 4,
  Edr_Manager_Form = 5,
  Edr_Manager_Script = 6,
  Edr_Manager_Annotation = 7,
  Edr_Manager_Link = 8,
  Edr_Manager_Drawing = 9
};

static inline uint32_t Edr_Object_refCount(const Edr_Object *obj) {
  return (obj->flags & Edr_Flag_RefMask) >> Edr_Flag_RefShift;
}

// Notes in the section holding obj (the topmost group below a parentless
// one: the root, or the top of an unattached subtree, whose insertion
// notes the section it enters) that something under it changed. The
// check for changed sections looks inside only the sections so noted, so
// that a pass costs what changed, not the whole document. The note is left
// on each object from obj up to its section, and the walk up ends at the
// first object already noted: its section is, so that noting every object
// of a deep nesting costs its objects, not its depth times them. A check
// clears the notes of every object under a section with the section's, and
// an insertion notes the section it enters: a noted object's section is
// noted.
static inline void Edr_Object_markSectionChanged(Edr_Object *obj) {
  for (Edr_Object *o = obj; !o->changedBelow; o = o->parent) {
    o->changedBelow = 1;
    if (o->parent == nullptr || o->parent->parent == nullptr) return;
  }
}

// Sets obj's changed bit and its section's.
static inline void Edr_Object_markChanged(Edr_Object *obj) {
  obj->flags |= Edr_Flag_Changed;
  Edr_Object_markSectionChanged(obj);
}

/* ---- payloads ---- */

// A group's attribute entry: an ordinary named string attribute.
typedef struct Edr_Attribute {
  struct Edr_Attribute *next;
  int kind; // 0: ordinary
  uint16_t *name;  // owned
  uint16_t *value; // owned
} Edr_Attribute;

// What a group needs only sometimes; made on first need.
typedef struct Edr_GroupOptional {
  int32_t name;      // string ids of the document's dictionary
  int32_t nameSpace;
  int16_t tabIndex; // tab order; 0 when unset
  uint32_t hyperlinkFlags; // bit 0: visited
  int32_t id;
  struct Edr_StyleRule *attributeRule;   // owned
  struct Edr_StyleRule *attrStyleRule;   // shared through the document
  struct Edr_StyleRule *inlineStyleRule; // shared through the document
  uint16_t *altText;                     // owned
  struct Url *hyperlink;                 // owned
  int32_t target;
  void *eventHandlers;
  Edr_Attribute *attributes;
  Edr_Attribute *customProperties;
  void *managerData; // the manager's (Edr_Flag_ManagerMask): a script's URL, a link's record, a form
  int32_t *styleNames; // a group's style names when it has two or more: owned, zero-terminated, ascending
  void *layoutData;    // layout's, freed with the group (a table's and its cells' measures)
  int32_t loadingState; // a section's on-demand loading state
} Edr_GroupOptional;

// A group: 32 bytes, so that a group object takes one 64-byte heap block
// (a document holds them by the hundred thousand). What only some groups
// have lives in the optional record: two or more style names, layout's
// data, the manager's.
typedef struct Edr_Group {
  int32_t type;      // string id, 0 for a plain group
  int32_t styleName; // the one style name of a group that has just one; 0 otherwise
  Edr_Obj first;
  Edr_Obj last;
  Edr_GroupOptional *optional;
} Edr_Group;

// The group's style names as a zero-terminated ascending list, or null for
// none: one name is written into one, which the list then is; several are
// the optional record's. Valid while the group's names do not change.
static inline const int32_t *Edr_Group_styleNames(const Edr_Group *g, int32_t one[2]) {
  if (g->styleName != 0) {
    one[0] = g->styleName;
    one[1] = 0;
    return one;
  }
  return g->optional != nullptr ? g->optional->styleNames : nullptr;
}

// The group's style name at index i (ascending order), 0 past the last.
static inline int32_t Edr_Group_styleNameAt(const Edr_Group *g, int i) {
  int32_t one[2];
  const int32_t *names = Edr_Group_styleNames(g, one);
  for (int k = 0; names != nullptr && names[k] != 0; k++)
    if (k == i) return names[k];
  return 0;
}

// A group's manager data, or null (a plain group has none and no optional
// record for it: a document holds groups by the hundred thousand).
static inline void *Edr_Group_managerData(const Edr_Group *g) {
  return g->optional != nullptr ? g->optional->managerData : nullptr;
}

// A link group's manager data.
typedef struct Edr_LinkData {
  int32_t type;
  int32_t title;
  struct Edr_StyleSheet *sheet; // counted reference
} Edr_LinkData;

// A text's characters are 16-bit units: in the inline storage, in an own
// block a replacement installed, or, for a text made narrow (every
// character below 0x100, as most of a long book's are), one byte each in
// the inline storage with chars null. Readers that may meet a narrow text
// read through Edr_Text_at and the copies below, never chars alone.
typedef struct Edr_Text {
  uint16_t *chars; // the inline storage below, an own block, or null: narrow
  int32_t length;  // characters
  uint16_t storage[1];
} Edr_Text;

static inline int Edr_Text_isNarrow(const Edr_Text *t) { return t->chars == nullptr; }
// The character at i (0 <= i < length).
static inline uint16_t Edr_Text_at(const Edr_Text *t, int32_t i) {
  return t->chars != nullptr ? t->chars[i] : ((const uint8_t *)t->storage)[i];
}
// Copies count characters from index from (the range within the text) to
// out as 16-bit units, without a NUL.
void Edr_Text_copyChars(const Edr_Text *t, int32_t from, int32_t count, uint16_t *out);
// A new NUL-terminated 16-bit copy of count characters from index from
// (the range within the text), or null when memory fails; the caller frees
// it.
uint16_t *Edr_Text_dupChars(const Edr_Text *t, int32_t from, int32_t count);

typedef struct Edr_View {
  Edr *document; // the nested document: a strong reference, or null
  int32_t transform[6];
  int32_t section;
  int32_t page;
  uint16_t *sourceUrl; // owned
} Edr_View;

// An image object's payload. The activity state is status bits 0-2: 0
// none, 1 idle, 2 animating, 4 loading.
typedef struct Edr_ImageData {
  int32_t status;
  Edr *document;
  struct Image_Handle *image; // owned, null until made
  int32_t naturalHeight;      // 0 until the decoder knows it
  int32_t naturalWidth;
  struct Url *source; // owned; null for images made from a file or a handle
  int32_t dispRes;
  int32_t reserved[2];
  int32_t requestedWidth; // 0: the image's own
  int32_t requestedHeight;
  uint32_t imageFlags;
  uint16_t urlText[1]; // the source URL at creation, NUL-terminated
} Edr_ImageData;

typedef struct Edr_CompactText {
  int32_t length; // bytes
  uint8_t bytes[1];
} Edr_CompactText;

// The words of a compact path, shared by every object that shows them; the
// last sharer frees it. From box on, the block has the layout of a drawable
// compact-path block (box, word count, use count, words), so that a layout
// object can point at &box[0] directly.
typedef struct Edr_CompactPathBlock {
  int32_t users;  // objects pointing here; the last one frees the block
  // Whether count words of another block differ from these (1) or not: the
  // compact paths' comparison from the document model's hooks, or null.
  int (*compare)(const int32_t *a, const int32_t *b, int count);
  int32_t box[4];
  int32_t count;  // words
  int32_t shares; // objects and handed-out references pointing here
  int32_t words[1];
} Edr_CompactPathBlock;

static inline void *Edr_Object_payload(Edr_Obj obj) { return (char *)obj + sizeof(Edr_Object); }

Edr_Group *Edr_getGroupData(Edr_Obj obj);
Edr_Text *Edr_getTextData(Edr_Obj obj);
void *Edr_getPathData(Edr_Obj obj);
Edr_View *Edr_getViewData(Edr_Obj obj);
struct Edr_Style_Property *Edr_getStyleData(Edr_Obj obj);
Edr_ImageData *Edr_getImageUrlData(Edr_Obj obj);
Edr_CompactText *Edr_getCompactTextData(Edr_Obj obj);
Edr_CompactPathBlock **Edr_getCompactPathData(Edr_Obj obj);
struct CompactTable **Edr_getCompactTableData(Edr_Obj obj);
// Layout's data of a group (null when none), kept in its optional record:
// setting data other than null makes the record, 0 or Error_OutOfMemory
// (the group then keeps what it had).
void *Edr_getObjectLayoutData(Edr *doc, Edr_Obj obj);
int Edr_setObjectLayoutData(Edr *doc, Edr_Obj obj, void *data);

/* ---- allocation ---- */

// 0 and a new object of kind with payloadBytes of payload (left for the
// caller to fill), flags: kind, count 0, changed and DOM-visible; 1 when out
// of memory. *obj is cleared first.
int Edr_Object_createObject(Edr *doc, Edr_Obj *obj, Edr_ObjectType kind, size_t payloadBytes);
// A new group of groupType with every other field empty; 0 or 1.
int Edr_Object_createGroup(Edr *doc, Edr_Obj *group, int32_t groupType);
// The group's optional record, made empty when missing; 0 or 1. Write lock.
int Edr_Object_createGroupOptional(Edr_Obj group);
