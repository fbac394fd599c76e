// Visual-bookmark files; see vbookmark.h.
#include "libraries/dataproviders/history/vbookmark.h"

#include <string.h>

#include "libraries/files/file.h"
#include "libraries/files/url.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/codepages/uconv.h"

namespace {

// Reads up to VBookmark_ChunkSize bytes at position into buffer: the count.
typedef size_t (*ChunkReader)(void *source, uint64_t position, unsigned char *buffer);

// Source for readMemory: bytes that the caller keeps owning and that must outlive the scan.
struct Memory {
  const unsigned char *bytes;
  size_t size;
};

// Copying past the end is impossible because a position at or beyond the size returns 0 before the
// subtraction, which would otherwise wrap round. A null source arrives with size 0 and so never
// reaches memcpy.
size_t readMemory(void *source, uint64_t position, unsigned char *buffer) {
  Memory *m = (Memory *)source;
  if (position >= m->size) return 0;
  size_t n = m->size - (size_t)position;
  if (n > VBookmark_ChunkSize) n = VBookmark_ChunkSize;
  memcpy(buffer, m->bytes + position, n);
  return n;
}

// Fills the buffer over several File_read calls, since one call may hand out less than was asked
// for, and scan takes a short count as the end of the data. Each successful File_read is paired
// with a File_readDone that tells how many bytes were used, 0 when there were none.
size_t readFile(void *source, uint64_t position, unsigned char *buffer) {
  File *file = (File *)source;
  if (File_setPos(file, position) != 0) return 0;
  size_t got = 0;
  while (got < VBookmark_ChunkSize) {
    const unsigned char *data = nullptr;
    size_t length = 0;
    if (File_read(file, VBookmark_ChunkSize - got, &data, &length) != 0) break;
    size_t n = length < VBookmark_ChunkSize - got ? length : VBookmark_ChunkSize - got;
    if (data != nullptr && n != 0) memcpy(buffer + got, data, n);
    Error_signalOomIfOom(File_readDone(file, data != nullptr ? n : 0));
    if (data == nullptr || n == 0) break;
    got += n;
  }
  return got;
}

// Returns the index of the text at or after from, or -1. Testing i + m <= n, not i <= n - m, keeps
// the unsigned arithmetic from wrapping when fewer than m bytes are given.
long find(const unsigned char *b, size_t n, size_t from, const char *what) {
  size_t m = strlen(what);
  for (size_t i = from; i + m <= n; i++)
    if (memcmp(b + i, what, m) == 0) return (long)i;
  return -1;
}

long findByte(const unsigned char *b, size_t n, size_t from, unsigned char c) {
  for (size_t i = from; i < n; i++)
    if (b[i] == c) return (long)i;
  return -1;
}

// Copies the raw bytes and adds a terminator, with no decoding; the caller frees the result.
char *cut(const unsigned char *from, size_t n) {
  char *out = (char *)Pal_Mem_malloc(n + 1);
  if (out == nullptr) return nullptr;
  memcpy(out, from, n);
  out[n] = 0;
  return out;
}

// Takes ownership of url and title only when it returns true. If growing fails, the old array and
// its count stay valid and the caller still has to free both strings.
bool append(VBookmark **records, int *count, char *url, char *title, int encoding) {
  VBookmark *grown = (VBookmark *)Pal_Mem_realloc(*records, ((size_t)*count + 1) * sizeof(VBookmark));
  if (grown == nullptr) return false;
  grown[*count].url = url;
  grown[*count].title = title;
  grown[*count].encoding = encoding;
  *records = grown;
  (*count)++;
  return true;
}

// Scans one chunk: the bytes consumed by complete records.
size_t scanChunk(const unsigned char *b, size_t n, VBookmark **records, int *count) {
  size_t consumed = 0, pos = 0;
  for (;;) {
    int encoding = VBookmark_DefaultEncoding;
    // For "TITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:News" at index 0, the colon is at 45, the
    // charset name spans 14 to 18 and the title starts at 46.
    long t = find(b, n, pos, "TITLE");
    if (t < 0) break;
    size_t q = (size_t)t + 5;
    if (q < n && b[q] == ':') {
      q++;
    } else {
      long colon = findByte(b, n, q, ':');
      if (colon < 0) break;
      // The search stops at the colon, so a "CHARSET=" inside the title text or in a later
      // property isn't taken for this title's.
      long cs = find(b, (size_t)colon, q, "CHARSET=");
      if (cs >= 0) {
        size_t s = (size_t)cs + 8, e = s;
        while (e < n && b[e] != ':' && b[e] != ';') e++;
        char name[64];
        // A name of 64 characters or more, or one that Uconv_checkEncodingChar refuses, leaves the
        // default encoding in place.
        if (e - s < sizeof name) {
          memcpy(name, b + s, e - s);
          name[e - s] = 0;
          int number = 0;
          if (Uconv_checkEncodingChar(name, &number) == 0) encoding = number;
        }
      }
      q = (size_t)colon + 1;
    }
    if (q >= n || b[q] == '\r') break;
    long cr = findByte(b, n, q, '\r');
    if (cr < 0) break; // the title runs to the chunk's end
    size_t titleEnd = (size_t)cr;
    // The equals sign matters: in a file from VBookmark_SaveAsVBookmark, "URL;CHARSET=" doesn't
    // match, and the address is taken from the later "URL=" line.
    long u = find(b, n, titleEnd, "URL=");
    if (u < 0) break;
    size_t us = (size_t)u + 4;
    long ucr = findByte(b, n, us, '\r');
    size_t ue = ucr < 0 ? n : (size_t)ucr;
    if (ue == us) break;
    char *title = cut(b + q, titleEnd - q);
    char *url = cut(b + us, ue - us);
    if (title == nullptr || url == nullptr || !append(records, count, url, title, encoding)) {
      Pal_Mem_free(title);
      Pal_Mem_free(url);
      Error_setIgnoreErrOom();
      break;
    }
    // Moves on only once the record is stored, so consumed never covers a record that was left
    // incomplete.
    consumed = pos = ue;
  }
  return consumed;
}

int scan(ChunkReader read, void *source, VBookmark **records) {
  unsigned char *chunk = (unsigned char *)Pal_Mem_malloc(VBookmark_ChunkSize);
  if (chunk == nullptr) {
    Error_setIgnoreErrOom();
    return 0;
  }
  int count = 0;
  uint64_t position = 0;
  for (;;) {
    size_t n = read(source, position, chunk);
    // With 100 bytes consumed from a full chunk, the position moves on by 100; with none consumed
    // it moves by the whole chunk, so the loop can't stall on one position.
    size_t consumed = scanChunk(chunk, n, records, &count);
    if (n < VBookmark_ChunkSize) break;
    // A record cut by the chunk's end is read again from its start.
    position += n - (n - consumed < VBookmark_ChunkSize ? n - consumed : 0);
  }
  Pal_Mem_free(chunk);
  return count;
}

} // namespace

