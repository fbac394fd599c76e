// The document model: documents (Edr) holding a tree of typed objects behind
// counted handles.
//
// A document is made by Edr_create with one strong reference, which
// Edr_destroy gives back; the last release tears the document down. Weak
// references (Edr_WeakRef) keep only the record's husk and can be turned back
// into strong ones while the document lives.
//
// Objects (groups, paths, texts, views, styles, images and the compact kinds)
// are made by the constructors of edr_primitive.h and linked into one tree
// under the document's root group, or onto its unattached list. A handle
// (Edr_Obj) is the object's address; a claimed handle is one its holder
// counted in the object's reference count and gives back with
// Edr_Obj_releaseHandle. Release never frees: objects are freed by the
// manager's purge once unattached and unreferenced, or with the document.
//
// Locks, in the order they nest: the document lock (read for queries, write
// for changes), the visual-data lock, the style-sheet locks, then the
// document mutex, a leaf that guards every reference count. Public functions
// take the locks they need; functions with "Internal" in their names expect
// the caller to hold the right one. A holder of the read lock never asks for
// the write lock of the same document.
//
// Error codes: the Error_Edr_* block below, and the generic codes of error.h.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"

typedef struct Edr Edr;
typedef struct Edr_Object Edr_Object;
typedef Edr_Object *Edr_Obj;
typedef Edr *Edr_WeakRef;

// The document model's error codes (block Error_Edr of error.h).
enum {
  Error_Edr_NoDocument = Error_Edr + 0x00,    // a document is needed
  Error_Edr_DeadHandle = Error_Edr + 0x01,    // reference count 0, or a null object
  Error_Edr_NotGroup = Error_Edr + 0x04,      // a group is needed
  Error_Edr_NotText = Error_Edr + 0x05,       // a text object is needed
  Error_Edr_NotImage = Error_Edr + 0x06,      // an image object is needed
  Error_Edr_NoParent = Error_Edr + 0x08,      // no parent (or the root group)
  Error_Edr_Closing = Error_Edr + 0x0A,       // the document is being destroyed
  Error_Edr_OutOfRange = Error_Edr + 0x0B,    // a position or index outside the object
  Error_Edr_BadResolution = Error_Edr + 0x0D, // a path whose resolution is not 0x10000
  Error_Edr_NestedTooDeep = Error_Edr + 0x0F, // views would nest documents seven deep
  Error_Edr_Finalised = Error_Edr + 0x10,     // the object is being freed: no new reference
  Error_Edr_NoSaveAsCallback = Error_Edr + 0x11,
  Error_Edr_NoEditHook = Error_Edr + 0x12,
  Error_Edr_CopyEmpty = Error_Edr + 0x18,     // a copy produced no object
  Error_Edr_HandlerExists = Error_Edr + 0x19, // an equal event handler is set
  Error_Edr_NoAttributes = Error_Edr + 0x1C,  // not a group, or a group without attributes
  Error_Edr_NoSuchAttribute = Error_Edr + 0x1D,
  Error_Edr_BadHandler = Error_Edr + 0x20,    // an event type or form not known
  Error_Edr_LastSection = Error_Edr + 0x28,
  Error_Edr_RefCountFull = Error_Edr + 0x29,  // a claim would overflow the 16-bit count
  Error_Edr_LoadNotStarted = Error_Edr + 0x2A // a frame's load could not be started
};

// Object kinds (the low four bits of an object's flags word).
typedef enum Edr_ObjectType {
  Edr_ObjectType_None = 0,
  Edr_ObjectType_Group = 1,
  Edr_ObjectType_Path = 2,
  Edr_ObjectType_Text = 3,
  Edr_ObjectType_View = 4,
  Edr_ObjectType_Style = 5,
  Edr_ObjectType_Image = 6,
  Edr_ObjectType_CompactText = 7,
  Edr_ObjectType_CompactPath = 8,
  Edr_ObjectType_CompactTable = 9
} Edr_ObjectType;

