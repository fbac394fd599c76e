// Opening and closing compound files, and the entry queries.
#include <string.h>

#include "libraries/files/file_service.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/ole/ole_internal.h"

namespace {

// Both ways of opening run one sequence: the header is read from position 0 and checked, the depot
// is built from it, and the directory is loaded last. The order matters, because the header check
// sets the byte order that the depot decodes with. When a step fails, the half-built object goes
// through the same function that close uses, and that function leaves the file itself to its
// callers. The entry queries take a directory number, look its entry up in the loaded list and
// follow the parent, child and sibling links kept there.
uint16_t load16(const unsigned char *p, int be) {
  return be ? (uint16_t)(p[0] << 8 | p[1]) : (uint16_t)(p[1] << 8 | p[0]);
}
uint32_t loadLe32(const unsigned char *p) {
  return (uint32_t)p[3] << 24 | (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
}

// The signature and the byte-order mark are compared as raw bytes, because the order of the
// two-byte fields is not known until the mark has been read. Only then can load16 decode the
// version and the shifts.
int checkHeader(Ole_docFile *doc, const unsigned char *h) {
  if (loadLe32(h) != 0xE011CFD0u || loadLe32(h + 4) != 0xE11AB1A1u) return Ole_Err_BadSignature;
  // Bytes FE FF are the value 0xFFFE stored low byte first, so the file is little-endian; FF FE is
  // the same value stored high byte first.
  if (h[28] == 0xFE && h[29] == 0xFF) doc->bigEndian = 0;
  else if (h[28] == 0xFF && h[29] == 0xFE) doc->bigEndian = 1;
  else return Ole_Err_BadByteOrder;
  const int be = doc->bigEndian;
  uint16_t minor = load16(h + 24, be), major = load16(h + 26, be);
  if (major != 3 || (minor != 0x3B && minor != 0x21 && minor != 0x3E)) return Ole_Err_BadVersion;
  // A version-3 file has 512-byte sectors and 64-byte mini sectors.
  uint8_t shift = (uint8_t)load16(h + 30, be), miniShift = (uint8_t)load16(h + 32, be);
  // The depot later shifts by these same low bytes without testing them again, so this is where 1
  // << 9 = 512 and 1 << 6 = 64 are guaranteed. A mini shift of 0 is reported here, any other wrong
  // one below.
  if (shift == 0 || miniShift == 0 || shift != 9) return Ole_Err_BadSectorShift;
  if (miniShift != 6) return Ole_Err_BadMiniShift;
  doc->minorVersion = minor;
  doc->majorVersion = major;
  return 0;
}

// The header is read without a seek, so the file must stand at 0. The read leaves it just behind
// the header, the position that Ole_depot_create insists on.
int openSequence(Ole_docFile *doc) {
  uint64_t pos = 0;
  int err = Ole_fs_tell(doc->file, &pos);
  if (err != 0) return err;
  if (pos != 0) return Ole_Err_NotAtStart;
  unsigned char *header = (unsigned char *)Pal_Mem_malloc(Ole_HeaderSize);
  if (header == nullptr) return Error_OutOfMemory;
  size_t count = 0;
  err = Ole_fs_read(doc->file, header, Ole_HeaderSize, &count);
  // The byte count splits a short read in two: 0 bytes is an empty file, 1 to 511 a truncated
  // header.
  if (err == Ole_Err_ShortRead) err = count == 0 ? Ole_Err_EmptyFile : Ole_Err_ShortHeader;
  if (err == 0) err = checkHeader(doc, header);
  if (err == 0) err = Ole_depot_create(doc, header, &doc->depot);
  // The depot has copied the fields it needs out of the header, so the block can go before the
  // directory is loaded.
  Pal_Mem_free(header);
  if (err == 0) err = Ole_ppschain_load(doc);
  return err;
}

// Also runs on a document whose opening stopped early: the depot pointer is then null, which
// Ole_depot_destroy accepts.
void freeDocFile(Ole_docFile *doc) {
  Ole_stream_closeAll(doc);
  Ole_ppschain_free(doc);
  Ole_depot_destroy(doc->depot);
  Pal_Mem_free(doc);
}

} // namespace

int Ole_initialise(void) { return 0; }
void Ole_finalise(void) {}

int Ole_docFile_openByFileHandle(File *file, Ole_docFile **docFile) {
  *docFile = nullptr;
  if (file == nullptr) return Error_MissingArgument;
  Ole_docFile *doc = (Ole_docFile *)Pal_Mem_calloc(1, sizeof *doc);
  if (doc == nullptr) return Error_OutOfMemory;
  // Its sectors are read one by one, mostly in order: ask the file's
  // service to read ahead in large blocks (a service without the hint
  // ignores it), as a file opened here does.
  (void)File_setInfo(file, File_Set_LargeBlocks, (void *)0);
  // ownsFile keeps the 0 from calloc, so Ole_docFile_close will leave the caller's file open.
  doc->file = file;
  doc->context = file->context;
  int err = openSequence(doc);
  if (err != 0) {
    freeDocFile(doc);
    return err;
  }
  *docFile = doc;
  return 0;
}

bool Ole_fileStartsWith(File *file, const void *bytes, size_t n) {
  const unsigned char *data = nullptr;
  size_t length = 0;
  if (file == nullptr || File_setPos(file, 0) != 0 || File_read(file, n, &data, &length) != 0) return false;
  // The data is only on loan from the file, so it has to be compared before the loan ends below.
  bool same = data != nullptr && length >= n && memcmp(data, bytes, n) == 0;
  (void)File_readDone(file, 0); // nothing used: the loan only ends
  return same;
}

int Ole_docFile_open(const Url *url, Ole_docFile **docFile, struct Kelda_Context *context) {
  *docFile = nullptr;
  File *file = nullptr;
  uint32_t granted = 0;
  int err = File_open(url, File_Mode_Read | File_Mode_RandomAccess | File_Mode_LargeBlocks, &file, &granted,
                      context);
  if (err != 0) return err;
  // The open can succeed with less access than was asked for. An error from closing the file then
  // takes precedence over the access code.
  if ((granted & File_Mode_Read) == 0) {
    err = File_close(file);
    return err != 0 ? err : Ole_Err_Access;
  }
  Ole_docFile *doc = (Ole_docFile *)Pal_Mem_calloc(1, sizeof *doc);
  if (doc == nullptr) {
    (void)File_close(file); // nothing written: the failure to tell is memory's
    return Error_OutOfMemory;
  }
  doc->file = file;
  doc->ownsFile = 1;
  doc->context = context;
  err = openSequence(doc);
  if (err != 0) {
    freeDocFile(doc);
    (void)File_close(file); // nothing written: the failure to tell is err
    return err;
  }
  *docFile = doc;
  return 0;
}

int Ole_docFile_close(Ole_docFile **docFile) {
  if (docFile == nullptr || *docFile == nullptr) return 0;
  Ole_docFile *doc = *docFile;
  *docFile = nullptr;
  // The flag, the loan and the file pointer are all dealt with before freeDocFile, which destroys
  // the depot and the document that hold them.
  int writing = doc->depot != nullptr && doc->depot->writing;
  int result = 0;
  if (writing) result = Ole_writer_commitLoan(doc->depot);
  File *file = doc->ownsFile ? doc->file : nullptr;
  freeDocFile(doc);
  if (file != nullptr) {
    // Closing a written file may write its last buffered bytes.
    int err = File_close(file);
    // The first failure is kept: an error from the commit is not replaced by one from the close.
    if (writing && result == 0) result = err;
  }
  if (!writing) {
    Error_signalOomIfOom(result);
    return 0;
  }
  return result;
}

int Ole_entry_exists(Ole_docFile *docFile, uint32_t id) {
  return Ole_ppschain_get(docFile, id) != nullptr ? 0 : Ole_Err_NoEntry;
}

int Ole_entry_readSize(Ole_docFile *docFile, uint32_t id, uint32_t *size) {
  *size = 0;
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  *size = r->size;
  return 0;
}

int Ole_entry_readName(Ole_docFile *docFile, uint32_t id, const uint16_t **name) {
  *name = nullptr;
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  *name = r->name;
  return 0;
}

int Ole_entry_readClassId(Ole_docFile *docFile, uint32_t id, unsigned char *classId) {
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  if (classId != nullptr) memcpy(classId, r->classId, 16);
  return 0;
}

int Ole_entry_readType(Ole_docFile *docFile, uint32_t id, uint32_t *type) {
  *type = 0;
  Ole_ppsentry *r = Ole_ppschain_get(docFile, id);
  if (r == nullptr) return Ole_Err_NoEntry;
  *type = r->type;
  return 0;
}

int Ole_entry_first(Ole_docFile *docFile, uint32_t storage, uint32_t *id) {
  *id = Ole_NoLink;
  Ole_ppsentry *p = Ole_ppschain_get(docFile, storage);
  // An unknown storage and one without children give the same code, and the id has already been
  // set to Ole_NoLink.
  if (p == nullptr || p->firstChild == nullptr) return Ole_Err_NoChild;
  *id = p->firstChild->id;
  return 0;
}

int Ole_entry_next(Ole_docFile *docFile, uint32_t parent, uint32_t *id) {
  Ole_ppsentry *r = Ole_ppschain_get(docFile, *id);
  // The parent test rejects an id from another storage. On both failures the id keeps its value,
  // unlike in Ole_entry_first.
  if (r == nullptr || r->parent != parent) return Ole_Err_NoChild;
  if (r->nextSibling == nullptr) return Ole_Err_NoMoreChildren;
  *id = r->nextSibling->id;
  return 0;
}

int Ole_entry_find(Ole_docFile *docFile, uint32_t parent, uint32_t *id, const uint16_t *name) {
  *id = Ole_NoLink;
  Ole_ppsentry *p = Ole_ppschain_get(docFile, parent);
  if (p == nullptr || name == nullptr) return Ole_Err_NoChild;
  for (Ole_ppsentry *r = p->firstChild; r != nullptr; r = r->nextSibling) {
    int i = 0;
    while (i < 33 && r->name[i] == name[i] && name[i] != 0) i++;
    // The loop stops at the first difference or at a shared terminator, so equal units here mean
    // equal names. Searching for AB against ABC stops at index 2 with 0 against C: no match. Names
    // that agree for 33 units without a terminator do not match either.
    if (i < 33 && r->name[i] == name[i]) {
      *id = r->id;
      return 0;
    }
  }
  return Ole_Err_NoChild;
}
