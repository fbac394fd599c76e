// The document information view as the explorer screen sees it, in its
// "disabled" form: the screen never enables it, so choosing a document goes
// straight into the document view. Creating one fails with an error; every
// other operation accepts the missing view and does nothing.
#pragma once

struct UE2Application;
struct UE2Control;
struct UE2Error;

typedef struct DocumentInfoView DocumentInfoView;
typedef void (*DocumentInfoView_Callback)(void *userData);

struct UE2Error *DocumentInfoView_create(struct UE2Application *application, int mode, DocumentInfoView **out);
void DocumentInfoView_destroy(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_loadFileInfo(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_openDocument(DocumentInfoView *view, const char *url);
struct UE2Error *DocumentInfoView_show(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_hideAndClose(DocumentInfoView *view, DocumentInfoView_Callback callback,
                                               void *userData);
struct UE2Error *DocumentInfoView_close(DocumentInfoView *view);
int DocumentInfoView_isVisible(DocumentInfoView *view);
struct UE2Error *DocumentInfoView_setVisible(DocumentInfoView *view, int visible);
struct UE2Error *DocumentInfoView_getControl(DocumentInfoView *view, struct UE2Control **out);
