// The floor of a binary document's save: every stream and storage of a
// compound file (class ids kept) copied into a new one through the
// compound-file reader and writer alone.
#pragma once

#include <string>

#include "bench/bench_support.h"
#include "libraries/streams/ole/ole.h"

namespace {

// Copies the children of one storage, streams in 4096-byte blocks.
inline int copyCompoundChildren(Ole_docFile *from, uint32_t parent, Ole_docFile *to, uint32_t toParent,
                                unsigned char *buffer) {
  uint32_t id = 0;
  int err = Ole_entry_first(from, parent, &id);
  while (err == 0) {
    const uint16_t *name = nullptr;
    uint32_t type = 0, made = 0;
    err = Ole_entry_readName(from, id, &name);
    if (err == 0) err = Ole_entry_readType(from, id, &type);
    if (err == 0 && type == Ole_Type_Storage) {
      unsigned char classId[16] = {};
      Ole_entry_readClassId(from, id, classId);
      err = Ole_entry_createDirectory(to, toParent, name, classId, &made);
      if (err == 0) err = copyCompoundChildren(from, id, to, made, buffer);
    } else if (err == 0 && type == Ole_Type_Stream) {
      Ole_stream *in = nullptr, *out = nullptr;
      err = Ole_entry_createFile(to, toParent, name, &made);
      if (err == 0) err = Ole_stream_open(to, &out, made);
      if (err == 0) err = Ole_stream_open(from, &in, id);
      for (uint32_t got = 1; err == 0 && got > 0;) {
        got = 0;
        int read = Ole_stream_readBlock(in, 4096, &got, buffer);
        if (got > 0) err = Ole_stream_writeGeneric(out, buffer, got);
        if (read != 0) break;
      }
      if (in != nullptr) Ole_stream_close(&in);
      if (out != nullptr) Ole_stream_close(&out);
    }
    if (err == 0) err = Ole_entry_next(from, parent, &id);
  }
  return err == Ole_Err_NoChild || err == Ole_Err_NoMoreChildren ? 0 : err;
}

// On a soft thread: the working folder's file source copied to target
// whole; 0 or the first error.
inline int copyCompoundFile(const std::string &source, const std::string &target) {
  Url *in = workingFileUrl(source), *out = workingFileUrl(target);
  Ole_docFile *from = nullptr, *to = nullptr;
  unsigned char *buffer = (unsigned char *)Pal_Mem_malloc(4096);
  int err = buffer == nullptr ? 1 : Ole_docFile_open(in, &from, engine);
  if (err == 0) err = Ole_docFile_create(out, &to, engine);
  if (err == 0) err = copyCompoundChildren(from, 0, to, 0, buffer);
  if (to != nullptr) {
    int synced = Ole_docFile_sync(to);
    Ole_docFile_close(&to);
    if (err == 0) err = synced;
  }
  if (from != nullptr) Ole_docFile_close(&from);
  Pal_Mem_free(buffer);
  Url_destroy(in);
  Url_destroy(out);
  return err;
}

} // namespace