// Where an object goes relative to a reference object.
typedef enum Edr_InsertPosition {
  Edr_InsertPosition_Unattached = 0, // the document's unattached list; no reference
  Edr_InsertPosition_FirstChild = 1, // reference is the new parent
  Edr_InsertPosition_LastChild = 2,
  Edr_InsertPosition_Before = 4, // reference is the sibling
  Edr_InsertPosition_After = 5,
  Edr_InsertPosition_Replace = 6 // the reference goes to the unattached list
} Edr_InsertPosition;

/* ---- document life ---------------------------------------------------------- */

// 0, a new document with one strong reference in *doc and a claimed handle of
// its root group in *root; 1 when memory runs out, or a creation step's
// error. Both outs are cleared first and stay null on failure.
int Edr_create(Kelda_Context *ctx, Edr **doc, Edr_Obj *root);
int Edr_createForThumbnail(Kelda_Context *ctx, Edr **doc, Edr_Obj *root);
// One more strong reference.
void Edr_createReference(Edr *doc);
// 1 when a reference was dropped; 0 when doc holds its last one (nothing
// changes: the caller must destroy it with Edr_destroy).
int Edr_removeReference(Edr *doc);
// Releases one strong reference; the last destroys the document. The caller
// holds no lock of doc. Null allowed.
void Edr_destroy(Edr *doc);
// As Edr_destroy for a caller holding locks the destruction needs (another
// document's): the last reference is released on a worker job, which the
// document engine's shut-down waits for.
void Edr_destroyOnWorker(Edr *doc);
// Start-up and shut-down hooks; nothing to do.
int Edr_initialise(Kelda_Context *ctx);
void Edr_finalise(Kelda_Context *ctx);
void Edr_listDocs(void);

// The document's tracker id (0 when the engine has no tracker) and its
// serial number in the engine's document list.
uint32_t Edr_getId(Edr *doc);
uint32_t Edr_getSerial(Edr *doc);
Kelda_Context *Edr_getContext(Edr *doc);

// Calls fn(doc, data, &stop) for each document of the context, in creation
// order, holding a strong reference on each, until fn returns nonzero or
// sets stop. fn's last result; 16 for a null context; 1 when out of memory.
typedef int (*Edr_DocList_Fn)(Edr *doc, void *data, int *stop);
int Edr_DocList_traverse(Kelda_Context *ctx, Edr_DocList_Fn fn, void *data);

/* ---- weak references and related documents ---------------------------------- */

void Edr_WeakRef_create(Edr_WeakRef *weak, Edr *doc);
void Edr_WeakRef_createReference(Edr_WeakRef weak);
// A new strong reference in *doc while the document lives; null once its
// destruction has begun or for a null weak.
void Edr_WeakRef_getEdr(Edr_WeakRef weak, Edr **doc);
// Null allowed; the last weak release of a destroyed document frees its husk.
void Edr_WeakRef_destroy(Edr_WeakRef weak);
int Edr_WeakRef_compareEdr(Edr_WeakRef weak, Edr *doc);
int Edr_WeakRef_compareParent(Edr *doc, Edr *candidate);
// *weak = a weak reference to doc's parent, or null.
void Edr_WeakRef_createForParent(Edr_WeakRef *weak, Edr *doc);
// Readable through a weak reference, also from the husk.
uint32_t Edr_getIdWeak(Edr_WeakRef weak);

// A strong reference to the parent document, or null.
void Edr_getParent(Edr *doc, Edr **parent);
int Edr_isRootDocument(Edr *doc);
int Edr_isTop(Edr *doc);
// A strong reference to the top of doc's parent chain; null when it is dying.
void Edr_getTop(Edr *doc, Edr **top);

// The view object that shows doc in its parent, claimed, or null; 0.
int Edr_getParentView(Edr *doc, Edr_Obj *view);
// The nested document of the first view among frame's children, or of view;
// no reference is taken; null for null arguments, dead handles or none.
Edr *Edr_getDocFromFrame(Edr *doc, Edr_Obj frame);
Edr *Edr_getDocFromView(Edr *doc, Edr_Obj view);
// That view object, claimed, or null.
Edr_Obj Edr_getViewFromFrame(Edr *doc, Edr_Obj frame);

