/*
 * Serves named byte vectors as files through the function table of one service slot, and turns
 * compound files into sorted text listings that tests compare. MemFs_registrar installs the
 * functions; memOpen then ties a File to a Handle, which carries the position and the buffer lent
 * to a writer, while the bytes stay in the one map behind MemFs_files. Reads and writes take two
 * steps: memRead or memWrite hands out a buffer, then memReadDone or memWriteDone moves the
 * position. Listings come from a Python script through PythonLines, or from walk through
 * OurListing.
 */
#include "libraries/files/file_service.h"
#include "libraries/word/tests/ole_test_util.h"
#include "libraries/core/tests/support/tool_runner.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "libraries/platform/memory/pal_mem.h"

namespace {

// State of one open File. It points into the MemFs_files map, whose nodes stay put when other
// names are added, so an entry must not be erased until its File is closed.
struct Handle {
  MemFile *f;
  uint64_t pos;
  uint64_t length;
  std::vector<uint8_t> loan;
};

Handle *handleOf(File *file) { return (Handle *)file->serviceHandle; }

int memOpen(File *file, const Url *url, uint32_t mode, uint32_t *granted, Kelda_Context *) {
  char *text = Url_toUtf8String(url, 31);
  if (text == nullptr) return 1;
  std::string name = text;
  Pal_Mem_free(text);
  const std::string prefix = "pack://t/";
  if (name.compare(0, prefix.size(), prefix) != 0) return File_Err_Open;
  name = name.substr(prefix.size());
  auto &files = MemFs_files();
  auto it = files.find(name);
  if (it == files.end()) {
    if ((mode & File_Mode_Write) == 0) return File_Err_Open;
    it = files.emplace(name, MemFile()).first;
  } else if (mode & File_Mode_Write) {
    // Opening an existing entry for writing empties it first, so tests can reuse a name.
    it->second.data.clear();
  }
  Handle *h = new Handle{&it->second, 0, 0, {}};
  file->serviceHandle = h;
  *granted = mode;
  // Withdrawing this bit tells the opener not to seek; memSetPos refuses such files as well.
  if (!it->second.randomAccess) *granted &= ~(uint32_t)File_Mode_RandomAccess;
  return 0;
}

int memClose(File *file) {
  delete handleOf(file);
  return 0;
}

int memRead(File *file, size_t maximum, const unsigned char **data, size_t *length) {
  Handle *h = handleOf(file);
  uint64_t size = h->f->data.size();
  // A position at or past the end leaves 0 bytes and cannot wrap. With 10 bytes, position 8 and
  // maximum 4, the caller gets 2.
  uint64_t left = h->pos < size ? size - h->pos : 0;
  *length = (size_t)std::min<uint64_t>(left, maximum);
  *data = *length ? h->f->data.data() + h->pos : (const unsigned char *)"";
  return 0;
}

int memReadDone(File *file, size_t used) {
  Handle *h = handleOf(file);
  h->pos += used;
  h->f->bytesRead += used;
  return 0;
}

int memWrite(File *file, size_t wanted, unsigned char **buffer, size_t *available) {
  Handle *h = handleOf(file);
  h->loan.assign(wanted, 0);
  *buffer = h->loan.data();
  *available = wanted;
  return 0;
}

int memWriteDone(File *file, size_t length) {
  Handle *h = handleOf(file);
  // The check precedes the copy, so a failed commit leaves both data and position unchanged.
  if (h->f->failCommits) return File_Err_Write;
  auto &d = h->f->data;
  // A position past the end zero-fills the gap: 4 bytes, position 10 and length 2 give 12 bytes,
  // with 4 to 9 zero.
  if (d.size() < h->pos + length) d.resize(h->pos + length);
  memcpy(d.data() + h->pos, h->loan.data(), length);
  h->pos += length;
  return 0;
}

int memGetPos(File *file, uint64_t *position) {
  *position = handleOf(file)->pos;
  return 0;
}

int memSetPos(File *file, uint64_t position) {
  Handle *h = handleOf(file);
  if (!h->f->randomAccess) return File_Err_NotSupported;
  h->pos = position;
  return 0;
}

int memGetInfo(File *file, uint32_t item, void **value) {
  Handle *h = handleOf(file);
  if (item != File_Info_Length || !h->f->knownLength) return File_Err_UnknownItem;
  // The caller gets a pointer into the Handle, so the value must be read before the file is
  // closed.
  h->length = h->f->data.size();
  *value = &h->length;
  return 0;
}

} // namespace

std::map<std::string, MemFile> &MemFs_files() {
  static std::map<std::string, MemFile> files;
  return files;
}

