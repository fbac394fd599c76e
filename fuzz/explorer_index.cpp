// The explorer's document index: the input gives a folder name, a filter
// and file names (one per line; names are made fit for the file system).
// The files are made in a fresh folder, the folder is listed without and
// with the filter, and each file is indexed and read back: the listing
// must hold exactly the names made, the filtered one only names the filter
// keeps, and each file's index path must be its own.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/explorer/explorer/visual_explorer_index.h"
#include "fuzz/fuzz_engine_thread.h"
#include "fuzz/fuzz_tempdir.h"
#include "libraries/dataproviders/dataprovider_classes.h"
#include "libraries/platform/properties/pal_properties.h"
#include "ui/component/comp_lock.h"
#include "ui/component/iunknown.h"
#include "ui/component/ue2/ue2_application.h"

namespace {

std::string root;
IDataProviderMgrClass *manager = nullptr;
UE2ClientContext client = {};
UE2Application app = {};
VisualExplorer *explorer = nullptr;
int serial = 0;

struct Case {
  std::string folder, filter;
  std::vector<std::string> names;
};

// The length of the well-formed UTF-8 sequence at p (n bytes left), or 0.
size_t utf8At(const unsigned char *p, size_t n) {
  if (p[0] < 0x80) return 1;
  size_t k = p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : 0;
  if (k == 0 || k > n) return 0;
  for (size_t i = 1; i < k; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  uint32_t c = k == 2 ? (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu)
               : k == 3 ? (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu)
                        : (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
  if ((k == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (k == 4 && (c < 0x10000 || c > 0x10FFFF))) return 0;
  return k;
}

// A file name as text the file system takes: well-formed UTF-8 without
// "/", "\\", NUL or control characters, not "." or "..", at most 200 bytes
// (whole characters); empty when nothing is left.
std::string fit(const std::string &s) {
  std::string out;
  const unsigned char *p = (const unsigned char *)s.data();
  for (size_t i = 0; i < s.size();) {
    size_t k = utf8At(p + i, s.size() - i);
    if (k == 0) {
      i++;
      continue;
    }
    // The file services read "\\" as a separator too.
    if (!(k == 1 && (p[i] == '/' || p[i] == '\\' || p[i] < 0x20 || p[i] == 0x7F)) && out.size() + k <= 200)
      out.append(s, i, k);
    i += k;
  }
  if (out == "." || out == "..") out.clear();
  return out;
}

// A filter without any element filters nothing.
bool filterKeeps(const std::string &filter, const std::string &name) {
  if (filter.find_first_not_of(',') == std::string::npos) return true;
  size_t start = 0;
  for (;;) {
    size_t comma = filter.find(',', start);
    std::string element = filter.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (element.size() > 5) element.resize(5);
    std::string tail = "." + element;
    if (!element.empty() && name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
      return true;
    if (comma == std::string::npos) return false;
    start = comma + 1;
  }
}

bool filterValid(const std::string &filter) {
  for (char c : filter)
    if (!(c == ',' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The listed names; with attribs, each row's File.attrib too.
std::vector<std::string> listing(std::vector<int32_t> *attribs = nullptr) {
  std::vector<std::string> names;
  int32_t size = 0;
  if (UE2Error *e = UE2ResultSet_getSize(explorer->resultSet, &size)) {
    UE2Error_destroy(e);
    abort();
  }
  for (int n = 1; n <= size; n++) {
    if (UE2Error *e = UE2ResultSet_moveTo(explorer->resultSet, n)) {
      UE2Error_destroy(e);
      abort();
    }
    char buffer[1024] = "";
    int32_t length = sizeof buffer;
    if (UE2Error *e = UE2ResultSet_getStringByName(explorer->resultSet, "name", buffer, &length)) {
      UE2Error_destroy(e);
      abort();
    }
    names.push_back(buffer);
    int32_t attrib = 0;
    if (attribs != nullptr) {
      if (UE2Error *e = UE2ResultSet_getIntByName(explorer->resultSet, "attrib", &attrib)) {
        UE2Error_destroy(e);
        abort();
      }
      attribs->push_back(attrib);
    }
  }
  return names;
}

void bringUp(void *) {
  if (VTableManager_initialise(KeldaTest_context()) != 0 || Comp_initialise(KeldaTest_context()) != 0) return;
  if (DataProviderManager_create(KeldaTest_context(), &manager) != 0) return;
  client.engine = KeldaTest_context();
  app.client = &client;
  app.application = (IApplicationClass *)&app; // only checked for presence
  UE2Error *e = VisualExplorer_initialise(&app, nullptr, &explorer);
  if (e != nullptr) {
    UE2Error_destroy(e);
    explorer = nullptr;
  }
}

void one(void *data) {
  Case *c = (Case *)data;
  std::string folder = "f" + std::to_string(serial++) + "/" + c->folder;
  std::string url = "/" + folder;
  UE2Error *e = VisualExplorer_query(explorer, url.c_str(), nullptr, serial % 9); // the folder orders
  if (e != nullptr) abort();
  std::vector<std::string> all = listing();
  std::multiset<std::string> made(c->names.begin(), c->names.end()), got(all.begin(), all.end());
  if (made != got) {
    for (const std::string &n : made) fprintf(stderr, "made \"%s\"\n", n.c_str());
    for (const std::string &n : got) fprintf(stderr, "listed \"%s\"\n", n.c_str());
    abort();
  }
  if (!c->filter.empty()) {
    e = VisualExplorer_query(explorer, url.c_str(), c->filter.c_str(), 0);
    if (!filterValid(c->filter)) {
      if (e == nullptr) abort();
      UE2Error_destroy(e);
    } else {
      if (e != nullptr) abort();
      // Folders and archives stay listed beside the files the filter keeps.
      std::vector<int32_t> attribs;
      std::vector<std::string> kept = listing(&attribs);
      for (size_t i = 0; i < kept.size(); i++)
        if (made.count(kept[i]) == 0 || (!filterKeeps(c->filter, kept[i]) && (attribs[i] & 6) == 0)) abort();
    }
  }
  for (const std::string &n : c->names) {
    std::string full = "file://localhost/" + folder + "/" + n;
    VisualExplorerMetaData m = {};
    m.url = full.c_str();
    UE2Error *made = VisualExplorer_newMetaData(explorer, &m);
    if (made != nullptr || m.fileId <= 0) {
      int n = 0;
      UE2Error_getNumber(made, &n);
      fprintf(stderr, "indexing %s: error %x id %d\n", full.c_str(), n, m.fileId);
      abort();
    }
    if (VisualExplorer_getMetaData(explorer, VisualExplorer_Meta_Path, &m) != nullptr) abort();
    if (m.path == nullptr || full != m.path) abort();
    VisualExplorer_releaseMetaData(&m);
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  root = FuzzTempDir_make("kelda-fuzz-explorer-");
  if (root.empty()) return 1;
  std::filesystem::create_directories(root + "/settings");
  setenv("KELDA_DIRECTORY", root.c_str(), 1);
  int err = FuzzEngineThread_start();
  if (err != 0) return err;
  Kelda_Context *ctx = KeldaTest_context();
  if (ctx->properties == nullptr) ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"fuzz");
  uint16_t settings[] = {'/', 's', 'e', 't', 't', 'i', 'n', 'g', 's', 0};
  Pal_Properties_setString(ctx, ctx->properties, "Quarel_settingsPath", settings, 0);
  FuzzEngineThread_run(bringUp, nullptr, "explorer");
  return explorer != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 4096) return 0;
  std::string text((const char *)data, size);
  Case c;
  size_t at = 0;
  int line = 0;
  std::set<std::string> seen;
  while (at <= text.size() && c.names.size() < 40) {
    size_t end = text.find('\n', at);
    std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line == 0) {
      c.folder = fit(piece);
    } else if (line == 1) {
      c.filter = piece.substr(0, piece.find('\0')); // the text the call sees
      if (c.filter.size() > 40) c.filter.resize(40);
    } else {
      std::string name = fit(piece);
      if (!name.empty() && seen.insert(name).second) c.names.push_back(name);
    }
    line++;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  if (c.folder.empty()) c.folder = "folder";
  // The file services take a path ending in ".zip" for an archive: a real
  // folder of that name is not what this target looks at.
  if (c.folder.size() >= 4 && strncasecmp(c.folder.c_str() + c.folder.size() - 4, ".zip", 4) == 0) c.folder += "_";
  std::string dir = root + "/f" + std::to_string(serial) + "/" + c.folder;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return 0;
  for (const std::string &n : c.names) {
    std::ofstream out(dir + "/" + n);
    if (!out) return 0;
  }
  FuzzEngineThread_run(one, &c, "explorer");
  std::filesystem::remove_all(root + "/f" + std::to_string(serial - 1), ec);
  return 0;
}
