// The format controls' one road to the document: asking the file viewer's
// control for the selection's style, handing it one style declaration,
// and the small text helpers around both. A declaration is "name:value"
// (the value's bytes as the caller gives them, so a leading blank stays);
// property values are read from the reply over the UE2Css lookups.
//
// The file-viewer control is the one of the application's record
// (UE2FileViewerApp, the application's user data). Without a record or a
// control the query gives no reply and the change is a quiet no-op, so a
// control shown before a document opens still works.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct UE2Application;
struct UE2Error;
struct UE2FileViewer;

// The application's file-viewer control, or null.
struct UE2FileViewer *FormatStyle_viewer(struct UE2Application *application);

// Asks the selection for the properties of request (a comma-separated
// list, or one of the control's own queries such as "-kelda-bg-colors").
// *reply is cleared first and receives a new text (UE2Mem_free) or stays
// null when the control answered nothing. A failing query is returned.
struct UE2Error *FormatStyle_query(struct UE2Application *application, const char *request, char **reply);

// Applies one declaration to the selection; the control's error is
// returned.
struct UE2Error *FormatStyle_apply(struct UE2Application *application, const char *declaration);

// Opens and ends an edit transaction on the control.
struct UE2Error *FormatStyle_startTransaction(struct UE2Application *application);
struct UE2Error *FormatStyle_stopTransaction(struct UE2Application *application);

// Writes "name:value" into out (size bytes, terminated). Returns the
// length written, or -1 (out left empty) when it does not fit or an
// argument is missing: a declaration is never cut short.
int FormatStyle_declare(char *out, size_t size, const char *name, const char *value);

// The value of name in text (not a copy, running to the next ";"), or
// null when the text or the property is missing.
const char *FormatStyle_find(const char *text, const char *name);
// 1 when the value of name in text begins with prefix, else 0.
int FormatStyle_valueBegins(const char *text, const char *name, const char *prefix);
// Reads the value of name as a decimal number (an optional unit after it
// is ignored). Returns 0 and *out on success; nonzero, *out 0, when the
// property is missing, not a number, not finite or NaN.
int FormatStyle_readNumber(const char *text, const char *name, double *out);
// Reads "#rrggbb" (up to six hexadecimal digits after "#", the rest
// zero-filled on the right) as 0xRRGGBB. Returns 0 and *out on success;
// nonzero when the value does not start with "#" or holds no digit.
int FormatStyle_readColour(const char *text, const char *name, int32_t *out);

// Clamps a double into [low, high] before it is truncated to an int; NaN
// gives low.
int32_t FormatStyle_clampToInt(double value, int32_t low, int32_t high);
