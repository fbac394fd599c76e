// The gallery's "data" screen over the read-only listing drivers, through
// the host's real entry, headless: a corpus ZIP archive's top folder, and a
// folder of the loopback stand-in of the cloud-storage service (its test
// CA trusted through KELDA_GALLERY_TRUST, its hosts and consumer key set in the
// settings file).
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

// Runs the gallery viewer on its data screen against two sources of rows, a ZIP archive's top
// folder and a cloud folder served by a local Python process, and compares the lines it prints and
// the pixels it draws. Each test makes a temporary home and hands showAndCheck the environment
// that selects the source; showAndCheck writes the script there, has runGallery spawn the viewer
// and reads the screenshot back from the same home. The cloud test must have its server listening
// and its settings file written before the viewer starts.
std::string runGallery(const std::vector<std::string> &extra, const std::string &script, int *status) {
  // This is the child's whole environment, with nothing inherited from the test process, so HOME
  // and the data source must come in through extra.
  std::vector<std::string> env = {std::string("LSAN_OPTIONS=suppressions=") + KELDA_LSAN_SUPPRESSIONS,
                                  "PATH=/usr/bin:/bin", "KELDA_GALLERY=data", "KELDA_DIRECTORY=/",
                                  ViewerRun_fonts()};
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> args = {KELDA_GALLERY_VIEWER, "--headless", "--script", script};
  // These vectors hold pointers into the strings of env and args, so neither may change from here
  // until the spawn.
  std::vector<char *> envp, argv;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid;
  std::string out;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copy of the write end must go before the read loop, or read would never report
  // the end of the output.
  close(fds[1]);
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    // Waiting comes after the pipe is drained, because a child blocked on a full pipe would never
    // exit.
    waitpid(pid, status, 0);
  }
  close(fds[0]);
  return out;
}

// Runs the screen and checks the lines and the screenshot's ink.
void showAndCheck(const std::string &home, const std::vector<std::string> &env, const std::vector<std::string> &want) {
  std::string script = home + "/script";
  // The screen answers the wait once the listing is read.
  std::ofstream(script) << "+0 wait idle 60000\n+0 screenshot " << home << "/data.png\n+100 exit\n";
  // If the spawn fails status stays -1, which WIFEXITED does not take for a normal exit, so the
  // check below fails.
  int status = -1;
  std::string out = runGallery(env, script, &status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
  EXPECT_EQ(out.find("Sanitizer"), std::string::npos) << out;
  // The comparison is exact, so order and repeats count: both tests expect the line of row 3
  // twice.
  EXPECT_EQ(OpenHarness_linesWith(out, {"Gallery: screen", "Gallery: data"}), want) << out;
  OpenHarness_Image png;
  // A failed ASSERT leaves only this function, so the caller still goes on to its own clean-up.
  ASSERT_TRUE(OpenHarness_readPng(home + "/data.png", &png)) << out;
  EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width - 4, 4), 0x2E5E4Eu));
  int ink = 0;
  for (int y = 60; y < png.height; y++)
    for (int x = 0; x < png.width; x++) ink += OpenHarness_nearColour(png.at(x, y), 0x202020u) ? 1 : 0;
  // The product is 1440 dark pixels, counted from y = 60 down.
  EXPECT_GT(ink, 3 * 8 * 60);
}

// Returns an empty string on failure. mkdtemp fills in the X's in place, hence the writable,
// null-terminated copy.
std::string tempHome(const char *name) {
  std::string pattern = std::string("/tmp/ui-gallery-") + name + "-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : "";
}

TEST(UiGalleryListing, AZipArchivesFolder) {
  std::string archive = std::string(KELDA_CORPUS_DIR) + "/zip/files_and_dirs.zip";
  if (!std::filesystem::exists(archive)) GTEST_SKIP() << "no corpus";
  std::string home = tempHome("zip");
  ASSERT_FALSE(home.empty());
  std::filesystem::create_directories(home + "/.config/kelda");
  showAndCheck(home, {"HOME=" + home, "KELDA_GALLERY_DATA=ZIP://localhost" + archive},
               {"Gallery: screen data", "Gallery: data size 3", "Gallery: data row 1 file0.txt 18",
                "Gallery: data row 2 dir1 0", "Gallery: data row 3 dir2 0", "Gallery: data row 3 dir2 0"});
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(home);
}

TEST(UiGalleryListing, ACloudFolderOfTheLoopbackStandIn) {
  std::string home = tempHome("cloud");
  ASSERT_FALSE(home.empty());
  std::string settings = home + "/.config/kelda";
  std::filesystem::create_directories(settings);
  if (system(("sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh " + home).c_str()) != 0)
    GTEST_SKIP() << "no openssl";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  pid_t server = fork();
  if (server == 0) {
    dup2(out[1], 1);
    close(out[0]);
    std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                                     home + "/good.pem", home + "/good.key", home + "/requests.log", "ckey", "csecret"};
    std::vector<char *> argv;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // With this end closed, a server that dies before printing ends the loop below instead of
  // blocking it; the line is then empty and atoi gives port 0, which skips the test.
  close(out[1]);
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  int port = atoi(line.c_str());
  if (port <= 0) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
  }
  std::string host = "127.0.0.1:" + std::to_string(port);
  // Both hosts name the one local server, and the key and secret repeat the arguments it was
  // started with.
  ViewerRun_writeUtf16(settings + "/property.dat", "[default]\r\nCloud_storageApiHost=" + host + "\r\nCloud_storageContentHost=" +
                                             host + "\r\nCloud_storageConsumerKey=ckey\r\n"
                                                    "Cloud_storageConsumerSecret=csecret\r\n");
  showAndCheck(home,
               {"HOME=" + home, "KELDA_GALLERY_TRUST=" + home + "/ca.pem", "KELDA_GALLERY_DATA=CLOUD:",
                "KELDA_GALLERY_DATA_PARAMS=accountServer=dropbox://" + host +
                    "/&cloudUser=ann&cloudPass=&accessToken=acctok&accessSecret=accsecret",
                "KELDA_GALLERY_DATA_SQL=SELECT * FROM dropbox WHERE path='/mixed'"},
               {"Gallery: screen data", "Gallery: data size 3", "Gallery: data row 1 a 0",
                "Gallery: data row 2 b.txt 2621440", "Gallery: data row 3 c.doc 230809",
                "Gallery: data row 3 c.doc 230809"});
  // Stopped and reaped only once the viewer has exited, since the listing is read from it.
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(home);
}

} // namespace
