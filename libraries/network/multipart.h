// Multipart POST bodies for file uploads.
//
// Multipart_addPostFiles writes the Content-Type header line with a fresh
// boundary and, for each file, its part headers into a body attached to a
// Url. The files' contents are not copied: each file gets an insertion
// record (Url_FileData: its path and the body offset where its bytes go),
// and the request writer streams the file there when the request is sent.
// On the wire one form-data part reads: "--" boundary CR LF, the
// Content-Disposition line, CR LF, the Content-Type line, an empty line,
// the file's bytes, CR LF; the body ends with "--" boundary "--" CR LF.
#pragma once

#include "libraries/platform/alien_types.h"

struct Url;

// One part: the file whose content forms it, the name given in its headers
// (which also decides its content type when none is given), the form field
// name, and an optional content type.
struct Multipart_Part {
  const uint16_t *filePath;
  const uint16_t *fileName;
  const uint16_t *fieldName;
  const uint16_t *contentType;
  const struct Multipart_Part *next;
};

enum { Multipart_BoundaryLength = 30 };

// formData nonzero gives multipart/form-data, 0 multipart/related;
// headerPrefix (8-bit, optional) goes before the Content-Type line. On
// success the Url holds the header text, the body and the insertion
// records; the caller then marks it a POST. 0, 1 out of memory, 16 for a
// part without a file path, or a text conversion error; on failure the Url
// is left as it was.
int Multipart_addPostFiles(Kelda_Context *ctx, struct Url *url, int formData, const char *headerPrefix,
                           const struct Multipart_Part *parts);
