// File access of the compound-file layer: everything reaches the file
// through the file API's loans, at most 4096 bytes a call.
#include <string.h>

#include "libraries/word/ole/ole_internal.h"

int Ole_fileRandomAccess(File *file, int *flag) {
  *flag = 0;
  uint32_t mode = 0;
  int err = File_getFlags(file, &mode);
  if (err != 0) return err;
  *flag = (mode & File_Mode_RandomAccess) != 0;
  return 0;
}

int Ole_fileTell(File *file, uint64_t *position) {
  *position = 0;
  return File_getPos(file, position);
}

int Ole_fileSeek(File *file, uint64_t position) { return File_setPos(file, position); }

int Ole_fileRead(File *file, void *buffer, uint32_t length, uint32_t *count) {
  *count = 0;
  if (length > Ole_MaxRead) length = Ole_MaxRead;
  if (length == 0) return 0;
  const unsigned char *data = nullptr;
  size_t got = 0;
  int err = File_read(file, length, &data, &got);
  if (err != 0) return err;
  size_t used = got < length ? got : length;
  if (used > 0) memcpy(buffer, data, used);
  err = File_readDone(file, used);
  if (err != 0) return err;
  *count = (uint32_t)used;
  return used < length ? Ole_Err_ShortRead : 0;
}

int Ole_fileLength(File *file, uint64_t *length) {
  *length = 0;
  void *value = nullptr;
  int err = File_getInfo(file, File_Info_Length, &value);
  if (err != 0) return err;
  if (value == nullptr) return File_Err_UnknownItem;
  memcpy(length, value, sizeof *length);
  return 0;
}

int Ole_io_readBlock(File *file, void *buffer, uint64_t offset, uint32_t length) {
  int err = Ole_fileSeek(file, offset);
  if (err != 0) return err;
  uint32_t count = 0;
  err = Ole_fileRead(file, buffer, length, &count);
  if (err == 0 && count < length) err = Ole_Err_ShortRead;
  return err == Ole_Err_ShortRead ? Ole_Err_ShortIoRead : err;
}

void Ole_io_writeChar(unsigned char *buffer, uint8_t value) { buffer[0] = value; }

void Ole_io_writeWord(unsigned char *buffer, uint16_t value) {
  buffer[0] = (unsigned char)value;
  buffer[1] = (unsigned char)(value >> 8);
}

void Ole_io_writeLong(unsigned char *buffer, uint32_t value) {
  for (int i = 0; i < 4; i++) buffer[i] = (unsigned char)(value >> (8 * i));
}
