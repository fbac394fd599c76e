// The explorer's templates package: every template the templates view
// lists, and every preview, reads back through the
// resource service from "templates.mcf" exactly as the template script
// wrote it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/explorer/explorer/visual_explorer_volumes.h"
#include "libraries/files/file_service.h"
#include "libraries/files/tests/url_test_util.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/start/file_registrars.h"

namespace {

namespace fs = std::filesystem;

Kelda_Context *engine;

std::string slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Read {
  std::string url;
  int err = -1;
  std::string bytes;
};

void readThread(void *p) {
  Read *r = (Read *)p;
  Url *url = UrlOf(r->url.c_str());
  File *f = nullptr;
  r->err = File_open(url, File_Mode_Read, &f, nullptr, engine);
  Url_destroy(url);
  if (r->err != 0) return;
  for (;;) {
    const unsigned char *data;
    size_t n;
    r->err = File_read(f, 4096, &data, &n);
    if (r->err != 0) break;
    r->bytes.append((const char *)data, n);
    File_readDone(f, n);
    if (n == 0) break;
  }
  File_close(f);
}

class TemplatesPackage : public SoftThreads {
protected:
  void SetUp() override {
    SoftThreads::SetUp();
    engine = ctx;
    setenv("KELDA_DIRECTORY_RO", KELDA_RESOURCE_DIR, 1);
    ASSERT_EQ(Fs_initialise(ctx, Fs_Systems_registerLegacy), 0);
    installed = true;
  }
  void TearDown() override {
    if (installed) Fs_finalise(ctx, Fs_Systems_registerLegacy);
    Pal_Thread_detach(spawn(1, [](void *) {}, nullptr, "reap"));
    EXPECT_FALSE(enter());
    unsetenv("KELDA_DIRECTORY_RO");
    SoftThreads::TearDown();
  }
  bool installed = false;
};

TEST_F(TemplatesPackage, EveryTemplateAndPreviewReadsBack) {
  fs::path made = fs::path(KELDA_RESOURCE_DIR) / ".." / "templates";
  std::vector<Read> reads;
  std::vector<std::string> wanted;
  for (int row = 0; row < 18; row++) {
    std::string name = VisualExplorer_Template_name(row);
    std::string preview = name.substr(0, name.rfind('.')) + ".png";
    std::vector<std::string> members = {preview, name};
    for (const std::string &m : members) {
      Read r;
      r.url = "res://resource/templates.mcf/" + m;
      reads.push_back(r);
      wanted.push_back(slurp(made / m));
    }
  }
  ASSERT_EQ(reads.size(), 18u + 18u);
  for (Read &r : reads) Pal_Thread_detach(spawn(1, readThread, &r, "reader"));
  ASSERT_FALSE(enter());
  for (size_t i = 0; i < reads.size(); i++) {
    EXPECT_EQ(reads[i].err, 0) << reads[i].url;
    EXPECT_FALSE(wanted[i].empty()) << reads[i].url;
    EXPECT_TRUE(reads[i].bytes == wanted[i]) << reads[i].url;
  }
}

} // namespace
