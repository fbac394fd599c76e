// The document-viewer control interface, the page control interface and
// the clip interface.
//
// The file-viewer class (0x106001B) is a panel whose implementation is the
// file-viewer control (ui/controls/document/fileviewer.h): it keeps the panel slots
// 0-102 and adds slots 103-188, each a thin forwarder that checks the
// object and its implementation, asserts the component lock and calls one
// implementation operation with its arguments unchanged. Results take one
// of five forms: an error object (E), success whatever the implementation
// did (S), nothing (V), a value (R: 1 without an implementation) or error 9
// for operations the control does not have (N). Its own events (class bits
// 0x101, low word 0, one bit of the high word) reach slots 11-37 of a
// client event object (IControlFileViewerEvent_Methods); pointer, key and
// the other common events go through the panel's delivery.
//
// The page class (0xC0F0CD) is an interactive control that shows one page
// of the document a file-viewer control has open; it remembers the page
// last asked for (-1 at first) and skips a repeated request. Its loading
// events reach slot 11 of a page event object.
//
// A clip (0x106001D) owns one clipboard item (libraries/editing): the
// document control fills it (copyClip) and reads it (pasteClip); the clip
// itself only reads it: picture, capture time, bounds and text.
//
// Rectangles: setFocusableRectangle, setReservedRectangle and getActiveArea
// take and give edges (x0, y0, x1, y1) in the control's pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ui/interfaces/ctrl_panel.h"

struct Clipboard_Object;
struct CtrlRunTimeContext;
struct IPBitmapClass;

enum {
  IControlFileViewerClass_ID = 0x106001B,
  IControlFileViewer_SlotCount = 189,
  IControlFileViewer_EventClass = 0x101,
  IControlFileViewerEventClass_ID = 0x1050011,
  IControlFileViewerEvent_SlotCount = 38,
  IControlPageClass_ID = 0xC0F0CD,
  IControlPage_SlotCount = 87,
  IControlPage_EventClass = 0x401,
  IClipClass_ID = 0x106001D,
  IClip_SlotCount = 8,
  IControlFileViewer_NotAvailable = 9
};

/* ---- the clip interface ------------------------------------------------------------------ */

typedef struct IClipClass {
  IUnknownBaseClass base;
  struct Clipboard_Object *object;             // owned
  struct CtrlRunTimeContext *runTimeContext;   // not owned, may be null
} IClipClass;

