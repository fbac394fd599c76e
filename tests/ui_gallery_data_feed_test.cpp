// The UI gallery's "data" screen reading an Atom feed from a loopback HTTP
// server started by the test (python3's http.server, stopped by its process
// id): the feed's entries are shown, each is visited in the global history,
// and the history list is shown under them.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/open_harness.h"
#include "tests/viewer_run.h"
#include "tests/viewer_script.h"

namespace {

const char Feed[] =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<feed xmlns='http://www.w3.org/2005/Atom'><title>Loop News</title><id>urn:loop</id>"
    "<updated>2024-05-06T07:08:09Z</updated>"
    "<entry><title>First Story</title><id>urn:1</id><link href='/story/1.html'/></entry>"
    "<entry><title>Second Story</title><id>urn:2</id><link href='/story/2.html'/></entry>"
    "<entry><title>Third Story</title><id>urn:3</id><link href='story/3.html'/></entry>"
    "</feed>\n";

// A python http.server on 127.0.0.1 serving folder; its port, or 0.
struct Server {
  pid_t pid = -1;
  int port = 0;
  bool start(const std::string &folder) {
    std::string portFile = folder + "/port";
    pid = fork();
    if (pid == 0) {
      std::string code =
          "import http.server,functools,sys\n"
          "h=functools.partial(http.server.SimpleHTTPRequestHandler,directory=sys.argv[1])\n"
          "s=http.server.HTTPServer(('127.0.0.1',0),h)\n"
          "open(sys.argv[2],'w').write(str(s.server_port))\n"
          "s.serve_forever()\n";
      execl("/usr/bin/python3", "python3", "-c", code.c_str(), (folder + "/www").c_str(), portFile.c_str(),
            (char *)nullptr);
      _exit(127);
    }
    for (int i = 0; i < 200 && port == 0; i++) {
      std::ifstream in(portFile);
      in >> port;
      if (port == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return port != 0;
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

TEST(UiGalleryData, ALoopbackFeedAndTheHistoryAreShown) {
  char dir[] = "/tmp/ui-gallery-feed-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::filesystem::create_directories(folder + "/www");
  std::ofstream(folder + "/www/feed.xml") << Feed;
  Server server;
  ASSERT_TRUE(server.start(folder));
  std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/feed.xml";
  std::string script = folder + "/script";
  // The wait ends once the feed has arrived and been shown.
  ViewerScript events;
  events.settledShot(0, folder + "/feed.png");
  events.at(100, "exit");
  ASSERT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=data", "KELDA_GALLERY_FEED=" + url});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  std::vector<std::string> want = {"Gallery: feed Loop News", "Gallery: feed entry First Story",
                                   "Gallery: feed entry Second Story", "Gallery: feed entry Third Story",
                                   "Gallery: history 0 First Story", "Gallery: history 1 Second Story",
                                   "Gallery: history 2 Third Story"};
  EXPECT_EQ(OpenHarness_linesWith(run.out, {"Gallery: feed", "Gallery: history"}), want) << run.out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/feed.png", &png)) << run.out;
  EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width - 4, 4), 0x2E5E4Eu));
  int ink = 0;
  for (int y = 60; y < png.height; y++)
    for (int x = 0; x < png.width; x++) ink += OpenHarness_nearColour(png.at(x, y), 0x202020u) ? 1 : 0;
  // Seven lines of text: three entries, the history heading, three entries.
  EXPECT_GT(ink, 7 * 10 * 60);
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