// The frames count: 1 while the document's own load runs, one more for each
// frame load started while it is positive, 0 when all finished, then -1.
// Each raise starts and each fall ends one activity of the manager. The
// raise gives the count (unchanged once it is no longer positive).
int Edr_incFramesRefCount(Edr *doc);
void Edr_decFramesRefCount(Edr *doc);
void checkFramesFinished(Edr *doc);

/* ---- locks ------------------------------------------------------------------------ */

void Edr_readLockDocument(Edr *doc);
void Edr_readUnlockDocument(Edr *doc);
// 0 with the lock held; 51 when the waiting thread is asked to shut down.
int Edr_writeLockDocument(Edr *doc);
void Edr_writeLockDocumentNonInterruptible(Edr *doc);
void Edr_writeUnlockDocument(Edr *doc);
void Edr_readLockVisualData(Edr *doc);
void Edr_readUnlockVisualData(Edr *doc);
// As the document pair; a granted write lock raises the visual data's
// update id.
int Edr_writeLockVisualData(Edr *doc);
// 0 when taken, 0x4200 when readers hold the lock (waits for a writer).
int Edr_tryWriteLockVisualData(Edr *doc);
void Edr_writeUnlockVisualData(Edr *doc);
// The structure counter changes with every change of the tree's shape;
// the caller holds the document lock and keeps a 16-bit copy.
void Edr_initSynch_structure(Edr *doc, uint16_t *counter);
// 1 when the counter moved since *counter, else 0; *counter is refreshed.
int Edr_getSynch_structure(Edr *doc, uint16_t *counter);

/* ---- handles -------------------------------------------------------------------- */

// 0 and *out = obj with one more reference; 0x601 when obj's count is 0,
// 0x610 when it is being freed, 0x629 when the count is full. *out is left
// alone on failure. Read lock, then the document mutex.
int Edr_Obj_claimHandle(Edr *doc, Edr_Obj obj, Edr_Obj *out);
// Lowers the count when above 0; null allowed.
void Edr_Obj_releaseHandle(Edr *doc, Edr_Obj obj);
// As Edr_Obj_claimHandle for a caller holding the document lock.
int Edr_Handle_claimReference(Edr *doc, Edr_Obj obj);
void Edr_Handle_releaseReference(Edr *doc, Edr_Obj obj);
// Claims even when the count is 0 (a first reference to an object found by
// walking the tree); 0x610 when finalised.
int Edr_Object_claimReference(Edr *doc, Edr_Obj obj);
void Edr_Object_releaseReference(Edr *doc, Edr_Obj obj);
// 0 for a null obj or a live one (count above 0), else 0x601.
int Edr_Obj_handleValid(Edr *doc, Edr_Obj obj);
// As Edr_Obj_handleValid, then 0x604 for a non-group.
int Edr_Obj_groupValid(Edr *doc, Edr_Obj obj);

/* ---- kinds and flags -------------------------------------------------------------- */

Edr_ObjectType Edr_getObjectType(Edr_Obj obj);
// 0 for a null doc or obj. Read lock.
Edr_ObjectType Edr_Obj_getType(Edr *doc, Edr_Obj obj);
int Edr_Obj_isGroup(Edr *doc, Edr_Obj obj);
int Edr_Obj_isPath(Edr *doc, Edr_Obj obj);
int Edr_Obj_isText(Edr *doc, Edr_Obj obj);
int Edr_Obj_isView(Edr *doc, Edr_Obj obj);
int Edr_Obj_isImage(Edr *doc, Edr_Obj obj);
int Edr_Obj_isCompactPath(Edr *doc, Edr_Obj obj);
int Edr_Obj_isCompactTable(Edr *doc, Edr_Obj obj);
int Edr_isObjectChanged(Edr_Obj obj);
int Edr_getManagerType(Edr_Obj obj);
int Edr_Internal_isDomObject(Edr_Obj obj);
int Edr_Object_isWidget(Edr_Obj obj);
int Edr_Object_isAnnotation(Edr_Obj obj);
int Edr_Object_canHaveStrongFocus(Edr_Obj obj);
int Edr_Obj_isAnnotation(Edr *doc, Edr_Obj obj);
int Edr_Obj_isExcludedFromSearch(Edr *doc, Edr_Obj obj);
int Edr_Obj_isPlaceHolder(Edr *doc, Edr_Obj obj);
// DOM visibility of a group (write lock); 0x604 for other kinds.
int Edr_Obj_setDomStatus(Edr *doc, Edr_Obj group, int on);
// Excludes obj and everything below it from search (write lock).
void Edr_Obj_excludeFromSearch(Edr *doc, Edr_Obj obj);
// For a group: placeholder flag and changed flag. Caller holds the write lock.
void Edr_Obj_setPlaceHolderState(Edr *doc, Edr_Obj obj, int on);

