// The image interface class: an interactive control that shows a picture
// as its background (usually a bitmap element set as the background),
// decoded at once or in the background.
//
// Besides the common and interactive slots it carries the settings that
// govern how that picture is decoded and drawn: the decode mode (1: in the
// background, with decode events), the asynchronous-request bits, the
// thumbnail display policy (2: the thumbnail while no magnification is
// needed, 6: whenever there is one), the subsample mode (mode, first,
// second) and four placeholder pictures shown while the picture loads.
// Decode mode, request bits and placeholders belong to the control's shape;
// policy and subsample mode to the control itself.
//
// Decode events (class 9, low word 0, the status bit that has just become
// set in the high word) reach slot 11 (onDecode) of the client event
// object with the code and, for 0x8 (the picture failed), an error made
// from the failure code. Slot 83 applies a UE2 property cache in one pass.
#pragma once

#include <stdint.h>

#include "ui/interfaces/ctrl_base.h"

enum {
  IControlImageClass_ID = 0x1060007,
  IControlImage_SlotCount = 85,
  IControlImage_EventClass = 9,
  IControlImage_ModelType = 15,
  // Flags of update beyond the common four.
  IControlImage_UpdateDecodeMode = 0x80,
  IControlImage_UpdateThumbnail = 0x100,
  IControlImage_UpdateSubsample = 0x200
};

// The decode codes (status bits of the background picture).
enum {
  IControlImage_InfoAsked = 0x1,
  IControlImage_SizeKnown = 0x2,
  IControlImage_Ready = 0x4,
  IControlImage_Failed = 0x8,
  IControlImage_DecodeFailed = 0x10,
  IControlImage_ThumbStarted = 0x20,
  IControlImage_Placeholder = 0x40,
  IControlImage_ThumbDecoded = 0x80,
  IControlImage_FullDecoded = 0x100,
  IControlImage_Kept = 0x200,
  IControlImage_Reset = 0x400,
  IControlImage_DecodeCodes = 0x7FF
};

typedef struct IControlImage_Methods {
  IControlInteractive_Methods interactive;
  IErrorClass *(*setRollover)(IControlObj *self, int32_t flag);                           // 73
  int32_t (*getRollover)(IControlObj *self);                                               // 74
  IErrorClass *(*setThumbnailDisplay)(IControlObj *self, int32_t policy);                 // 75
  int32_t (*getThumbnailDisplay)(IControlObj *self);                                       // 76
  IErrorClass *(*setDecodeMode)(IControlObj *self, int32_t mode);                         // 77
  int32_t (*getDecodeMode)(IControlObj *self);                                             // 78
  IErrorClass *(*setAsyncRequest)(IControlObj *self, uint32_t bits);                      // 79
  uint32_t (*getAsyncRequest)(IControlObj *self);                                          // 80
  IErrorClass *(*setSubsampleMode)(IControlObj *self, int32_t mode, int32_t first, int32_t second); // 81
  IErrorClass *(*getSubsampleMode)(IControlObj *self, int32_t *mode, int32_t *first, int32_t *second); // 82
  IErrorClass *(*update)(IControlObj *self, const int32_t *values, const uint32_t *mask, int32_t originX,
                         int32_t originY, int32_t visible, int32_t enabled, intptr_t data, int32_t decodeMode,
                         int32_t thumbnailPolicy, int32_t subsampleMode, int32_t subsampleFirst,
                         int32_t subsampleSecond, uint32_t flags);                        // 83
  // index 0..3; url: 8-bit UTF-8 text, or null to clear the entry.
  IErrorClass *(*setPlaceholder)(IControlObj *self, uint32_t index, const char *url);     // 84
} IControlImage_Methods;
ICONTROL_SLOT(IControlImage_Methods, setRollover, 73);
ICONTROL_SLOT(IControlImage_Methods, update, 83);
ICONTROL_SLOT(IControlImage_Methods, setPlaceholder, 84);
static_assert(sizeof(IControlImage_Methods) == IControlImage_SlotCount * sizeof(void *));

// A new image control with one reference, or null.
IUnknownBaseClass *IControlImageClass_new(Kelda_Context *ctx);
IErrorClass *IControlImageClass_initialise(IControlBaseClass *self, const char *name, intptr_t argument,
                                           struct UiModel *model);
void IControlImageClass_destructor(IUnknownBaseClass *self);
// 0, 0x1060000, 0x1060007 and the animation facet; not the interactive id.
IUnknownBaseClass *IControlImageClass_queryInterface(IUnknownBaseClass *self, InterfaceID id);
IErrorClass *IControlImageClass_registerEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                     uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlImageClass_deregisterEventHandler(IControlBaseClass *self, intptr_t ignored, uint32_t maskLow,
                                                       uint32_t maskHigh, IUnknownBaseClass *client);
IErrorClass *IControlImageClass_loadUiModel(IControlBaseClass *self, struct UiModel *model, const char *name,
                                            int32_t trigger);
uint32_t IControlImageClass_onEventhandler(void *record, struct UIControl_Control *source,
                                           const struct UIControl_Event *event);
IErrorClass *IControlImageClass_setRollover(IControlBaseClass *self, int32_t flag);
int32_t IControlImageClass_getRollover(IControlBaseClass *self);
IErrorClass *IControlImageClass_setThumbnailDisplay(IControlBaseClass *self, int32_t policy);
int32_t IControlImageClass_getThumbnailDisplay(IControlBaseClass *self);
IErrorClass *IControlImageClass_setDecodeMode(IControlBaseClass *self, int32_t mode);
int32_t IControlImageClass_getDecodeMode(IControlBaseClass *self);
IErrorClass *IControlImageClass_setAsyncRequest(IControlBaseClass *self, uint32_t bits);
uint32_t IControlImageClass_getAsyncRequest(IControlBaseClass *self);
IErrorClass *IControlImageClass_setSubsampleMode(IControlBaseClass *self, int32_t mode, int32_t first,
                                                 int32_t second);
IErrorClass *IControlImageClass_getSubsampleMode(IControlBaseClass *self, int32_t *mode, int32_t *first,
                                                 int32_t *second);
IErrorClass *IControlImageClass_update(IControlBaseClass *self, const int32_t *values, const uint32_t *mask,
                                       int32_t originX, int32_t originY, int32_t visible, int32_t enabled,
                                       intptr_t data, int32_t decodeMode, int32_t thumbnailPolicy,
                                       int32_t subsampleMode, int32_t subsampleFirst, int32_t subsampleSecond,
                                       uint32_t flags);
IErrorClass *IControlImageClass_setPlaceholder(IControlBaseClass *self, uint32_t index, const char *url);
