// UE2 input requests: the application's handle to an input-request control
// (ui/interfaces/ctrl_inputrequest.h), the invisible control through which
// it answers the engine's questions to the user: a login, a string, a
// document password, whether a search goes on to the next page.
//
// Setting a handler also makes the control the engine's handler of that
// kind of user request (a null handler gives the kind back). Each handler
// runs on the UE2 event thread with (input-request handle, reserved word,
// the question's values…, user data); the reserved word is always 0 and is
// given back unchanged with the answer. Strings among the values are
// copies that live for the call. The answer may come at once from the
// handler or later (after a dialogue); the answer's strings are copied.
// Only the last question is pending: a newer one answers the older with
// its refusal.
//
// The control is not interactive and has no batch update: no property
// cache is ever opened on it.
#pragma once

#include <stdarg.h>
#include <stdint.h>

#include "ui/ue2/base/ue2_control.h"

typedef struct UE2InputRequest { UE2Control control; } UE2InputRequest;

// (handle, reserved, fields wanted, URL, digest flag, default user name,
// default password, realm, host, user data).
typedef UE2Event_Handler9 UE2InputRequest_AuthenticationHandler;
// (handle, reserved, default string, caption, maximum characters,
// multi-line, secret, input format kind, input required, format
// specification, user data).
typedef UE2Event_Handler10 UE2InputRequest_StringHandler;
// (handle, reserved, default password, user data).
typedef UE2Event_Handler3 UE2InputRequest_PasswordHandler;
// (handle, reserved, page, user data).
typedef UE2Event_Handler3 UE2InputRequest_SearchNextPageHandler;

UE2Error *UE2InputRequest_create(struct UE2Application *application, UE2InputRequest **out);
void UE2InputRequest_destroy(UE2InputRequest *handle);
UE2InputRequest *UE2InputRequest_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
UE2InputRequest *UE2InputRequest_fromControl(UE2Control *handle, int addReference);
IUnknownBaseClass *UE2InputRequest_getInterface(UE2InputRequest *handle);
// Checks the handle and opens nothing (the control has no batch update to
// flush a cache into).
UE2Error *UE2InputRequest_beginPropertyCache(UE2InputRequest *handle);

UE2Error *UE2InputRequest_setAuthenticationHandler(UE2InputRequest *handle,
                                                   UE2InputRequest_AuthenticationHandler handler, void *userData);
UE2Error *UE2InputRequest_setStringHandler(UE2InputRequest *handle, UE2InputRequest_StringHandler handler,
                                           void *userData);
UE2Error *UE2InputRequest_setPasswordHandler(UE2InputRequest *handle, UE2InputRequest_PasswordHandler handler,
                                             void *userData);
UE2Error *UE2InputRequest_setSearchNextPageHandler(UE2InputRequest *handle,
                                                   UE2InputRequest_SearchNextPageHandler handler, void *userData);

// Answers; one of the wrong kind, or with no question pending, does
// nothing and succeeds.
UE2Error *UE2InputRequest_setAuthenticationValues(UE2InputRequest *handle, intptr_t reserved, const char *userName,
                                                  const char *password);
UE2Error *UE2InputRequest_setStringValue(UE2InputRequest *handle, intptr_t reserved, const char *text);
UE2Error *UE2InputRequest_setPasswordValue(UE2InputRequest *handle, intptr_t reserved, const char *password);
// goOn non-zero: the search goes on to the next page.
UE2Error *UE2InputRequest_setSearchNextPageValue(UE2InputRequest *handle, intptr_t reserved, int32_t goOn);