typedef struct IClip_Methods {
  IUnknown_Methods unknown;
  // A new bitmap element showing a copy of the picture (the caller's), or
  // null and success for an empty clip.
  IErrorClass *(*getVisualRepresentation)(IClipClass *clip, struct IPBitmapClass **out); // 3
  IErrorClass *(*getCaptureTime)(IClipClass *clip, intptr_t *seconds);                    // 4
  IErrorClass *(*getBounds)(IClipClass *clip, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
  // A new UTF-8 text the caller frees with Pal_Mem_free.
  IErrorClass *(*getText)(IClipClass *clip, char **text);                                 // 6
  IErrorClass *(*dumpClipboard)(IClipClass *clip);                                        // 7
} IClip_Methods;
static_assert(sizeof(IClip_Methods) == IClip_SlotCount * sizeof(void *));

// A new empty clip with one reference, its item made at once; null for a
// null context or when memory fails.
IClipClass *IClipClass_new(Kelda_Context *ctx);
IClipClass *IClipClass_create(Kelda_Context *ctx, struct CtrlRunTimeContext *runTimeContext);
// The clip's item, borrowed; null for a null clip.
struct Clipboard_Object *IClipClass_getObject(IClipClass *clip);
void IClipClass_destructor(IUnknownBaseClass *clip);
IUnknownBaseClass *IClipClass_queryInterface(IUnknownBaseClass *clip, InterfaceID id);
IErrorClass *IClipClass_getVisualRepresentation(IClipClass *clip, struct IPBitmapClass **out);
IErrorClass *IClipClass_getCaptureTime(IClipClass *clip, intptr_t *seconds);
IErrorClass *IClipClass_getBounds(IClipClass *clip, int32_t *x1, int32_t *y1, int32_t *x2, int32_t *y2);
IErrorClass *IClipClass_getText(IClipClass *clip, char **text);
IErrorClass *IClipClass_dumpClipboard(IClipClass *clip);

/* ---- the file-viewer class ---------------------------------------------------------------- */

// The last document-attributes value delivered is kept per registration
// (IControlBase_EventHandler::lastDocAttributes, 0 at first, never reset),
// so that every client hears each change.
typedef struct IControlFileViewerClass {
  IControlPanelClass panel;
} IControlFileViewerClass;

typedef IControlBaseClass IFvObj;

typedef struct IControlFileViewer_Methods {
  IControlPanel_Methods panel;
  IErrorClass *(*openDocument)(IFvObj *self, const char *fileName);                     // 103
  IErrorClass *(*closeDocument)(IFvObj *self);                                          // 104
  IErrorClass *(*saveDocument)(IFvObj *self, const char *fileName);                     // 105
  IErrorClass *(*exportDocument)(IFvObj *self, const char *fileName);                   // 106
  IErrorClass *(*sendDocument)(IFvObj *self, const char *fileName);                     // 107
  IErrorClass *(*exportAndSendDocument)(IFvObj *self, const char *fileName);            // 108
  IErrorClass *(*printDocument)(IFvObj *self, const int32_t *pages, int32_t pageCount, int32_t copies,
                                const char *printer, uint8_t colour, int32_t emulation,
                                int32_t quality); // 109
  IErrorClass *(*searchForPrinters)(IFvObj *self, int32_t ignored);                     // 110
  IErrorClass *(*setDocumentZoom)(IFvObj *self, uint32_t zoom, int32_t x, int32_t y, int32_t phase,
                                  int32_t profile, int32_t duration); // 111
  IErrorClass *(*requestDocumentZoom)(IFvObj *self);                                    // 112
  IErrorClass *(*setDocumentPosition)(IFvObj *self, int32_t x, int32_t y);              // 113
  IErrorClass *(*getCurrentPagePosition)(IFvObj *self, int32_t *x, int32_t *y, int32_t *width,
                                         int32_t *height); // 114
  IErrorClass *(*requestDocumentPosition)(IFvObj *self);                                // 115
  IErrorClass *(*setFlowMode)(IFvObj *self, int32_t mode);                              // 116
  IErrorClass *(*requestFlowMode)(IFvObj *self);                                        // 117
  IErrorClass *(*getPageDimensions)(IFvObj *self, int32_t page, int32_t scaling, int32_t *width,
                                    int32_t *height); // 118
  IErrorClass *(*setDocumentPage)(IFvObj *self, int32_t page);                          // 119
  IErrorClass *(*setDocumentPageFromSource)(IFvObj *self, int32_t source, int32_t page); // 120
  IErrorClass *(*setFlowModeTextSize)(IFvObj *self, int32_t size);                      // 121
  IErrorClass *(*panDocumentPosition)(IFvObj *self, int32_t position, int32_t kind);    // 122
  IErrorClass *(*panDocumentBy)(IFvObj *self, int32_t dx, int32_t dy, int32_t kind);    // 123
  IErrorClass *(*panToAnchor)(IFvObj *self, const char *anchor);                        // 124
  void (*requestSelectionRegion)(IFvObj *self);                                         // 125
  void (*setSelectionPoint)(IFvObj *self, int32_t kind, int32_t x, int32_t y);          // 126
  IErrorClass *(*setSelectionPosition)(IFvObj *self, int32_t x, int32_t y);             // 127
  IErrorClass *(*setSelectionDimensions)(IFvObj *self, int32_t width, int32_t height);  // 128
  IErrorClass *(*setSelectionBounds)(IFvObj *self, int32_t x, int32_t y, int32_t width,
                                     int32_t height); // 129
  IErrorClass *(*cancelSelection)(IFvObj *self);                                        // 130
  IErrorClass *(*copyClip)(IFvObj *self, IClipClass *clip, int32_t flags);              // 131
  IErrorClass *(*setClipText)(IFvObj *self, IClipClass *clip, const char *text);        // 132
  IErrorClass *(*pasteClip)(IFvObj *self, IClipClass *clip, int32_t mode, int32_t x, int32_t y,
                            intptr_t *result); // 133
  IErrorClass *(*insertImage)(IFvObj *self, const char *fileName);                      // 134
  IErrorClass *(*removeDraggedSelection)(IFvObj *self, IClipClass *clip);               // 135
  IErrorClass *(*searchStart)(IFvObj *self, const char *text, int32_t option, int32_t a,
                              int32_t b); // 136
  IErrorClass *(*searchStartList)(IFvObj *self, const char *text, int32_t option, int32_t a, int32_t b,
                                  int32_t list, int32_t before, int32_t after); // 137
  void (*searchForward)(IFvObj *self);                                                  // 138
  void (*searchBackward)(IFvObj *self);                                                 // 139
  void (*searchGotoPage)(IFvObj *self, int32_t ignored);                                // 140
  void (*searchCancel)(IFvObj *self);                                                   // 141
  void (*searchSnapToResultId)(IFvObj *self, int32_t id);                               // 142
  void (*panToSelection)(IFvObj *self, int32_t flag);                                   // 143
  IErrorClass *(*setAutoGesture)(IFvObj *self, int32_t mode);                           // 144
  int32_t (*getAutoGesture)(IFvObj *self);                                              // 145
  int32_t (*getTouchCount)(IFvObj *self);                                               // 146
  IErrorClass *(*setZoomCentre)(IFvObj *self, int32_t x, int32_t y);                    // 147
  uint32_t (*getDocumentItemTypeAtPosition)(IFvObj *self, int32_t x, int32_t y, int32_t distance); // 148
  IErrorClass *(*setInsertionPoint)(IFvObj *self, int32_t x, int32_t y);                // 149
  IErrorClass *(*setSelectionStyle)(IFvObj *self, const char *style);                   // 150
  // The text is in and out: it names the properties wanted, and comes back
  // as a new text with their values.
  IErrorClass *(*getSelectionStyle)(IFvObj *self, char **style);                        // 151
  IErrorClass *(*setSelectionText)(IFvObj *self, const char *text);                     // 152
  IErrorClass *(*getSelectionText)(IFvObj *self, char **text);                          // 153
  IErrorClass *(*getSelectionDescriptor)(IFvObj *self);                                 // 154
  IErrorClass *(*getSelectionInsertionIndex)(IFvObj *self);                             // 155
  IErrorClass *(*setSelectionCellFormat)(IFvObj *self, const char *format);             // 156
  IErrorClass *(*getSelectionCellFormat)(IFvObj *self, char **format);                  // 157
  IErrorClass *(*tableDeleteRowColumn)(IFvObj *self, int32_t kind);                     // 158
  IErrorClass *(*tableInsertRowColumn)(IFvObj *self, int32_t kind);                     // 159
  IErrorClass *(*tableSetRowSize)(IFvObj *self, int32_t size);                          // 160
  IErrorClass *(*tableGetRowSize)(IFvObj *self, int32_t *size);                         // 161
  IErrorClass *(*tableSetColumnSize)(IFvObj *self, int32_t size);                       // 162
  IErrorClass *(*tableGetColumnSize)(IFvObj *self, int32_t *size);                      // 163
  IErrorClass *(*tableMergeSelectedCells)(IFvObj *self);                                // 164
  IErrorClass *(*tableUnmergeSelectedCells)(IFvObj *self);                              // 165
  IErrorClass *(*editPage)(IFvObj *self, int32_t kind);                                 // 166
  IErrorClass *(*movePage)(IFvObj *self, int32_t from, int32_t to);                     // 167
  IErrorClass *(*duplicatePage)(IFvObj *self, int32_t page, int32_t position);          // 168
  IErrorClass *(*deletePage)(IFvObj *self, int32_t page);                               // 169
  IErrorClass *(*addPage)(IFvObj *self, int32_t position);                              // 170
  IErrorClass *(*undoOperation)(IFvObj *self);                                          // 171
  IErrorClass *(*getNumberOfUndoOperations)(IFvObj *self, int32_t *count);              // 172
  IErrorClass *(*redoOperation)(IFvObj *self);                                          // 173
  IErrorClass *(*getNumberOfRedoOperations)(IFvObj *self, int32_t *count);              // 174
  IErrorClass *(*setFocusableRectangle)(IFvObj *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1); // 175
  IErrorClass *(*setReservedRectangle)(IFvObj *self, int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // 176
  IErrorClass *(*enforceFocusableRectangle)(IFvObj *self, int32_t on);                  // 177
  IErrorClass *(*setDocAttribute)(IFvObj *self, int32_t attribute, int32_t value);      // 178
  IErrorClass *(*getDocAttribute)(IFvObj *self, int32_t attribute, int32_t *value);     // 179
  IErrorClass *(*getDocFileType)(IFvObj *self, int32_t *type);                          // 180
  IErrorClass *(*insertAutoshapeAtPosition)(IFvObj *self, const char *kind, const char *argument, int32_t x,
                                            int32_t y); // 181
  IErrorClass *(*getSingleViewState)(IFvObj *self, int32_t index, intptr_t *name, int32_t *v1, int32_t *v2,
                                     int32_t *v3, int32_t *v4, int32_t *v5, int32_t *v6); // 182
  IErrorClass *(*setSingleViewState)(IFvObj *self, int32_t index, intptr_t name, int32_t v1, int32_t v2,
                                     int32_t v3, int32_t v4, int32_t v5, int32_t v6); // 183
  void (*getActiveArea)(IFvObj *self, int32_t *x0, int32_t *y0, int32_t *x1, int32_t *y1); // 184
  IErrorClass *(*getPageTransition)(IFvObj *self, int32_t section, char **text);        // 185
  IErrorClass *(*startTransaction)(IFvObj *self);                                       // 186
  IErrorClass *(*stopTransaction)(IFvObj *self);                                        // 187
  IErrorClass *(*cancelTransaction)(IFvObj *self);                                      // 188
} IControlFileViewer_Methods;
ICONTROL_SLOT(IControlFileViewer_Methods, openDocument, 103);
ICONTROL_SLOT(IControlFileViewer_Methods, requestSelectionRegion, 125);
ICONTROL_SLOT(IControlFileViewer_Methods, copyClip, 131);
ICONTROL_SLOT(IControlFileViewer_Methods, searchStart, 136);
ICONTROL_SLOT(IControlFileViewer_Methods, setAutoGesture, 144);
ICONTROL_SLOT(IControlFileViewer_Methods, getSelectionDescriptor, 154);
ICONTROL_SLOT(IControlFileViewer_Methods, editPage, 166);
ICONTROL_SLOT(IControlFileViewer_Methods, setFocusableRectangle, 175);
ICONTROL_SLOT(IControlFileViewer_Methods, getSingleViewState, 182);
ICONTROL_SLOT(IControlFileViewer_Methods, cancelTransaction, 188);
static_assert(sizeof(IControlFileViewer_Methods) == IControlFileViewer_SlotCount * sizeof(void *));

// The slots of a file-viewer client event object (interface id 0x1050011):
// the common client slots 0-10, then the document events.
typedef struct IUnknownBaseClass IFvClient;
typedef struct IControlFileViewerEvent_Methods {
  IUnknown_Methods unknown;
  void *common[8]; // 3-10: focus, mouse, gesture, key, rollover, rollout, drag, drag over
  uintptr_t (*onDocumentLoading)(IFvClient *c, intptr_t data);                          // 11
  uintptr_t (*onDocumentLoaded)(IFvClient *c, intptr_t data);                           // 12
  uintptr_t (*onDocumentProgress)(IFvClient *c, intptr_t a, intptr_t b, intptr_t d);    // 13
  uintptr_t (*onDocumentClosed)(IFvClient *c);                                          // 14
  // The error object is the client's (null for none).
  uintptr_t (*onError)(IFvClient *c, intptr_t kind, IErrorClass *error);                // 15
  uintptr_t (*onZoom)(IFvClient *c, intptr_t zoom, intptr_t minimum, intptr_t maximum, intptr_t phase); // 16
  uintptr_t (*onFlowMode)(IFvClient *c, intptr_t mode);                                 // 17
  uintptr_t (*onDocumentScroll)(IFvClient *c, intptr_t value);                          // 18
  // The rectangle is valid only during the call.
  uintptr_t (*onPan)(IFvClient *c, const int32_t *rectangle, intptr_t phase);           // 19
  uintptr_t (*onPanLimits)(IFvClient *c, intptr_t value);                               // 20
  uintptr_t (*onDocumentInfo)(IFvClient *c, intptr_t a, intptr_t b, intptr_t d);        // 21
  uintptr_t (*onFocusInfo)(IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, intptr_t f); // 22
  uintptr_t (*onPageChange)(IFvClient *c, intptr_t page, intptr_t value);               // 23
  uintptr_t (*onRefreshThumbnail)(IFvClient *c, intptr_t page);                         // 24
  uintptr_t (*onSearch)(IFvClient *c, intptr_t a, intptr_t b, intptr_t d, intptr_t e, intptr_t f, intptr_t g,
                        intptr_t text); // 25
  uintptr_t (*onDocPosChanged)(IFvClient *c);                                           // 26
  uintptr_t (*onHqRenderComplete)(IFvClient *c);                                        // 27
  uintptr_t (*onSelectionRegion)(IFvClient *c, intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4, intptr_t v5,
                                 intptr_t v6, intptr_t v7, intptr_t v8, intptr_t v9, intptr_t v10,
                                 intptr_t v11, intptr_t v12); // 28
  uintptr_t (*onDocAttributesChanged)(IFvClient *c, intptr_t value);                    // 29
  uintptr_t (*onEditResult)(IFvClient *c, intptr_t value);                              // 30
  uintptr_t (*onDocumentLayout)(IFvClient *c, intptr_t value);                          // 31
  uintptr_t (*onTransactionChanged)(IFvClient *c, intptr_t a, intptr_t b);              // 32
  uintptr_t (*onSend)(IFvClient *c, intptr_t a, intptr_t b);                            // 33
  uintptr_t (*onPrint)(IFvClient *c, intptr_t a, intptr_t b);                           // 34
  uintptr_t (*onPrintProgress)(IFvClient *c, intptr_t a, intptr_t b);                   // 35
  uintptr_t (*onPrinterFound)(IFvClient *c, intptr_t id, intptr_t name, intptr_t description,
                              intptr_t emulation, uint8_t colour); // 36
  uintptr_t (*onSearchForPrinters)(IFvClient *c, intptr_t value);                       // 37
} IControlFileViewerEvent_Methods;
static_assert(sizeof(IControlFileViewerEvent_Methods) == IControlFileViewerEvent_SlotCount * sizeof(void *));

IUnknownBaseClass *IControlFileViewerClass_new(Kelda_Context *ctx);
IErrorClass *IControlFileViewerClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                                struct UiModel *model);
IUnknownBaseClass *IControlFileViewerClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlFileViewerClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                          uint32_t maskLow, uint32_t maskHigh,
                                                          IUnknownBaseClass *client);
