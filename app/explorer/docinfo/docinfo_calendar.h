// The calendar face of the document information view: a container with a
// front and a back face, each showing the four coloured labels CREATED,
// OPENED, EDITED and PRINTED, as a row along the bottom in portrait and as
// a rotated column along the right edge in landscape. A tap on a face flips
// the container to the other face.
//
// Operations return null or a UE2Error the caller destroys; a null calendar
// gives "<operation> invalid params".
#pragma once

#include <stdint.h>

struct UE2Application;
struct UE2Control;
struct UE2Panel;
struct UE2Label;
struct UE2Animation;
struct UE2Error;

enum { DocumentInfoView_Calendar_ItemCount = 4, DocumentInfoView_Calendar_FlipMs = 500 };

typedef struct DocumentInfoView_Calendar {
  struct UE2Application *application;
  struct UE2Panel *container;  // "panel.documentInfoView.calendar.container"
  struct UE2Animation *flip;   // the running flip, or null
  int32_t flipped;             // 0 the front shows, 1 the back
  int32_t count;               // 4
  int32_t type;                // 0 portrait, 1 landscape
  struct UE2Panel *front;      // "panel.documentInfoView.calendar"
  struct UE2Panel *back;       // "panel.documentInfoview.calendar.flip"
  struct UE2Label **frontLabels, **backLabels;
} DocumentInfoView_Calendar;

// The labels' fixed texts and background colours (0xRRGGBB), in item order.
extern const char *const DocumentInfoView_Calendar_texts[DocumentInfoView_Calendar_ItemCount];
extern const uint32_t DocumentInfoView_Calendar_colours[DocumentInfoView_Calendar_ItemCount];

// *out is cleared first.
struct UE2Error *DocumentInfoView_Calendar_create(struct UE2Application *application, int32_t type,
                                                  DocumentInfoView_Calendar **out);
// Stops a running flip and destroys everything; null is ignored.
void DocumentInfoView_Calendar_destroy(DocumentInfoView_Calendar *calendar);
struct UE2Error *DocumentInfoView_Calendar_setType(DocumentInfoView_Calendar *calendar, int32_t type);
struct UE2Error *DocumentInfoView_Calendar_setDimensions(DocumentInfoView_Calendar *calendar, int32_t width,
                                                         int32_t height);
struct UE2Error *DocumentInfoView_Calendar_getDimensions(DocumentInfoView_Calendar *calendar, int32_t *width,
                                                         int32_t *height);
struct UE2Error *DocumentInfoView_Calendar_setPosition(DocumentInfoView_Calendar *calendar, int32_t x, int32_t y);
struct UE2Error *DocumentInfoView_Calendar_getPosition(DocumentInfoView_Calendar *calendar, int32_t *x, int32_t *y);
struct UE2Error *DocumentInfoView_Calendar_setVisible(DocumentInfoView_Calendar *calendar, int32_t visible);
struct UE2Error *DocumentInfoView_Calendar_addToPanel(DocumentInfoView_Calendar *calendar, struct UE2Panel *panel);
// The container (not a new reference).
struct UE2Error *DocumentInfoView_Calendar_getControl(DocumentInfoView_Calendar *calendar, struct UE2Control **out);
// The container's gesture handler (application, control, gesture, value,
// user data).
struct UE2Error *DocumentInfoView_Calendar_setOnGestureHandler(DocumentInfoView_Calendar *calendar,
                                                               void (*handler)(uintptr_t, uintptr_t, uintptr_t,
                                                                               uintptr_t, void *),
                                                               void *userData);

// The faces' release handler: flips to the other face.
void calendarSelectHandler(uintptr_t application, uintptr_t control, uintptr_t event, uintptr_t pointer,
                           void *calendar);
// The flip's end: shows the face the flipped flag names.
void animFlipCallback(uintptr_t application, uintptr_t animation, uintptr_t event, void *calendar);
