// The application's prompts: the not-editable warning, the delete
// questions, the text-entry dialogue and the answers to the engine's
// password requests (see fileviewer_document.h).
#include <string.h>

#include "app/explorer/screen/explorer_screen.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "libraries/platform/alien_services.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_application.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_inputrequest.h"

namespace {

UE2FileViewerApp *promptRecord(UE2Application *application) {
  void *data = nullptr;
  if (application != nullptr) UE2Application_getUserData(application, &data);
  return (UE2FileViewerApp *)data;
}

// Yes deletes the file the explorer asked about; a document shown in the
// information view is closed first, so that nothing holds the file. Every
// answer gives the explorer the focus back and forgets the path.
void deleteFileAnswered(UE2Application *application, UE2Panel *, void *, int answer, void *,
                        UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = promptRecord(application);
  if (answer == 1 && app != nullptr && app->deletePath != nullptr) {
    if (app->infoViewEnabled && app->explorer.explorerInfoView != nullptr) UE2Error_report(UE2FileViewerApp_closeView(app));
    UE2Error_report(UE2FileViewerExplorer_deleteFile(UE2FileViewerApp_explorerHost(app), app->deletePath));
  }
  UE2FileViewerDialog_hide(application, slot);
  if (app == nullptr) return;
  UE2Error_report(UE2FileViewerExplorer_setFocus(UE2FileViewerApp_explorerHost(app)));
  Pal_Mem_free(app->deletePath);
  app->deletePath = nullptr;
}

void deletePageAnswered(UE2Application *application, UE2Panel *, void *, int answer, void *,
                        UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = promptRecord(application);
  if (answer == 1 && app != nullptr) UE2Error_report(UE2FileViewer_deletePage(app->blades.fileViewer, app->pageToDelete));
  UE2FileViewerDialog_hide(application, slot);
}

// The text-entry dialogue's answer: the text on 1, none otherwise.
void textEntryAnswered(UE2Application *application, UE2Panel *, void *, int answer, void *,
                       UE2FileViewerDialog **slot) {
  UE2FileViewerApp *app = promptRecord(application);
  // The answer is what was typed into the field, not the text the dialog
  // was opened with.
  char *text = nullptr;
  if (answer == 1 && slot != nullptr && *slot != nullptr) {
    char *typed = nullptr;
    UE2Error_report(UE2FileViewerDialog_getText(application, slot, &typed));
    if (typed != nullptr) {
      size_t n = strlen(typed);
      text = (char *)Pal_Mem_malloc(n + 1);
      if (text != nullptr) memcpy(text, typed, n + 1);
      UE2Mem_free(typed);
    }
  }
  UE2FileViewerDialog_hide(application, slot);
  if (app == nullptr || app->blades.textEntryCallback == nullptr) {
    Pal_Mem_free(text);
    return;
  }
  void (*callback)(char *, void *) = app->blades.textEntryCallback;
  app->blades.textEntryCallback = nullptr;
  callback(text, app->blades.textEntryUserData);
}

// The password entered for the pending request answers it; it serves this
// load only.
void passwordEntered(char *text, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  UE2Error_report(UE2InputRequest_setPasswordValue(app->inputRequest, app->pendingRequest, text));
  Pal_Mem_free(app->enteredPassword);
  app->enteredPassword = text;
}

} // namespace

int UE2FileViewerApp_deleteQuestionText(const char *format, const char *name, char *out, size_t size) {
  if (format == nullptr || name == nullptr || out == nullptr || size == 0) return 0;
  size_t n = 0;
  int substituted = 0;
  for (const char *p = format; *p != '\0'; p++) {
    const char *piece = p;
    size_t length = 1;
    if (*p == '%') {
      if (p[1] != 's' || substituted) return 0;
      substituted = 1;
      piece = name;
      length = strlen(name);
      p++;
    }
    if (n + length >= size) return 0;
    memcpy(out + n, piece, length);
    n += length;
  }
  out[n] = '\0';
  return substituted;
}

void UE2FileViewerApp_showNotEditableWarning(UE2FileViewerApp *app) {
  if (app == nullptr || app->notEditableWarningShown || app->documentEditable || app->documentFailed ||
      UE2FileViewerApp_isHelpDocument(app, app->documentPath))
    return;
  UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, UE2FileViewerDialog_WarningKind,
                                           UE2FileViewerDialog_WarningType, 58, nullptr, nullptr, &app->warningDialog));
  app->notEditableWarningShown = 1;
}

