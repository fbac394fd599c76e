// UE2 pages: the application's handle to a page control, which shows one
// page of a document that a file viewer's document control has loaded,
// fitted into a box. It tells its page's title (spreadsheets: the sheet's
// name), what lies at a point (a link, another document item) and where
// the document's selection lies on it. The shared members and the loading
// handler are in ue2_members.h.
//
// Its property cache is the common one: at its end the background and
// border are applied, then the recorded numbered properties, origin,
// visibility, enabled state and data, then accelerator key and focus index.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/base/ue2_typed.h"

UE2Error *UE2Page_beginPropertyCache(UE2Page *handle);
UE2Error *UE2Page_endPropertyCache(UE2Page *handle);

// document: the handle of a document control (a file viewer's); null gives
// 0x10000003.
UE2Error *UE2Page_setDocument(UE2Page *handle, UE2Control *document);
// Pages are counted from 0 in layout order; setting the page shown already
// does nothing.
UE2Error *UE2Page_setPage(UE2Page *handle, int32_t page);
// -1 when the shown page is not laid out.
UE2Error *UE2Page_getPage(UE2Page *handle, int32_t *out);
// A bound of 0x7FFFFFFF leaves that direction free. Null once the handle
// is good.
UE2Error *UE2Page_fitTo(UE2Page *handle, int32_t width, int32_t height);
// The title of the shown page as new UTF-8 text of at most maxChars
// characters (tabs as spaces) the caller frees with Pal_Mem_free; null for
// documents without page titles; empty for maxChars <= 0.
UE2Error *UE2Page_getTitle(UE2Page *handle, int32_t maxChars, char **out);
UE2Error *UE2Page_setFlowMode(UE2Page *handle, int32_t mode);
UE2Error *UE2Page_getFlowMode(UE2Page *handle, int32_t *out);
UE2Error *UE2Page_setOnDemandConfig(UE2Page *handle, int32_t on);
UE2Error *UE2Page_setSynchronous(UE2Page *handle, int32_t on);
UE2Error *UE2Page_getSynchronous(UE2Page *handle, int32_t *out);
UE2Error *UE2Page_setCacheZooming(UE2Page *handle, int32_t on);
// The selection's capabilities (may be null), start and end flags, flags
// word, start point, two end points and two corners of its box on this
// page, in the page's pixels; every out but the first is required.
UE2Error *UE2Page_getSelectionLimits(UE2Page *handle, int32_t *capabilities, int32_t *startFlag, int32_t *endFlag,
                                     int32_t *flags, int32_t *startX, int32_t *startY, int32_t *end1X,
                                     int32_t *end1Y, int32_t *end2X, int32_t *end2Y, int32_t *boxX0,
                                     int32_t *boxY0, int32_t *boxX1, int32_t *boxY1);
// Item-type bits within maxDistance pixels of (x, y): 0x80000 a link,
// 0x100000 another document item; 0 for nothing.
UE2Error *UE2Page_getDocumentItemTypeAtPosition(UE2Page *handle, int32_t x, int32_t y, int32_t maxDistance,
                                                uint32_t *out);
// The link's URL as new UTF-8 text; *out is left as it was when no link
// lies there.
UE2Error *UE2Page_getLinkUrlAtPosition(UE2Page *handle, int32_t x, int32_t y, int32_t maxDistance, char **out);
