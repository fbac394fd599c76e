// The application's clip handle over a clip interface.
#include "app/fileviewer/editing/fileviewer_clip.h"

#include "ui/component/comp_lock.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/ctrl_fileviewer.h"

namespace {

// Wraps a reference-counted interface object in a handle that application code can hold. A call
// that works on the clip's content first runs checked, which yields either a usable interface or a
// ready-made error, then holds the component lock just for the interface call, and passes the
// result through convert once unlocked. The handle owns one reference to the interface for its
// whole life: fromInterface adds it, and the destroy call that brings refCount to zero gives it
// back.
Kelda_Context *engineOf(UE2FileViewerClip *clip) { return clip->interfaceObject->context; }

// The checked handle's interface, or null after making the bad-handle error.
IClipClass *checked(UE2FileViewerClip *clip, UE2Error **error) {
  *error = nullptr;
  // A null handle has no client context to report through, so this error is made with a null one;
  // the case below can use the handle's own.
  if (clip == nullptr) {
    *error = UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle);
    return nullptr;
  }
  if (clip->application == nullptr || clip->interfaceObject == nullptr) {
    *error = UE2Error_createErrorNum(clip->clientContext, UE2Error_InvalidHandle);
    return nullptr;
  }
  return (IClipClass *)clip->interfaceObject;
}

// A null interface error stays null, which callers read as success, so the result can be returned
// directly.
UE2Error *convert(UE2FileViewerClip *clip, IErrorClass *e) {
  return e != nullptr ? UE2Error_fromInterface(clip->clientContext, e) : nullptr;
}

} // namespace

// The handle is allocated before the interface gains a reference, so running out of memory leaves
// the object's count as it was and there is nothing to undo.
UE2FileViewerClip *UE2FileViewerClip_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  if (application == nullptr || object == nullptr) return nullptr;
  UE2FileViewerClip *clip = (UE2FileViewerClip *)UE2Mem_calloc(1, sizeof *clip);
  if (clip == nullptr) return nullptr;
  clip->clientContext = application->client;
  clip->application = application;
  clip->refCount = 1;
  clip->interfaceObject = object;
  Comp_lock(object->context);
  IUnknownBaseClass_addRef(object);
  Comp_unlock(object->context);
  return clip;
}

UE2Error *UE2FileViewerClip_create(UE2Application *application, const char *, UE2FileViewerClip **out) {
  UE2ClientContext *client = application != nullptr ? application->client : nullptr;
  // Cleared before any check can fail, so a caller that passed out sees null on every error path.
  if (out != nullptr) *out = nullptr;
  if (client == nullptr || out == nullptr) return UE2Error_createErrorNum(client, UE2Error_BadArgument);
  if (client->engine == nullptr) return UE2Error_createErrorNum(client, UE2Error_NoComponent);
  Comp_lock(client->engine);
  IUnknownBaseClass *object = (IUnknownBaseClass *)IClipClass_create(client->engine, nullptr);
  // Unlocked before fromInterface, which takes the lock itself around its addRef.
  Comp_unlock(client->engine);
  if (object == nullptr) return UE2Error_createErrorNum(client, UE2Error_FactoryFailed);
  UE2FileViewerClip *clip = UE2FileViewerClip_fromInterface(application, object);
  Comp_lock(client->engine);
  // With a handle made, the count goes 1 at creation, 2 after fromInterface, 1 here. With no
  // handle it goes from 1 to 0, so this same line also disposes of the object on the out of memory
  // path.
  IUnknown_release(object); // the creation reference; the handle holds its own
  Comp_unlock(client->engine);
  if (clip == nullptr) return UE2Error_createOutOfMemory(client);
  *out = clip;
  return nullptr;
}

void UE2FileViewerClip_destroy(UE2FileViewerClip *clip) {
  // With refCount 2 the first call leaves 1 and returns; the second reaches 0 and tears the handle
  // down.
  if (clip == nullptr || --clip->refCount > 0) return;
  if (clip->interfaceObject != nullptr) {
    // Read before the release because engineOf goes through interfaceObject, which may no longer
    // exist by the time of the unlock.
    Kelda_Context *ctx = engineOf(clip);
    Comp_lock(ctx);
    IUnknown_release(clip->interfaceObject);
    Comp_unlock(ctx);
  }
  UE2Mem_free(clip);
}

IUnknownBaseClass *UE2FileViewerClip_getInterface(UE2FileViewerClip *clip) {
  return clip != nullptr ? clip->interfaceObject : nullptr;
}

UE2Error *UE2FileViewerClip_getText(UE2FileViewerClip *clip, char **text) {
  UE2Error *error;
  IClipClass *c = checked(clip, &error);
  if (c == nullptr) return error;
  Comp_lock(engineOf(clip));
  IErrorClass *e = IClipClass_getText(c, text);
  Comp_unlock(engineOf(clip));
  return convert(clip, e);
}

UE2Error *UE2FileViewerClip_getBounds(UE2FileViewerClip *clip, int32_t *left, int32_t *top, int32_t *right,
                                      int32_t *bottom) {
  UE2Error *error;
  IClipClass *c = checked(clip, &error);
  if (c == nullptr) return error;
  Comp_lock(engineOf(clip));
  IErrorClass *e = IClipClass_getBounds(c, left, top, right, bottom);
  Comp_unlock(engineOf(clip));
  return convert(clip, e);
}

UE2Error *UE2FileViewerClip_getCaptureTime(UE2FileViewerClip *clip, intptr_t *time) {
  UE2Error *error;
  IClipClass *c = checked(clip, &error);
  if (c == nullptr) return error;
  Comp_lock(engineOf(clip));
  IErrorClass *e = IClipClass_getCaptureTime(c, time);
  Comp_unlock(engineOf(clip));
  return convert(clip, e);
}

UE2Error *UE2FileViewerClip_getVisualRepresentation(UE2FileViewerClip *clip, UE2Bitmap **bitmap) {
  UE2Error *error;
  IClipClass *c = checked(clip, &error);
  if (c == nullptr) return error;
  // Tested after the handle and before the first write through bitmap.
  if (bitmap == nullptr) return UE2Error_createErrorNum(clip->clientContext, UE2Error_BadArgument);
  *bitmap = nullptr;
  IPBitmapClass *picture = nullptr;
  Comp_lock(engineOf(clip));
  IErrorClass *e = IClipClass_getVisualRepresentation(c, &picture);
  Comp_unlock(engineOf(clip));
  if (e != nullptr) return convert(clip, e);
  // No error and no picture is a success: the caller gets null in *bitmap and must test for it.
  if (picture == nullptr) return nullptr;
  *bitmap = UE2Bitmap_fromInterface(clip->application, (IUnknownBaseClass *)picture);
  Comp_lock(engineOf(clip));
  // Drops the reference this call received, whether or not a bitmap handle was made, so the out of
  // memory return below leaves nothing held.
  IUnknown_release((IUnknownBaseClass *)picture);
  Comp_unlock(engineOf(clip));
  return *bitmap != nullptr ? nullptr : UE2Error_createOutOfMemory(clip->clientContext);
}

UE2Error *UE2FileViewerClip_dumpClipboard(UE2FileViewerClip *clip) {
  UE2Error *error;
  IClipClass *c = checked(clip, &error);
  if (c == nullptr) return error;
  Comp_lock(engineOf(clip));
  IErrorClass *e = IClipClass_dumpClipboard(c);
  Comp_unlock(engineOf(clip));
  return convert(clip, e);
}
