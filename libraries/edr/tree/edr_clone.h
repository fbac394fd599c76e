// Copying objects and subtrees, within a document or into another one. Every
// copy is a new object made through the primitive constructors, placed on
// the destination's unattached list; group attributes follow with
// Edr_Internal_Obj_clone. Two documents are always locked in document-id
// order (record address when the ids are equal), so copies in opposite
// directions cannot deadlock.
#pragma once

#include "libraries/edr/edr.h"


// *copy = a claimed handle to the copy of obj (with its subtree when deep)
// on dstDoc's unattached list; Error_Edr_CopyEmpty when nothing could be copied (views,
// compact texts and tables are not copied).
int Edr_Obj_cloneCreate(Edr *srcDoc, Edr_Obj obj, int deep, Edr *dstDoc, Edr_Obj *copy);
// Copies the attributes of group src onto group dst of the same document.
int Edr_Obj_clone(Edr *doc, Edr_Obj src, Edr_Obj dst);
// The attribute copy; the caller holds srcDoc's read lock and dstDoc's
// write lock (one write lock when they are the same document).
int Edr_Internal_Obj_clone(Edr *srcDoc, Edr_Obj src, Edr *dstDoc, Edr_Obj dst);
