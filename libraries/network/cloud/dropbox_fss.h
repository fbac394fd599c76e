// The cloud-storage file service, under the scheme "dropbox".
//
// It is the http file service with five operations of its own: a "dropbox"
// URL is opened over https; existence checks, deletion and uploads use the
// service's REST API on the hosts of the engine's settings; the HTTP form
// of a URL is its https copy. The engine's request signer signs every
// request to those hosts. Cloud file URLs carry the marker path
// "/0/files/dropbox/" before the file's path in the store.
//
// Results: 0, 1 out of memory, 769 not possible, 808 the service answered
// other than 200, 809 it answered 404, 847 not a cloud-storage URL.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct File;
struct Url;

int DropboxFss_open(struct File *file, const struct Url *url, uint32_t mode, uint32_t *grantedMode,
                    Kelda_Context *context);
// A copy of url with the scheme https.
int DropboxFss_getHttpUrl(Kelda_Context *context, const struct Url *url, uint32_t mode, struct Url **httpUrl);
int DropboxFss_IsUrl(const struct Url *url);
// Only the existence item (0x200000) is served: *value is 1 when the store
// holds the file (and it is not marked deleted), else 0.
int DropboxFss_getInfoByUrl(const struct Url *url, uint32_t item, void **value, Kelda_Context *context);
int DropboxFss_delete(Kelda_Context *context, const struct Url *url);
// Uploads from to the cloud location to as a multipart POST.
int DropboxFss_copy(Kelda_Context *context, const struct Url *from, const struct Url *to);
// One API request (a 16-bit URL text, opened for reading): 0 on 200 with
// the body (a new NUL-terminated text, when wanted and not empty) and its
// length; 809 on 404; 808 otherwise.
int DropboxFss_postCommand(Kelda_Context *context, const uint16_t *urlText, int *status, char **body,
                           uint64_t *length);