IErrorClass *IControlFileViewerClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                            uint32_t maskLow, uint32_t maskHigh,
                                                            IUnknownBaseClass *client);
uint32_t IControlFileViewerClass_onEventhandler(void *record, struct UIControl_Control *source,
                                                const struct UIControl_Event *event);
// The table every file-viewer object shares (filled on each construction).
void IControlFileViewer_fill(void *table);

/* ---- the page class ------------------------------------------------------------------------ */

typedef struct IControlPageClass {
  IControlInteractiveClass interactive;
  int32_t rememberedPage; // the page last given to setPage; -1 after initialisation
} IControlPageClass;

typedef struct IControlPage_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*setDocument)(IControlObj *self, IUnknownBaseClass *fileViewer);         // 73
  IErrorClass *(*setPage)(IControlObj *self, int32_t page);                             // 74
  IErrorClass *(*getPage)(IControlObj *self, int32_t *page);                            // 75
  IErrorClass *(*fitTo)(IControlObj *self, int32_t a, int32_t b);                       // 76
  // The title is a new 16-bit text the caller frees with Pal_Mem_free.
  IErrorClass *(*getTitle)(IControlObj *self, int32_t word, uint16_t **title);          // 77
  IErrorClass *(*setFlowMode)(IControlObj *self, int32_t mode);                         // 78
  int32_t (*getFlowMode)(IControlObj *self);                                            // 79
  IErrorClass *(*setOnDemandConfig)(IControlObj *self, intptr_t config);                // 80
  IErrorClass *(*setSynchronous)(IControlObj *self, int32_t on);                        // 81
  IErrorClass *(*getSynchronous)(IControlObj *self, int32_t *on);                       // 82
  // Capabilities, start flag, end flag, a word, then start x, y, end 1 x,
  // y, end 2 x, y, box top-left x, y and bottom-right x, y (screen pixels).
  // Outputs that do not apply keep what they held.
  IErrorClass *(*getSelectionLimits)(IControlObj *self, int32_t *capabilities, int32_t *startFlag,
                                     int32_t *endFlag, int32_t *word, int32_t *startX, int32_t *startY,
                                     int32_t *end1X, int32_t *end1Y, int32_t *end2X, int32_t *end2Y,
                                     int32_t *boxX0, int32_t *boxY0, int32_t *boxX1, int32_t *boxY1); // 83
  uint32_t (*getDocumentItemTypeAtPosition)(IControlObj *self, int32_t x, int32_t y, int32_t distance); // 84
  // The URL is a new UTF-8 text the caller frees with Pal_Mem_free; null
  // when no link is near.
  IErrorClass *(*getLinkUrlAtPosition)(IControlObj *self, int32_t x, int32_t y, int32_t distance,
                                       char **url); // 85
  IErrorClass *(*setCacheZooming)(IControlObj *self, int32_t on);                       // 86
} IControlPage_Methods;
ICONTROL_SLOT(IControlPage_Methods, setDocument, 73);
ICONTROL_SLOT(IControlPage_Methods, setCacheZooming, 86);
static_assert(sizeof(IControlPage_Methods) == IControlPage_SlotCount * sizeof(void *));

