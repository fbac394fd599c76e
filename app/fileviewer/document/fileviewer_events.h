// The file-viewer application's client event class of its document
// control and its clip handles, in the form the UE2 file-viewer handles
// need: the event object (a UE2FileViewerEvent, ui/ue2/document/ue2_fileviewer.h)
// that queues the application's handlers of the document events, and clip
// handles over clip interfaces. FileViewer_installUe2Hooks hands both to
// the UE2 layer through the engine context.
#pragma once

#include "app/fileviewer/editing/fileviewer_clip.h"
#include "ui/component/event_classes.h"
#include "ui/ue2/document/ue2_fileviewer.h"

struct UE2Application;

// A new client event object (one reference), or null when memory or its
// handler lock cannot be had (out of memory is then marked ignorable). A
// null context leaves the object's own mutex unset.
IControlEventClass *IControlFileViewerEventClass_new(Kelda_Context *ctx);
// Finalises the object's handler guard (its destructor); null allowed.
void IControlFileViewerEventClass_destructor(IUnknownBaseClass *object, void *data);

// Stores (clears) the application's table in the engine context.
void FileViewer_installUe2Hooks(Kelda_Context *ctx);
void FileViewer_removeUe2Hooks(Kelda_Context *ctx);