void UE2FileViewerApp_showDeleteFileDialog(UE2FileViewerApp *app, const char *fileName) {
  if (app == nullptr || fileName == nullptr) return;
  char *format = nullptr;
  UE2Error_report(UE2Application_getResourceString(app->application, 64, &format));
  size_t size = (format != nullptr ? strlen(format) : 0) + strlen(fileName) + 1;
  char *text = (char *)Pal_Mem_malloc(size);
  // The file name goes in as it stands; a format with anything but its
  // one "%s" is not used.
  if (text != nullptr && UE2FileViewerApp_deleteQuestionText(format, fileName, text, size))
    UE2Error_report(
        UE2FileViewerApp_message(app->application, nullptr, 12, 5, 0, text, deleteFileAnswered, &app->questionDialog));
  Pal_Mem_free(text);
  UE2Mem_free(format);
}

void UE2FileViewerApp_showDeleteSlideDialog(UE2FileViewerApp *app, int index) {
  if (app == nullptr) return;
  app->pageToDelete = index;
  UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, 12, 6, 61, nullptr, deletePageAnswered,
                                            &app->questionDialog));
}

void UE2FileViewerApp_showDeleteWorksheetDialog(UE2FileViewerApp *app, int index) {
  if (app == nullptr) return;
  app->pageToDelete = index;
  UE2Error_report(UE2FileViewerApp_message(app->application, nullptr, 12, 6, 60, nullptr, deletePageAnswered,
                                            &app->questionDialog));
}

int UE2FileViewerApp_openTextEntryDialogue(UE2FileViewerApp *app, const char *initialText, int promptStringId,
                                           int multiLine, int password, int useHost, int hostValue,
                                           void (*callback)(char *text, void *userData), void *userData) {
  if (app == nullptr || callback == nullptr) return 0;
  char *prompt = nullptr;
  if (promptStringId != 0)
    UE2Error_report(UE2Application_getResourceString(app->application, promptStringId, &prompt));
  const UE2FileViewerApp_HostCallback &host = app->hostCallbacks[UE2FileViewerApp_StringRequest];
  int started = 0;
  if (useHost && host.function != nullptr) {
    typedef char *(*StringRequest)(void *, const char *, const char *, int, int, int, int, int);
    char *text = ((StringRequest)host.function)(host.userData, initialText, prompt, 0, multiLine != 0, password != 0,
                                                useHost, hostValue);
    if (text != nullptr) {
      char *o = text;
      for (const char *p = text; *p != '\0'; p++)
        if (*p != '\r') *o++ = *p;
      *o = '\0';
    }
    callback(text, userData);
    started = 1;
  } else {
    app->blades.textEntryCallback = callback;
    app->blades.textEntryUserData = userData;
    UE2Error *e = UE2FileViewerApp_message(app->application, nullptr, 12, password ? 10 : 9, promptStringId,
                                           initialText, textEntryAnswered, &app->questionDialog);
    started = e == nullptr && app->questionDialog != nullptr;
    UE2Error_report(e);
    if (!started) app->blades.textEntryCallback = nullptr;
  }
  UE2Mem_free(prompt);
  return started;
}

void UE2FileViewerApp_passwordRequested(uintptr_t, uintptr_t reserved, uintptr_t defaultPassword, void *data) {
  UE2FileViewerApp *app = (UE2FileViewerApp *)data;
  if (app == nullptr) return;
  app->pendingRequest = (intptr_t)reserved;
  app->documentProtected = 1;
  if (app->documentPassword == nullptr) {
    AlienDebug_output("FileViewer: password asked\n");
    if (!UE2FileViewerApp_openTextEntryDialogue(app, (const char *)defaultPassword, 10, 0, 1, 0, 0, passwordEntered,
                                                app))
      UE2Error_report(UE2InputRequest_setPasswordValue(app->inputRequest, app->pendingRequest, nullptr));
    return;
  }
  // The password this document opened with answers once more, then goes.
  UE2Error_report(UE2InputRequest_setPasswordValue(app->inputRequest, app->pendingRequest, app->documentPassword));
  Pal_Mem_free(app->enteredPassword);
  app->enteredPassword = app->documentPassword;
  app->documentPassword = nullptr;
}

void dialogTextEntryCallback(UE2Application *application, UE2Panel *dialog, void *a, int button, void *b,
                             UE2FileViewerDialog **dialogSlot) {
  textEntryAnswered(application, dialog, a, button, b, dialogSlot);
}