// Frees the strings as well as the array, so no url or title may be used afterwards.
void VBookmark_freeRecords(VBookmark *records, int count) {
  if (records == nullptr) return;
  for (int i = 0; i < count; i++) {
    Pal_Mem_free(records[i].url);
    Pal_Mem_free(records[i].title);
  }
  Pal_Mem_free(records);
}

// Returns the number of records, which the caller releases with VBookmark_freeRecords; *records
// stays null when none is found.
int VBookmark_getBookmarksFromBytes(const unsigned char *bytes, size_t size, VBookmark **records) {
  if (records == nullptr) return 0;
  *records = nullptr;
  Memory m = {bytes, bytes != nullptr ? size : 0};
  return scan(readMemory, &m, records);
}

int VBookmark_getBookmarksFromFile(Kelda_Context *ctx, const char *path, VBookmark **records) {
  if (path == nullptr || records == nullptr) return 0;
  Url *url = Url_createFromUtf8(path);
  if (url == nullptr) return 0;
  *records = nullptr;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Read, &file, nullptr, ctx);
  // Released before the error check so that both outcomes free it.
  Url_destroy(url);
  if (err != 0) return 0;
  int count = scan(readFile, file, records);
  Error_signalOomIfOom(File_close(file));
  return count;
}

// Writes the text without its terminator. Empty text counts as success without touching the file,
// so an empty title doesn't fail the save.
int writeABit(File *file, const char *text) {
  size_t n = strlen(text);
  if (n == 0) return 0;
  unsigned char *buffer = nullptr;
  size_t available = 0;
  int err = File_write(file, n, &buffer, &available);
  if (err != 0) return err;
  if (buffer == nullptr || available < n) {
    (void)File_writeDone(file, 0); // the failure to tell is the short buffer
    return File_Err_Write;
  }
  memcpy(buffer, text, n);
  return File_writeDone(file, n);
}

int VBookmark_SaveAsVBookmark(Kelda_Context *ctx, const char *titleUtf8, const char *urlUtf8, const char *pathUtf8) {
  if (titleUtf8 == nullptr || urlUtf8 == nullptr || pathUtf8 == nullptr) return 0;
  Url *url = Url_createFromUtf8(pathUtf8);
  if (url == nullptr) return 0;
  File *file = nullptr;
  int err = File_open(url, File_Mode_Append, &file, nullptr, ctx);
  if (err == 0) {
    const char *const pieces[] = {"BEGIN:VBKM\r\nVERSION:1.0\r\nTITLE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:",
                                  titleUtf8,
                                  "\r\nURL;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:",
                                  urlUtf8,
                                  "\r\nBEGIN:ENV\r\nX-IRMC-URL;ENCODING=QUOTED-PRINTABLE:=\r\n[InternetShortcut]=\r\nURL=",
                                  urlUtf8,
                                  "\r\nEND:ENV\r\nEND:VBKM\r\n"};
    for (const char *p : pieces) {
      err = writeABit(file, p);
      if (err != 0) break;
    }
    // A failure on closing also fails the save, but an earlier write error takes precedence.
    int closeErr = File_close(file);
    if (err == 0) err = closeErr;
  }
  if (err != 0) Error_signalOomIfOom(File_delete(ctx, url));
  Url_destroy(url);
  return err == 0 ? 1 : 0;
}