// The common control operations (ue2_control.h) under this type's names.
UE2Error *UE2InputRequest_getName(UE2InputRequest *handle, char **out);
UE2Error *UE2InputRequest_setName(UE2InputRequest *handle, const char *name);
UE2Error *UE2InputRequest_getID(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_setFlag(UE2InputRequest *handle, int32_t index, int32_t on);
UE2Error *UE2InputRequest_getFlag(UE2InputRequest *handle, int32_t index, int32_t *out);
UE2Error *UE2InputRequest_setVisible(UE2InputRequest *handle, int32_t visible);
UE2Error *UE2InputRequest_getVisible(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_getDisplayed(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_setEnabled(UE2InputRequest *handle, int32_t enabled);
UE2Error *UE2InputRequest_getEnabled(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_setFocus(UE2InputRequest *handle);
UE2Error *UE2InputRequest_getFocus(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_setOrigin(UE2InputRequest *handle, int32_t x, int32_t y);
UE2Error *UE2InputRequest_getOrigin(UE2InputRequest *handle, int32_t *x, int32_t *y);
UE2Error *UE2InputRequest_setData(UE2InputRequest *handle, intptr_t data);
UE2Error *UE2InputRequest_getData(UE2InputRequest *handle, intptr_t *out);
UE2Error *UE2InputRequest_setAcceleratorKey(UE2InputRequest *handle, int32_t key);
UE2Error *UE2InputRequest_getAcceleratorKey(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_setFocusIndex(UE2InputRequest *handle, int32_t index);
UE2Error *UE2InputRequest_getFocusIndex(UE2InputRequest *handle, int32_t *out);
UE2Error *UE2InputRequest_positionBelow(UE2InputRequest *handle, UE2Control *other);
UE2Error *UE2InputRequest_positionAbove(UE2InputRequest *handle, UE2Control *other);
UE2Error *UE2InputRequest_applyEffect(UE2InputRequest *handle, void *effect);
UE2Error *UE2InputRequest_applyStyle(UE2InputRequest *handle, const char *name);
UE2Error *UE2InputRequest_setStyle(UE2InputRequest *handle, const char *name);
UE2Error *UE2InputRequest_addConstraint(UE2InputRequest *handle, int32_t constraint, int32_t value);
UE2Error *UE2InputRequest_addPercentageConstraint(UE2InputRequest *handle, int32_t constraint, int32_t percent);
UE2Error *UE2InputRequest_removeConstraints(UE2InputRequest *handle, int32_t constraint);
UE2Error *UE2InputRequest_setPropertyInternal(UE2InputRequest *handle, uint32_t number, int32_t value);
UE2Error *UE2InputRequest_setProperty(UE2InputRequest *handle, uint32_t number, int32_t value);
UE2Error *UE2InputRequest_setPosition(UE2InputRequest *handle, int32_t x, int32_t y);
UE2Error *UE2InputRequest_setDimensions(UE2InputRequest *handle, int32_t width, int32_t height);
UE2Error *UE2InputRequest_setScale(UE2InputRequest *handle, int32_t xPercent, int32_t yPercent);
UE2Error *UE2InputRequest_setAlpha(UE2InputRequest *handle, int32_t alpha);
UE2Error *UE2InputRequest_setRotation(UE2InputRequest *handle, int32_t rotation);
UE2Error *UE2InputRequest_getPropertyInternal(UE2InputRequest *handle, uint32_t number, int32_t *out);
UE2Error *UE2InputRequest_getProperty(UE2InputRequest *handle, uint32_t number, int32_t *out);
UE2Error *UE2InputRequest_getPosition(UE2InputRequest *handle, int32_t *x, int32_t *y);
UE2Error *UE2InputRequest_getDimensions(UE2InputRequest *handle, int32_t *width, int32_t *height);
UE2Error *UE2InputRequest_getScale(UE2InputRequest *handle, int32_t *xPercent, int32_t *yPercent);
UE2Error *UE2InputRequest_getAlpha(UE2InputRequest *handle, uint8_t *out);
UE2Error *UE2InputRequest_getRotation(UE2InputRequest *handle, int16_t *out);
UE2Error *UE2InputRequest_setPropertyMatrix3d(UE2InputRequest *handle, uint32_t number, const int32_t *matrix);
UE2Error *UE2InputRequest_getPropertyMatrix3d(UE2InputRequest *handle, uint32_t number, int32_t *matrix);
UE2Error *UE2InputRequest_getRenderBounds(UE2InputRequest *handle, int32_t *x, int32_t *y, int32_t *width,
                                          int32_t *height);
UE2Error *UE2InputRequest_getImageSnapshot(UE2InputRequest *handle, int32_t x, int32_t y, int32_t width,
                                           int32_t height, UE2Bitmap **out);
UE2Error *UE2InputRequest_setBorder(UE2InputRequest *handle, UE2Border *border);
UE2Error *UE2InputRequest_getBorder(UE2InputRequest *handle, UE2Border **out);
UE2Error *UE2InputRequest_setBackground(UE2InputRequest *handle, UE2Background *background);
UE2Error *UE2InputRequest_getBackground(UE2InputRequest *handle, UE2Background **out);
UE2Error *UE2InputRequest_setMesh(UE2InputRequest *handle, UE2Mesh *mesh);
UE2Error *UE2InputRequest_getMesh(UE2InputRequest *handle, UE2Mesh **out);
UE2Error *UE2InputRequest_setBorderProperties(UE2InputRequest *handle, ...);
UE2Error *UE2InputRequest_setBackgroundProperties(UE2InputRequest *handle, ...);
