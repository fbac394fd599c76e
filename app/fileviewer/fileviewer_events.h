// The file-viewer application's client event class of its document
// control and its clip handles, in the form the UE2 file-viewer handles
// need: the event object (a UE2FileViewerEvent, ui/ue2/ue2_fileviewer.h)
// that queues the application's handlers of the document events, and clip
// handles over clip interfaces. FileViewer_installUe2Hooks hands both to
// the UE2 layer through the engine context.
#pragma once

#include "ui/component/event_classes.h"
#include "ui/ue2/ue2_fileviewer.h"

struct UE2Application;

// A new client event object (one reference), or null when memory or its
// handler lock cannot be had (out of memory is then marked ignorable). A
// null context leaves the object's own mutex unset.
IControlEventClass *IControlFileViewerEventClass_new(Kelda_Context *ctx);
// Finalises the object's handler guard (its destructor); null allowed.
void IControlFileViewerEventClass_destructor(IUnknownBaseClass *object, void *data);

// A clip handle: one reference to a clip interface (0x106001D).
struct UE2FileViewerClip {
  IUnknownBaseClass *interfaceObject;
  intptr_t refCount;
};

// The clip's interface object; no lock, no reference added; null for null.
IUnknownBaseClass *UE2FileViewerClip_getInterface(UE2FileViewerClip *clip);
// A new empty clip of the application's engine (the resource name is not
// used yet). 0x10000003 for a missing application or out; the
// out-of-memory error when it cannot be made.
UE2Error *UE2FileViewerClip_create(struct UE2Application *application, const char *resourceName,
                                   UE2FileViewerClip **out);
// Drops one reference; the last releases the interface. Null allowed.
void UE2FileViewerClip_destroy(UE2FileViewerClip *clip);

// Stores (clears) the application's table in the engine context.
void FileViewer_installUe2Hooks(Kelda_Context *ctx);
void FileViewer_removeUe2Hooks(Kelda_Context *ctx);
