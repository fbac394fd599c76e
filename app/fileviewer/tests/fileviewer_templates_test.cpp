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
#include "app/fileviewer/tests/fileviewer_package_fixture.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/start/file_registrars.h"

namespace {

namespace fs = std::filesystem;

// An empty fixture: it adds nothing to PackagedResourcesTest and gives this suite its name.
class TemplatesPackage : public fvtest::PackagedResourcesTest {};

TEST_F(TemplatesPackage, EveryTemplateAndPreviewReadsBack) {
  fs::path made = fs::path(KELDA_RESOURCE_DIR) / ".." / "templates";
  std::vector<fvtest::PackageRead> reads;
  std::vector<std::string> wanted;
  for (int row = 0; row < 18; row++) {
    std::string name = VisualExplorer_Template_name(row);
    // The preview shares the template's name up to its last dot, so "a.b.doc" would pair with
    // "a.b.png".
    std::string preview = name.substr(0, name.rfind('.')) + ".png";
    // Both vectors grow in step, preview before template, so index i means the same member in
    // reads and wanted.
    std::vector<std::string> members = {preview, name};
    for (const std::string &m : members) {
      fvtest::PackageRead r;
      r.url = "res://resource/templates.mcf/" + m;
      reads.push_back(r);
      wanted.push_back(fvtest::slurp(made / m));
    }
  }
  ASSERT_EQ(reads.size(), 18u + 18u);
  // The reader threads hold pointers into reads, so the vector must be complete before the first
  // spawn: a later push_back could move the elements under them.
  for (fvtest::PackageRead &r : reads) Pal_Thread_detach(spawn(1, fvtest::packageReadThread, &r, "reader"));
  ASSERT_FALSE(enter());
  for (size_t i = 0; i < reads.size(); i++) {
    EXPECT_EQ(reads[i].err, 0) << reads[i].url;
    // Two empty strings compare equal, so an empty made file has to be caught here.
    EXPECT_FALSE(wanted[i].empty()) << reads[i].url;
    EXPECT_TRUE(reads[i].bytes == wanted[i]) << reads[i].url;
  }
}

} // namespace
