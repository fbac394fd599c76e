// The REST toolkit of the cloud clients: request URLs from a path, an API
// version and a parameter list, requests opened through the file API, and
// every reply folded into one response map.
//
// A parameter list is an array of 8-bit texts read in pairs (name, value)
// and ended by a null name; a pair with a null value is skipped.
//
// A response map holds some of: "body" (the reply's JSON tree), "RESULT"
// (the raw reply text), "ERROR" (an error text) and "ERROR_CODE" (the HTTP
// status in decimal). Callers treat "ERROR" as failure whatever the
// function returned.
#pragma once

#include "libraries/platform/alien_types.h"
#include "libraries/strings/containers/stringmap.h"
#include "libraries/strings/text/string_buffer.h"

struct File;
struct Url;

// The utility keeps no state: create answers 0, destroy does nothing.
int RESTUtility_create(void);
void RESTUtility_destroy(void);
const char *RESTUtility_defaultProtocol(void);
const char *RESTUtility_secureProtocol(void);
// "/" version path (with "%2F" made "/" and "+" made "%20"), then "?" and
// the pairs when a list is given, each value percent-encoded. *text is new;
// 0, or 1 out of memory (null text).
int RESTUtility_buildURL(const char *path, int apiVersion, const char *const *parameters, char **text);
// scheme "://" host [":" port unless 80] path; *url new. 0 or 1.
int RESTUtility_buildFullURL(const char *scheme, const char *host, int port, const char *path, void *spare,
                             struct Url **url);
int RESTUtility_open(Kelda_Context *ctx, const struct Url *url, struct File **file);
int RestUtility_close(struct File *file);
// Appends the whole content; the first error.
int RESTUtility_readIntoBuffer(struct File *file, String_Buffer *buffer);
// Appends n bytes that need not be terminated.
int RESTUtility_appendBytes(String_Buffer *buffer, const void *data, size_t n);
// Reads the reply of file into a response map (*map made when null). 0 or
// an error code; service failures are reported in the map.
int RESTUtility_parseAsJSON(struct File *file, String_Buffer *buffer, StringMap **map);
// The same for a reply already read: status, its text and the body.
int RESTUtility_parseReply(int status, const char *statusText, const char *body, StringMap **map);
int RESTUtility_executeRequest(Kelda_Context *ctx, const struct Url *url, StringMap **map);
// The whole request. owner's first member is the engine context. For GET
// the parameters go in the query; for any other method they go as an
// application/x-www-form-urlencoded POST body.
int RESTUtility_request(const char *method, const char *scheme, const char *host, int port, const char *path,
                        int apiVersion, const char *const *parameters, void *owner, StringMap **map);
// The whole content as a new text; nothing for a null argument (0).
int RESTUtility_fetch(Kelda_Context *ctx, const struct Url *url, char **text);
