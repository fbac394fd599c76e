// Opens arbitrary bytes as a ZIP archive through the archive-as-folder
// path of the file API: lists every folder (one level at a time, through
// folder Urls) and reads every member by its Url.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_block.h"
#include "libraries/files/file.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url_text.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  int error = KeldaTest_startEngine();
  if (error == 0) error = Fs_initialise(KeldaTest_context(), Fs_Systems_registerLegacy);
  return error;
}

namespace {

std::string encode(const std::string &utf8) {
  static const char *hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : utf8) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      out += (char)c;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

File *open(Kelda_Context *ctx, const std::string &text, uint32_t mode) {
  uint16_t *wide = UrlText_fromUtf8(text.c_str());
  Url *url = wide != nullptr ? Url_createPrivate(wide) : nullptr;
  Pal_Mem_free(wide);
  File *file = nullptr;
  if (url != nullptr) File_open(url, mode, &file, nullptr, ctx);
  Url_destroy(url);
  return file;
}

void readMember(Kelda_Context *ctx, const std::string &url) {
  File *file = open(ctx, url, File_Mode_Read);
  if (file == nullptr) return;
  size_t total = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (;;) {
      const unsigned char *data;
      size_t length;
      if (File_read(file, 1 + (total * 31) % 4096, &data, &length) != 0) break;
      File_readDone(file, length > 4096 ? 4096 : length);
      total += length;
      if (length == 0 || total > (1u << 20)) break;
    }
    File_setPos(file, total / 3); // back: rewinds the member
  }
  File_close(file);
}

// Lists folder (a Url ending in the archive or a folder of it) and walks
// into what it holds; depth bounds nested folders.
void walk(Kelda_Context *ctx, const std::string &folder, int depth, int *budget) {
  File *file = open(ctx, folder, File_Mode_List);
  if (file == nullptr) return;
  std::vector<std::pair<std::string, bool>> names;
  const uint16_t *name;
  while (File_enumerateDirectory(file, &name) == 0 && name != nullptr && names.size() < 64) {
    File_Info info = {};
    File_getLastEnumInfo(file, 0x1F0000, &info);
    char *utf8 = UrlText_toUtf8(name);
    if (utf8 == nullptr) break;
    names.push_back({utf8, (info.attributes & File_Attr_Directory) != 0});
    Pal_Mem_free(utf8);
  }
  File_close(file);
  for (const auto &n : names) {
    if (--*budget < 0) return;
    std::string child = folder + "/" + encode(n.first);
    if (n.second) {
      if (depth < 8) walk(ctx, child, depth + 1, budget);
    } else {
      readMember(ctx, child);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1u << 20)) return 0;
  FuzzBlock block;
  if (FuzzBlock_open(&block, data, size, ".zip") != 0) return 0;
  if (block.url != nullptr) {
    char text[64];
    snprintf(text, sizeof text, "file://root/RAM:%x/.zip", block.id);
    int budget = 256;
    walk(block.ctx, text, 0, &budget);
  }
  FuzzBlock_close(&block);
  return 0;
}
