// Multipart POST bodies; see multipart.h.
#include "libraries/network/multipart.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_stdlib.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/string_buffer.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Builds the header line and body of a multipart request without reading the files themselves.
// Multipart_addPostFiles draws a boundary and writes it into the header; writeParts puts the same
// one around the parts and fills the body along with a list of records saying where file contents
// belong. The Url is given the texts and records at the very end, after the error check.
bool append(Utf8buffer *b, const char *text) { return Utf8buffer_append(b, text, strlen(text)) == 0; }

// 30 characters from '@' to 'S', twenty symbols drawn from Pal_rand.
void makeBoundary(char out[Multipart_BoundaryLength + 1]) {
  unsigned number = (unsigned)Pal_rand();
  for (int i = 0; i < Multipart_BoundaryLength; i++) {
    // One draw yields several base-20 digits and is renewed once used up: 47 gives 7, 'G', then 2,
    // 'B', then a new number is drawn.
    if (number == 0) number = (unsigned)Pal_rand();
    out[i] = (char)(0x40 + number % 20);
    number /= 20;
  }
  out[Multipart_BoundaryLength] = 0;
}

// Appends text in UTF-8. Names go between double quotes, so a quote, CR and
// LF in them are written as %22, %0D and %0A; other bytes stay as they are.
int appendText(Utf8buffer *b, const uint16_t *text, bool quotedName) {
  char *utf8 = nullptr;
  int err = Uconv_fromUnicode(text, &utf8, 1, nullptr);
  if (err != 0) return err;
  if (utf8 == nullptr) return Error_OutOfMemory;
  bool ok = true;
  for (const char *p = utf8; ok && *p != 0;) {
    // The run may be empty, as when a name starts with a quote. The name a"b is appended as a, %22
    // and b.
    size_t run = quotedName ? strcspn(p, "\"\r\n") : strlen(p);
    ok = Utf8buffer_append(b, p, run) == 0;
    p += run;
    if (ok && *p != 0) {
      ok = append(b, *p == '"' ? "%22" : *p == '\r' ? "%0D" : "%0A");
      p++;
    }
  }
  Pal_Mem_free(utf8);
  return ok ? 0 : Error_OutOfMemory;
}

int writeParts(Utf8buffer *body, const char *boundary, const Multipart_Part *parts, Url_FileData **records) {
  Url_FileData **tail = records;
  for (const Multipart_Part *part = parts; part != nullptr; part = part->next) {
    if (part->filePath == nullptr) return Error_MissingArgument;
    if (!append(body, "--") || !append(body, boundary)) return Error_OutOfMemory;
    int err = 0;
    // The Content-Disposition line needs both names; without one of them the part carries its
    // Content-Type alone, whatever formData was.
    if (part->fieldName != nullptr && part->fileName != nullptr) {
      if (!append(body, "\r\nContent-Disposition: form-data; name=\"")) return Error_OutOfMemory;
      if ((err = appendText(body, part->fieldName, true)) != 0) return err;
      if (!append(body, "\"; filename=\"")) return Error_OutOfMemory;
      if ((err = appendText(body, part->fileName, true)) != 0) return err;
      if (!append(body, "\"")) return Error_OutOfMemory;
    }
    if (!append(body, "\r\nContent-Type: ")) return Error_OutOfMemory;
    const uint16_t *type = part->contentType;
    if (type == nullptr && part->fileName != nullptr) File_getTypeFromFileExtension(part->fileName, &type);
    if (type != nullptr) {
      if ((err = appendText(body, type, false)) != 0) return err;
    } else if (!append(body, "application/octet-stream")) {
      return Error_OutOfMemory;
    }
    if (!append(body, "\r\n\r\n")) return Error_OutOfMemory;
    // Linked into the list before its path is copied, so that when ustrdup fails the caller still
    // reaches it through records and destroys it.
    Url_FileData *record = (Url_FileData *)Pal_Mem_calloc(1, sizeof *record);
    if (record == nullptr) return Error_OutOfMemory;
    *tail = record;
    tail = &record->next;
    record->name = ustrdup(part->filePath);
    if (record->name == nullptr) return Error_OutOfMemory;
    // Offsets leave file contents out: if the first part's headers end at 150, its offset is 150
    // and its closing CR LF sits at 150 and 151. The narrowing holds because
    // Multipart_addPostFiles rejects a body longer than 32 bits can count.
    record->offset = (uint32_t)body->length;
    if (!append(body, "\r\n")) return Error_OutOfMemory;
  }
  // With a null parts list this closing line is the whole body.
  if (!append(body, "--") || !append(body, boundary) || !append(body, "--\r\n")) return Error_OutOfMemory;
  return 0;
}

} // namespace

int Multipart_addPostFiles(Kelda_Context *, Url *url, int formData, const char *headerPrefix,
                           const Multipart_Part *parts) {
  if (url == nullptr) return Error_MissingArgument;
  Utf8buffer header, body;
  Utf8buffer_initialise(&header, 64);
  Utf8buffer_initialise(&body, 256);
  char boundary[Multipart_BoundaryLength + 1];
  makeBoundary(boundary);
  Url_FileData *records = nullptr;
  int err = 0;
  // Nothing is put between prefix and Content-Type, so a prefix has to end with its own CR LF.
  if ((headerPrefix != nullptr && !append(&header, headerPrefix)) ||
      !append(&header, formData != 0 ? "Content-Type: multipart/form-data; boundary="
                                     : "Content-Type: multipart/related; boundary=") ||
      !append(&header, boundary) || !append(&header, "\r\n"))
    err = Error_OutOfMemory;
  if (err == 0) err = writeParts(&body, boundary, parts, &records);
  uint32_t length = (uint32_t)body.length;
  if (err == 0 && body.length > 0xFFFFFFFFu) err = Error_OutOfMemory;
  char *headerText = err == 0 ? Utf8buffer_toString(&header) : nullptr;
  char *bodyText = err == 0 ? Utf8buffer_toString(&body) : nullptr;
  if (err == 0 && (headerText == nullptr || bodyText == nullptr)) err = Error_OutOfMemory;
  Utf8buffer_finalise(&header);
  Utf8buffer_finalise(&body);
  if (err != 0) {
    Pal_Mem_free(headerText);
    Pal_Mem_free(bodyText);
    Url_destroyFileData(records);
    return err;
  }
  // From here on nothing is freed in this function: texts and records stay with the Url.
  Url_setPostBuffer(url, (void *)(intptr_t)32, headerText, (unsigned char *)bodyText, length);
  Url_setFileData(url, records);
  return 0;
}
