// The UI gallery's "network" screen against a loopback HTTP server started
// by the test (python3's http.server, stopped by its process id): a page
// and an Atom feed are fetched through the UE2 URL and news-feed APIs and a
// file under the settings folder is written and read back; each result
// turns its row green.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
    "<entry><title>First Story</title><id>urn:1</id><link href='/story/1.html'/></entry>"
    "<entry><title>Second Story</title><id>urn:2</id></entry>"
    "</feed>\n";
const char Page[] = "<html><body>a page over loopback</body></html>\n";

// A python http.server on 127.0.0.1 serving folder/www; its port, or 0.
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

TEST(UiGalleryNetwork, APageAFeedAndAFileTurnTheirRowsGreen) {
  char dir[] = "/tmp/ui-gallery-network-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string folder = dir;
  std::filesystem::create_directories(folder + "/www");
  std::filesystem::create_directories(folder + "/config/kelda"); // the settings folder
  std::ofstream(folder + "/www/feed.xml") << Feed;
  std::ofstream(folder + "/www/page.html") << Page;
  Server server;
  ASSERT_TRUE(server.start(folder));
  std::string base = "http://127.0.0.1:" + std::to_string(server.port);
  std::string script = folder + "/script";
  // File URLs reach the host's folders (the settings folder is a host
  // path). The wait ends once every row has its result.
  ViewerScript events;
  events.settledShot(0, folder + "/network.png");
  events.at(100, "exit");
  ASSERT_TRUE(events.write(script));
  ViewerRun run = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script},
                                 {"KELDA_GALLERY=network", "KELDA_DIRECTORY=/", "XDG_CONFIG_HOME=" + folder + "/config",
                                  "KELDA_GALLERY_PAGE=" + base + "/page.html",
                                  "KELDA_GALLERY_FEED=" + base + "/feed.xml"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.out;
  EXPECT_EQ(run.out.find("Sanitizer"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("still busy"), std::string::npos) << run.out;
  std::vector<std::string> lines = OpenHarness_linesWith(run.out, {"Gallery: network"});
  std::sort(lines.begin(), lines.end());
  std::vector<std::string> want = {"Gallery: network feed Loop News", "Gallery: network feed entry First Story",
                                   "Gallery: network feed entry Second Story",
                                   "Gallery: network file done written by the network screen",
                                   "Gallery: network page done 200 " + std::to_string(sizeof Page - 1)};
  EXPECT_EQ(lines, want) << run.out;

  OpenHarness_Image png;
  ASSERT_TRUE(OpenHarness_readPng(folder + "/network.png", &png)) << run.out;
  // Three rows, each green in its middle.
  int rowHeight = png.height / 6;
  for (int row = 0; row < 3; row++)
    EXPECT_TRUE(OpenHarness_nearColour(png.at(png.width / 2, (row + 1) * rowHeight + rowHeight / 2), 0x2E7D32u))
        << "row " << row;
  if (getenv("KELDA_GALLERY_KEEP") == nullptr) std::filesystem::remove_all(folder);
}

} // namespace
