// Helpers shared by the files of the document model; not for other
// subsystems.
#pragma once

#include "libraries/edr/edr.h"
#include "libraries/edr/edr_object.h"

// Raise and lower an object's count under the document mutex with no live
// or finalised test. The raise refuses to overflow (0x629); the lower only
// undoes the caller's own raise.
int Edr_Internal_incRefcount(Edr *doc, Edr_Obj obj);
void Edr_Internal_decRefcount(Edr *doc, Edr_Obj obj);

// A compact-path object lets go of its block: one share and one user less
// under the write lock (taken without interruption; the caller holds no lock
// of doc). The last user frees the block.
void Edr_compactPath_blockRelease(Edr *doc, Edr_CompactPathBlock *block);