/* ---- the tree -------------------------------------------------------------------- */

// Moves obj (new, in the tree with its following siblings, or unattached)
// to position relative to ref, under the write lock; *out (may be null) gets
// a claimed handle. 0x601 dead handle, 0x604 a non-group parent, 0x608 a
// reference without parent, 0x60a document closing, 8 an unknown position.
int Edr_insertObject(Edr *doc, Edr_Obj ref, Edr_InsertPosition position, Edr_Obj obj, Edr_Obj *out);
// The insertion itself; the caller holds the write lock. first..last bound
// the run to move (null last: as far as the siblings go); isNew says first
// was just made and is linked nowhere.
int Edr_insertObjectInternal(Edr *doc, Edr_Obj ref, int position, Edr_Obj first, Edr_Obj last,
                             int isNew, Edr_Obj *out);
// Unlinks first..last (null last: to the end) from their parent. Write lock.
void Edr_Obj_removeFromParent(Edr *doc, Edr_Obj first, Edr_Obj last);
// Puts first..last on the unattached list. Write lock.
void Edr_moveToUnattached(Edr *doc, Edr_Obj first, Edr_Obj last);
int Edr_hasUnattachedObjects(Edr *doc);
// Takes obj (and its subtree) out of the tree and consumes the caller's
// reference; the object is freed by a later purge. 0x608 for the root group,
// 0x601 for a dead handle.
int Edr_Obj_destroy(Edr *doc, Edr_Obj obj);
int Edr_Obj_destroyInternal(Edr *doc, Edr_Obj obj);
// Moves the DOM-visible children of group to the unattached list.
int Edr_Obj_destroyGroupContents(Edr *doc, Edr_Obj group);
// Releases what obj and its subtree hold, then frees them; no document lock
// held, and no one else can reach the objects.
void Edr_finaliseObject(Edr *doc, Edr_Obj obj);
void Edr_deleteObject(Edr *doc, Edr_Obj obj);
void Edr_destroyObject(Edr *doc, Edr_Obj obj);
// Edr_destroyObject on first and every object linked behind it.
void Edr_destroyObjectList(Edr *doc, Edr_Obj first);

/* ---- walks ------------------------------------------------------------------------ */

// Walk callbacks return 0 to go on; another value ends the walk as its
// result. Setting *stop ends the walk with 0; a pre callback setting *skip
// keeps the walk out of that object's children (its post still runs).
typedef int (*Edr_PreFn)(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *data);
typedef int (*Edr_PostFn)(Edr *doc, Edr_Obj obj, int *stop, void *data);
// fn(doc, claimed object, &found, data): 0 or an error.
typedef int (*Edr_AncestorFn)(Edr *doc, Edr_Obj obj, int *found, void *data);
// Decides whether the collecting walk keeps an object (*include starts at 1).
typedef int (*Edr_FilterFn)(Edr *doc, Edr_Obj obj, int *stop, int *skip, void *walkContext,
                            int *include);
typedef int (*Edr_HandleFn)(Edr *doc, Edr_Obj obj, void *data);

// The depth-first walker of root's subtree; needs no stack. With claim set
// each object is claimed around its callbacks. No lock.
int Edr_Internal_iterate(Edr *doc, Edr_PreFn pre, Edr_PostFn post, int groupsOnly, int claim,
                         void *data, int *stop, Edr_Obj root);
