// The application's clip handle: a reference-counted client handle over a
// clip interface (0x106001D), the piece of a document the document control
// copies into and pastes from. Each call checks the handle, takes the
// component lock, calls the interface and turns its error into a UE2Error
// (null on success).
#pragma once

#include <stdint.h>

#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/document/ue2_fileviewer.h"

struct UE2Application;
struct UE2ClientContext;
struct IUnknownBaseClass;

struct UE2FileViewerClip {
  struct UE2ClientContext *clientContext;
  struct UE2Application *application;
  intptr_t refCount;
  intptr_t reserved;
  IUnknownBaseClass *interfaceObject; // one reference
};

// A new empty clip of the application's engine; the name is not used.
// UE2Error_BadArgument for a missing application or out; out of memory when it cannot
// be made. The caller owns one reference.
UE2Error *UE2FileViewerClip_create(struct UE2Application *application, const char *name, UE2FileViewerClip **out);
// A handle over an existing clip interface (one reference added to it), or
// null when memory runs out or an argument is missing.
UE2FileViewerClip *UE2FileViewerClip_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
// Drops one reference; the last releases the interface and frees the handle.
void UE2FileViewerClip_destroy(UE2FileViewerClip *clip);
// The interface; no lock, no reference added; null for null.
IUnknownBaseClass *UE2FileViewerClip_getInterface(UE2FileViewerClip *clip);
// The clip's text (a new string the caller frees with UE2Mem_free).
UE2Error *UE2FileViewerClip_getText(UE2FileViewerClip *clip, char **text);
UE2Error *UE2FileViewerClip_getBounds(UE2FileViewerClip *clip, int32_t *left, int32_t *top, int32_t *right,
                                      int32_t *bottom);
UE2Error *UE2FileViewerClip_getCaptureTime(UE2FileViewerClip *clip, intptr_t *time);
// A new bitmap handle over a copy of the clip's picture, or null when the
// clip has none; the caller destroys it.
UE2Error *UE2FileViewerClip_getVisualRepresentation(UE2FileViewerClip *clip, UE2Bitmap **bitmap);
UE2Error *UE2FileViewerClip_dumpClipboard(UE2FileViewerClip *clip);