int MemFs_registrar(Kelda_Context *context, int flag) {
  Fss *s = &Fs_get(context)->services[Fs_Slot_Pack];
  if (flag == 0) {
    if (s->useCount > 0) s->useCount--;
    return 0;
  }
  if (s->useCount++ == 0) {
    s->name = "Mem";
    s->open = memOpen;
    s->close = memClose;
    s->read = memRead;
    s->readDone = memReadDone;
    s->write = memWrite;
    s->writeDone = memWriteDone;
    s->getPos = memGetPos;
    s->setPos = memSetPos;
    s->getInfo = memGetInfo;
  }
  return 0;
}

Url *MemFs_url(const std::string &name) { return Url_createFromUtf8(("pack://t/" + name).c_str()); }

File *MemFs_open(const std::string &name, Kelda_Context *context) {
  Url *url = MemFs_url(name);
  File *file = nullptr;
  uint32_t granted = 0;
  File_open(url, 0x31, &file, &granted, context);
  Url_destroy(url);
  return file;
}

std::vector<uint8_t> ReadFileBytes(const std::string &path) {
  std::vector<uint8_t> out;
  FILE *f = fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
  fclose(f);
  return out;
}

void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

std::vector<std::string> PythonLines(const std::string &script, const std::string &path) {
  std::string command = "/usr/bin/python3 " KELDA_TEST_DATA_DIR "/" + script + " '" + path + "' 2>&1";
  std::vector<std::string> lines;
  int status = -1;
  std::string out = KeldaTest_runTool(command, &status);
  if (status == -1) return {"ERROR popen"};
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    // "a\r\nb\n" gives "a" and "b"; a final newline adds no empty line.
    std::string s = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!s.empty() && s.back() == '\r') s.pop_back();
    lines.push_back(s);
    at = end == std::string::npos ? out.size() : end + 1;
  }
  return lines;
}

std::vector<std::string> OlefileListing(const std::string &path) { return PythonLines("ole_listing.py", path); }

namespace {

std::string hexName(const uint16_t *name) {
  std::string out;
  char buf[8];
  for (int i = 0; name[i] != 0; i++) {
    // The low byte goes first, so "A" (0x0041) becomes "4100".
    snprintf(buf, sizeof buf, "%02x%02x", name[i] & 0xFF, name[i] >> 8);
    out += buf;
  }
  return out;
}

std::string hexBytes(const unsigned char *b, int n) {
  std::string out;
  char buf[4];
  for (int i = 0; i < n; i++) {
    snprintf(buf, sizeof buf, "%02x", b[i]);
    out += buf;
  }
  return out;
}

int walk(Ole_docFile *doc, uint32_t storage, const std::string &prefix, std::vector<std::string> &out) {
  uint32_t id = 0;
  int err = Ole_entry_first(doc, storage, &id);
  // A storage without children is a valid empty one, not an error.
  if (err == Ole_Err_NoChild) return 0;
  while (err == 0) {
    const uint16_t *name = nullptr;
    uint32_t type = 0, size = 0;
    unsigned char clsid[16];
    Ole_entry_readName(doc, id, &name);
    Ole_entry_readType(doc, id, &type);
    Ole_entry_readSize(doc, id, &size);
    Ole_entry_readClassId(doc, id, clsid);
    std::string path = prefix + hexName(name);
    if (type == Ole_Type_Storage) {
      out.push_back("S " + path + " " + hexBytes(clsid, 16));
      err = walk(doc, id, path + "/", out);
      if (err != 0) return err;
    } else if (type == Ole_Type_Stream) {
      Ole_stream *s = nullptr;
      err = Ole_stream_open(doc, &s, id);
      if (err != 0) return err;
      std::vector<uint8_t> bytes(size);
      uint32_t count = 0;
      err = Ole_stream_readBlock(s, size, &count, bytes.data());
      // Closed before the result is checked, so a failed read does not leave the stream open.
      Ole_stream_close(&s);
      if (err != 0) return err;
      if (count != size) return -1;
      uLong crc = crc32(0, bytes.data(), (uInt)bytes.size());
      char tail[64];
      snprintf(tail, sizeof tail, " %u ", size);
      char crcText[16];
      snprintf(crcText, sizeof crcText, " %08lx", crc);
      out.push_back("F " + path + tail + hexBytes(clsid, 16) + crcText);
    }
    err = Ole_entry_next(doc, storage, &id);
  }
  return err == Ole_Err_NoMoreChildren ? 0 : err;
}

} // namespace

std::vector<std::string> OurListing(Ole_docFile *doc, int *error) {
  std::vector<std::string> out;
  *error = walk(doc, 0, "", out);
  std::sort(out.begin(), out.end());
  // Added after the sort, so it stays last, behind whatever was listed before the failure.
  if (*error != 0) out.push_back("ERROR " + std::to_string(*error));
  return out;
}

std::u16string U(const char *ascii) {
  std::u16string s;
  // Going through unsigned char keeps byte 0xE9 as U+00E9; a signed char would extend to 0xFFE9.
  for (const char *p = ascii; *p; p++) s.push_back((char16_t)(unsigned char)*p);
  return s;
}