IUnknownBaseClass *IControlPageClass_new(Kelda_Context *ctx);
// Null object: 8; otherwise the remembered page becomes -1 and the
// interactive initialise runs.
IErrorClass *IControlPageClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                          struct UiModel *model);
void IControlPageClass_destructor(IUnknownBaseClass *self);
IUnknownBaseClass *IControlPageClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlPageClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                    uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlPageClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored,
                                                      uint32_t maskLow, uint32_t maskHigh,
                                                      IUnknownBaseClass *client);
uint32_t IControlPageClass_onEventhandler(void *record, struct UIControl_Control *source,
                                          const struct UIControl_Event *event);
IErrorClass *IControlPageClass_setDocument(IControlBaseClass *self, IUnknownBaseClass *fileViewer);
IErrorClass *IControlPageClass_setPage(IControlBaseClass *self, int32_t page);
IErrorClass *IControlPageClass_getPage(IControlBaseClass *self, int32_t *page);
IErrorClass *IControlPageClass_fitTo(IControlBaseClass *self, int32_t a, int32_t b);
IErrorClass *IControlPageClass_getTitle(IControlBaseClass *self, int32_t word, uint16_t **title);
IErrorClass *IControlPageClass_setFlowMode(IControlBaseClass *self, int32_t mode);
int32_t IControlPageClass_getFlowMode(IControlBaseClass *self);
IErrorClass *IControlPageClass_setOnDemandConfig(IControlBaseClass *self, intptr_t config);
IErrorClass *IControlPageClass_setSynchronous(IControlBaseClass *self, int32_t on);
IErrorClass *IControlPageClass_getSynchronous(IControlBaseClass *self, int32_t *on);
IErrorClass *IControlPageClass_getSelectionLimits(IControlBaseClass *self, int32_t *capabilities,
                                                  int32_t *startFlag, int32_t *endFlag, int32_t *word,
                                                  int32_t *startX, int32_t *startY, int32_t *end1X,
                                                  int32_t *end1Y, int32_t *end2X, int32_t *end2Y,
                                                  int32_t *boxX0, int32_t *boxY0, int32_t *boxX1,
                                                  int32_t *boxY1);
uint32_t IControlPageClass_getDocumentItemTypeAtPosition(IControlBaseClass *self, int32_t x, int32_t y,
                                                         int32_t distance);
IErrorClass *IControlPageClass_getLinkUrlAtPosition(IControlBaseClass *self, int32_t x, int32_t y,
                                                    int32_t distance, char **url);
IErrorClass *IControlPageClass_setCacheZooming(IControlBaseClass *self, int32_t on);