// The walker without claims, under the caller's lock.
int Edr_traverse(Edr *doc, Edr_PreFn pre, Edr_PostFn post, void *data, int groupsOnly, Edr_Obj root);
// The walker under the read lock with claims.
int Edr_traverseHandle(Edr *doc, Edr_PreFn pre, Edr_PostFn post, void *data, int groupsOnly,
                       Edr_Obj root);
// Collects handles under the read lock (those the filter includes), then
// calls fn on each without a lock; fn may take the write lock.
int Edr_traverseHandleWriteable(Edr *doc, Edr_FilterFn filter, Edr_HandleFn fn, void *fnData,
                                int groupsOnly, Edr_Obj root);
// fn for obj, then each ancestor until fn sets found; *out (may be null)
// gets the found object claimed. 8 when doc, obj or fn is null.
int Edr_iterateAncestors(Edr *doc, Edr_Obj obj, void *data, Edr_AncestorFn fn, Edr_Obj *out);

/* ---- navigation ------------------------------------------------------------------- */

// Public getters: read lock, 0x601 for a dead obj, *out = a claimed handle
// or null. Children and siblings are those with the DOM-visible flag.
int Edr_Obj_getParent(Edr *doc, Edr_Obj obj, Edr_Obj *out);
int Edr_Obj_getFirstChild(Edr *doc, Edr_Obj obj, Edr_Obj *out);
int Edr_Obj_getLastChild(Edr *doc, Edr_Obj obj, Edr_Obj *out);
int Edr_Obj_getNextSibling(Edr *doc, Edr_Obj obj, Edr_Obj *out);
int Edr_Obj_getPreviousSibling(Edr *doc, Edr_Obj obj, Edr_Obj *out);
// The nearest proper ancestor of that group type, claimed, or null.
void Edr_Obj_getAncestorOfType(Edr *doc, Edr_Obj obj, int groupType, Edr_Obj *out);

// Public tests: read lock; 0 for null arguments.
int Edr_Obj_hasParent(Edr *doc, Edr_Obj obj);
int Edr_Obj_isParent(Edr *doc, Edr_Obj obj);
int Edr_Obj_countChildren(Edr *doc, Edr_Obj obj);
int Edr_Obj_isAncestor(Edr *doc, Edr_Obj obj, Edr_Obj ancestor);
int Edr_Obj_isInDocumentTree(Edr *doc, Edr_Obj obj);
int Edr_Obj_isImageGroup(Edr *doc, Edr_Obj obj);

// Internal queries: no lock, no claim.
Edr_Obj Edr_getRootGroup(Edr *doc);
Edr_Obj Edr_getParentObject(Edr_Obj obj);
Edr_Obj Edr_getFirstObjectInGroup(Edr_Obj obj);
Edr_Obj Edr_getNextObjectInGroup(Edr_Obj obj);
Edr_Obj Edr_getPreviousObjectInGroup(Edr_Obj obj);
int Edr_isParentObject(Edr_Obj obj);
int Edr_Object_countChildren(Edr_Obj obj);
int Edr_Object_isAncestor(Edr_Obj obj, Edr_Obj ancestor);
int Edr_Object_isImageGroup(Edr_Obj obj);
int Edr_Object_isFirstChild(Edr_Obj obj);
Edr_Obj Edr_Object_getAncestorOfType(Edr_Obj obj, int groupType);
int Edr_Object_isFirstVisibleLeaf(Edr_Obj obj, Edr_Obj ancestor);
// The n-th child of the root group (from 0), or null.
Edr_Obj Edr_Object_getSectionGroup(Edr *doc, int n);
// *n = index among the root's children of the section holding obj; 16 for a
// null argument, 8 for the root group, 19 when obj is not below the root.
int Edr_Obj_getSectionNumber(Edr *doc, Edr_Obj obj, int *n);
Edr_Obj Edr_Internal_getContentObject(Edr *doc);
// The nearest object of target's kind before (after) target in a post-order
// walk of root's subtree, or null.
void Edr_Obj_findPreviousOfSameType(Edr_Obj root, Edr_Obj target, Edr_Obj *out);
void Edr_Obj_findNextOfSameType(Edr_Obj root, Edr_Obj target, Edr_Obj *out);
