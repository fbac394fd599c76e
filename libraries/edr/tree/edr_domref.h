// Places in the family of open documents: the frame a document sits in, a
// new top-level window, or the element with a given name. A DOM reference
// holds its document weakly and its object by a claimed handle, so it can be
// copied between threads and outlive the document. On top of references:
// link targets ("_self", "_blank", "_parent", "_top" or a frame name), the
// search for named elements, the box to scroll to for a fragment, and the
// step to the next or previous link.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/rasteriser/box.h"

enum { Edr_DomRef_Invalid = 0, Edr_DomRef_NewRoot = 1, Edr_DomRef_Place = 2 };

typedef struct Edr_DomRef {
  int32_t kind;
  Edr_WeakRef doc; // owned; null for kinds 0 and 1
  Edr_Obj object;  // claimed, or null
} Edr_DomRef;

// Group types searched for a frame name: frames, then inline frames.
enum { Edr_GroupType_Frame = 48, Edr_GroupType_InlineFrame = 60 };

void Edr_setInvalidDomRef(Edr_DomRef *ref);
Edr_DomRef *Edr_setNewRootDomRef(Edr_DomRef *ref);
// The constant invalid (0) or new-root (1) reference.
const Edr_DomRef *Edr_getDomRef(int index);
// ref = {2, a new weak reference to doc, object}; the object's claim is
// taken over.
void Edr_setDomRef(Edr_DomRef *ref, Edr *doc, Edr_Obj object);
int Edr_isDomRef(const Edr_DomRef *ref, int kind);
int Edr_areDomRefsEqual(const Edr_DomRef *a, const Edr_DomRef *b);
Edr_WeakRef Edr_Dom_getWeakRef(const Edr_DomRef *ref);
// A strong reference to the document and a new claim on the object; 0x601
// when the document is gone.
int Edr_Dom_getDocHandle(const Edr_DomRef *ref, Edr **doc, Edr_Obj *object);
// A copy holding its own references; an invalid copy when the document has
// gone. 0 or the claim's error (destination untouched).
int Edr_copyDomRef(const Edr_DomRef *source, Edr_DomRef *destination);
// Gives back what ref holds; its words are left as they were.
void Edr_destroyDomRef(Edr_DomRef *ref);

// The frame showing doc: new root for a top-level document, else
// {2, parent, frame group}. 0, 0x601, or the view lookup's error.
int Edr_Dom_getFrameRef(Edr *doc, Edr_DomRef *ref);
// The document and the frame object that show doc: a strong reference and a
// claimed handle, both null (and 0) when doc is not shown in a frame. 8 when
// an argument is null; 0x601 when the frame's document has gone.
int Edr_getFrameFromDoc(Edr *doc, Edr **frameDoc, Edr_Obj *frameObj);
// The first group (descendants before their ancestors) whose name or id is
// name (length units, 0: NUL-terminated) and, when groupType is not 0, of
// that type; *object claimed or null. 0 also for a null doc or name.
int Edr_Dom_searchByString(Edr *doc, Edr_Obj *object, int32_t groupType, const uint16_t *name,
                           int length);
// The same over the documents of the engine, in creation order, stopping at
// the first hit or error. Only documents whose top document is family's top
// are searched (all of them when family is null), so a document can never
// reach into the frames of a document it does not belong with.
int Edr_Dom_searchGlobally(Kelda_Context *ctx, Edr_DomRef *ref, int32_t groupType, const uint16_t *name,
                           int length, Edr *family);
// Resolves a link target name (any case) for a link of doc.
int Edr_Dom_getDomRefFromTarget(Kelda_Context *ctx, Edr *doc, const uint16_t *target, Edr_DomRef *ref);
// The place link opens into: its own target, else the document's base
// target ("_blank" there counts as "_self"); nothing found gives a new root.
int Edr_Dom_getTransitionDomRef(Kelda_Context *ctx, Edr *doc, Edr_Obj link, Edr_DomRef *ref);
// The document shown by a frame group (through its view child), or null;
// no reference is taken.
struct Edr *Edr_Dom_getFramedDocument(Edr_Obj group);
// The box to scroll to for the fragment name: the named element's laid-out
// box, or that of the nearest element after (else before) it that has one;
// the first page for "" and "top". 16 for null arguments.
int Edr_Dom_getAnchorBox(Edr *doc, const uint16_t *name, BoundingBox *box, int32_t *page);
// The link steps (flags bits 0-7, 0 meaning 1) after current, or before it
// when flags bits 8-11 are 4 or 8, among the laid-out focusable groups in
// document order; *next claimed and *found 1, or null and 0. With
// Edr_Dom_NextLink_Frames in flags, the groups framing a document count as
// links too, in their place.
enum { Edr_Dom_NextLink_Frames = 0x10000 };
int Edr_Dom_nextLink(Edr *doc, Edr_Obj current, Edr_Obj *next, int flags, int *found);

// A walk callback adding every group of data->groupType to data->array.
typedef struct Edr_AllElementsData {
  int32_t groupType;
  struct Edr_HandleArray *array;
} Edr_AllElementsData;
int Edr_Dom_allElementsCallback(Edr *doc, Edr_Obj object, int *stop, void *data);
