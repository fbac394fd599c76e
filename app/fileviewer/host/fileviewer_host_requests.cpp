// The application's requests to the host: text entry, the clipboard, an
// image, a message to edit, hiding the inline text entry and the end of the
// application. Each request waits for the host's answer and gives a new
// copy of what the host accepted, or null.
#include <string.h>

#include "app/fileviewer/fileviewer_app.h"
#include "libraries/core/os_hooks.h"
#include "libraries/core/user_request.h"
#include "libraries/platform/alien_types.h"
#include "libraries/platform/error.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Null for a missing record or engine context. ask and shutdownFn test for it and then do nothing.
Quarel_Context *coreOf(UE2FileViewerApp *record) {
  return record != nullptr && record->engineContext != nullptr ? record->engineContext->core : nullptr;
}

// The inline text-entry information: {send text, secret, reset}.
void sendInlineTextEntry(Quarel_Context *core, intptr_t sendText, intptr_t secret) {
  // stringRequestFn starts an entry with {1, secret, 0}; textEntryCancelRequestFn ends one with
  // {0, 0, 0}.
  intptr_t data[3] = {sendText, secret, 0};
  OsHooks_sendInfoEvent(core, 0x1003D, data);
}

// Common path of the four requests that give text back. requestCb writes the copy through the
// address of the local out, so the answer must have come before this returns; without an accepted
// answer out stays null.
char *ask(UE2FileViewerApp *record, QuarelUserRequest_Type type, void *data) {
  Quarel_Context *core = coreOf(record);
  if (core == nullptr) return nullptr;
  char *out = nullptr;
  CommonUserRequest_request(core, nullptr, type, data, requestCb, &out);
  return out;
}

} // namespace

// The text is copied because the request structures live on the stack of the functions that call
// ask and are gone once those return. The caller owns the copy.
void requestCb(QuarelUserRequest_Request *request, void *userData, void *) {
  char **out = (char **)userData;
  if (request == nullptr || out == nullptr || request->result != QuarelUserRequest_Result_Accepted ||
      request->requestData == nullptr)
    return;
  const char *text = nullptr;
  // The type decides which structure requestData points to, so a new kind of request needs its own
  // case here; without one the default leaves the result null even when the host accepted.
  switch ((int)request->type) {
  case QuarelUserRequest_Type_String:
  case QuarelUserRequest_Type_ExcelCellEdit:
    text = ((QuarelUserRequest_String *)request->requestData)->string;
    break;
  case QuarelUserRequest_Type_GetClipboard:
    text = ((QuarelUserRequest_GetClipboard *)request->requestData)->string;
    break;
  case QuarelUserRequest_Type_GetImage:
    text = ((QuarelUserRequest_GetImage *)request->requestData)->image;
    break;
  case QuarelUserRequest_Type_MessageEdit:
    text = ((QuarelUserRequest_MessageEdit *)request->requestData)->resultMessage;
    break;
  default:
    return;
  }
  if (text == nullptr) return;
  *out = Ustring_strdup(text);
  // The caller sees null here just as for a refusal; only the mark tells that memory ran out.
  if (*out == nullptr) Error_setIgnoreErrOom();
}

// Only sends the event; the record is neither changed nor freed here.
void shutdownFn(void *userData) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  Quarel_Context *core = coreOf(record);
  if (core != nullptr) OsHooks_sendInfoEvent(core, 0x10009, nullptr);
}

// Null has two meanings: the host gave no text, or the entry was started inline and nothing is
// waited for. The inline way needs both the record's flag and the caller's permission.
char *stringRequestFn(void *userData, const char *defaultText, const char *caption,
                                       int maxChars, int multiline, int secret, int inlineAllowed, int stringType) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  if (record == nullptr) return nullptr;
  if (record->inlineTextEntry && inlineAllowed) {
    sendInlineTextEntry(coreOf(record), 1, secret);
    return nullptr;
  }
  QuarelUserRequest_String data;
  // Clears the fields that are not set below. The caption and default text are stored as pointers,
  // so they must stay valid until ask returns.
  memset(&data, 0, sizeof data);
  data.type = (QuarelUserRequest_StringType)stringType;
  data.stringDefault = defaultText;
  data.caption = caption;
  data.maxChar = maxChars;
  data.multiline = multiline;
  data.secret = secret;
  data.format.type = QuarelUserRequest_FormatSpec_None;
  return ask(record, QuarelUserRequest_Type_String, &data);
}

char *clipboardRequestFn(void *userData) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  QuarelUserRequest_GetClipboard data = {};
  return ask(record, QuarelUserRequest_Type_GetClipboard, &data);
}

char *imageRequestFn(void *userData, int kind) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  QuarelUserRequest_GetImage data = {};
  data.type = (QuarelUserRequest_ImageType)kind;
  return ask(record, QuarelUserRequest_Type_GetImage, &data);
}

// Without the inline flag stringRequestFn starts no inline entry, so there is nothing to hide.
void textEntryCancelRequestFn(void *userData) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  if (record == nullptr || !record->inlineTextEntry) return;
  sendInlineTextEntry(coreOf(record), 0, 0);
}

// Gives back only the edited message; a subject changed by the host is not returned.
char *messageEditFn(void *userData, const char *subject, const char *message) {
  UE2FileViewerApp *record = (UE2FileViewerApp *)userData;
  QuarelUserRequest_MessageEdit data;
  memset(&data, 0, sizeof data);
  data.type = MessageEdit_Type_Email;
  data.subject = subject;
  data.message = message;
  return ask(record, QuarelUserRequest_Type_MessageEdit, &data);
}
