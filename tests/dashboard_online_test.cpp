// The dashboard's online side through the host's own entry, headless, with
// its endpoints on loopback servers the tests start and stop by process id:
// the news strip reads a feed from python's http.server (its address given
// as the news endpoint in the settings file) and a tap on an item hands the
// item's link to the system's launcher (a stand-in on PATH that writes what
// it was given); the cloud tile links an account on the network tests'
// stand-in of the cloud services (its test CA trusted) with keys typed into
// the login dialog, lists the folder, opens a document, shows the account
// and unlinks it; the print category opens its tutorial in print mode;
// with the dashboard configured off the explorer is the first screen.
// Every screenshot follows the application's idle report.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_folder.h"
#include "tests/dashboard_road.h"
#include "tests/made_documents.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace fs = std::filesystem;

namespace {

// The carousel's next button and the tiles of a category's action row on
// the default 1024 x 768 screen (the carousel starts on help).
const int NextX = 996, NextY = 196, TileY = 405;

// Five news items, newest first, each with a picture of its own colour; the
// strip shows the first four.
const uint32_t NewsColours[] = {0xDC3C28, 0x28A046, 0x325ADC, 0xE6B41E, 0x963CC8};
const char *const NewsTitles[] = {"Dashboard arrives", "Print from tiles", "Sheets learn formats", "Slides flip faster",
                                  "Last year's news"};

// An RGB picture of one colour as a PNG, written with python's zlib.
void writePng(const fs::path &path, uint32_t colour) {
  char code[512];
  snprintf(code, sizeof code,
           "import zlib,struct,sys\n"
           "w,h=120,90\n"
           "raw=b''.join(b'\\x00'+bytes((%u,%u,%u))*w for _ in range(h))\n"
           "c=lambda t,d:struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
           "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+c(b'IHDR',struct.pack('>IIBBBBB',w,h,8,2,0,0,0))"
           "+c(b'IDAT',zlib.compress(raw))+c(b'IEND',b''))\n",
           colour >> 16, colour >> 8 & 0xFF, colour & 0xFF);
  std::ofstream(path.string() + ".py") << code;
  ASSERT_EQ(system(("/usr/bin/python3 " + path.string() + ".py " + path.string()).c_str()), 0);
}

// Rows of SQL on a database, columns joined by "|".
std::vector<std::string> sqlite(const fs::path &db, const std::string &sql) {
  std::vector<std::string> rows;
  std::string code = "import sqlite3,sys\nfor r in sqlite3.connect(sys.argv[1]).execute(sys.argv[2]):\n"
                     "    print('|'.join('' if v is None else str(v) for v in r))\n";
  std::vector<std::string> args = {"-c", code, db.string(), sql};
  std::string command = "/usr/bin/python3";
  for (const std::string &a : args) {
    std::string quoted = "'";
    for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return rows;
  char line[4096];
  while (fgets(line, sizeof line, p) != nullptr) rows.push_back(std::string(line, strcspn(line, "\n")));
  pclose(p);
  return rows;
}

// A child process whose first line of output is its port.
struct Server {
  pid_t pid = -1;
  int port = 0;
  bool start(const std::vector<std::string> &args, const std::vector<std::string> &env = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      for (const std::string &e : env) putenv(strdup(e.c_str()));
      std::vector<std::string> a = args;
      std::vector<char *> argv;
      for (std::string &s : a) argv.push_back(s.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port = atoi(line.c_str());
    return port > 0;
  }
  ~Server() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
};

// The script's lines, each step waiting for the application's idle report.
struct Script {
  std::string text = "0 wait idle 60000\n";
  void tap(int x, int y) {
    text += "0 touch down 0 " + std::to_string(x) + " " + std::to_string(y) + "\n0 touch up 0 " + std::to_string(x) +
            " " + std::to_string(y) + "\n0 wait idle 30000\n";
  }
  // Keys typed eight at a time: the engine keeps at most eight key presses
  // waiting and drops the oldest beyond them.
  void type(const std::string &keys) {
    for (size_t i = 0; i < keys.size(); i++) {
      text += std::string("0 key down ") + keys[i] + "\n0 key up " + keys[i] + "\n";
      if (i % 8 == 7 || i + 1 == keys.size()) text += "0 wait idle 30000\n";
    }
  }
  void key(const char *symbol) {
    text += std::string("0 key down ") + symbol + "\n0 key up " + symbol + "\n0 wait idle 30000\n";
  }
  void shot(const fs::path &png) { text += "0 screenshot " + png.string() + "\n"; }
  void line(const std::string &l) { text += l + "\n"; }
};

class DashboardOnline : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelda-dashboard-online-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
    home = folder / "home";
    settings = home / ".config" / "kelda";
    fs::create_directories(settings);
    fs::create_directories(home / "Documents");
  }
  void TearDown() override { KeldaTest_dropFolder(folder); }
  // The settings file with these "name=value" lines.
  void properties(const std::vector<std::string> &lines) {
    std::string text = "[default]\r\n";
    for (const std::string &l : lines) text += l + "\r\n";
    ViewerRun_writeUtf16(settings / "property.dat", text);
  }
  ViewerRun run(const Script &script, const std::vector<std::string> &extra) {
    std::ofstream(folder / "script") << script.text << "0 exit\n";
    std::vector<std::string> env = {"HOME=" + home.string(), "TZ=UTC", "KELDA_DIRECTORY=/",
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
    env.insert(env.end(), extra.begin(), extra.end());
    ViewerRun r = ViewerRun_exec(KELDA_START_VIEWER, {"--headless", "--script", (folder / "script").string()}, env);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    EXPECT_EQ(r.out.find("still busy when the wait for idle ended"), std::string::npos) << r.out;
    return r;
  }
  OpenHarness_Image png(const std::string &name, const ViewerRun &r) {
    OpenHarness_Image image;
    EXPECT_TRUE(OpenHarness_readPng((folder / name).string(), &image)) << name << "\n" << r.out;
    return image;
  }
  fs::path folder, home, settings;
};

// Pixels of the box near the colour, and the mean x of them (-1 for none).
struct Patch {
  int count = 0;
  double x = -1;
};
Patch patch(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  Patch p;
  double sum = 0;
  for (int y = y0; y < y1 && y < image.height; y++)
    for (int x = x0; x < x1 && x < image.width; x++)
      if (OpenHarness_nearColour(image.at(x, y), colour)) p.count++, sum += x;
  if (p.count > 0) p.x = sum / p.count;
  return p;
}

TEST_F(DashboardOnline, TheNewsStripShowsTheNewestEntriesAndATapOpensOne) {
  fs::path www = folder / "www";
  fs::create_directories(www);
  std::string entries;
  for (int i = 0; i < 5; i++) {
    writePng(www / ("p" + std::to_string(i) + ".png"), NewsColours[i]);
    char entry[512];
    // Listed oldest first: the strip orders them by their time.
    int k = 4 - i;
    snprintf(entry, sizeof entry,
             "<entry><title>%s</title><id>urn:news:%d</id><updated>2024-05-%02dT10:00:00Z</updated>"
             "<link href='https://news.example.test/story/%d'/><content type='image/png' src='/p%d.png'/></entry>",
             NewsTitles[k], k, 20 - k, k, k);
    entries += entry;
  }
  std::ofstream(www / "feed.xml") << "<?xml version='1.0' encoding='utf-8'?>"
                                     "<feed xmlns='http://www.w3.org/2005/Atom'><title>News</title><id>urn:news</id>"
                                     "<updated>2024-05-20T10:00:00Z</updated>"
                                  << entries << "</feed>";
  // Every address below /news/ gets the feed; the paths asked for are logged.
  std::ofstream(folder / "serve.py")
      << "import http.server,sys\n"
         "class H(http.server.SimpleHTTPRequestHandler):\n"
         "    def __init__(self,*a,**k):\n        super().__init__(*a,directory=sys.argv[1],**k)\n"
         "    def do_GET(self):\n"
         "        open(sys.argv[2],'a').write(self.path+'\\n')\n"
         "        if self.path.startswith('/news/'): self.path='/feed.xml'\n"
         "        return super().do_GET()\n"
         "    def log_message(self,*a): pass\n"
         "s=http.server.HTTPServer(('127.0.0.1',0),H)\nprint(s.server_port,flush=True)\ns.serve_forever()\n";
  Server server;
  ASSERT_TRUE(server.start({"/usr/bin/python3", (folder / "serve.py").string(), www.string(),
                            (folder / "requests").string()}));
  properties({"News_feedEndpoint=http://127.0.0.1:" + std::to_string(server.port) + "/news"});
  // The system's launcher: says what it was asked to open.
  fs::create_directories(folder / "bin");
  std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\necho \"launched $1\"\n";
  fs::permissions(folder / "bin" / "xdg-open", fs::perms::owner_all);

  Script s;
  s.shot(folder / "news.png");
  // The second item.
  s.tap(316, 48);
  s.tap(DashboardRoad_FoldersX, DashboardRoad_FoldersY);
  s.shot(folder / "explorer.png");
  // Two fingers on the listing, closing in: back to the dashboard.
  s.line("0 touch down 0 300 500\n0 touch down 1 700 500\n0 touch move 1 650 500\n0 touch move 1 550 500\n"
         "0 touch move 1 500 500\n0 touch up 1 500 500\n0 touch up 0 300 500\n0 wait idle 30000");
  s.shot(folder / "back.png");
  ViewerRun r = run(s, {"KELDA_START_NEWS=4", "PATH=" + (folder / "bin").string() + ":/usr/bin:/bin"});

  // The feed's address: the endpoint, then locale, version, platform and
  // device class; then the pictures, one at a time.
  std::ifstream in(folder / "requests");
  std::vector<std::string> asked;
  for (std::string l; std::getline(in, l);) asked.push_back(l);
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked[0].rfind("/news/en-gb/", 0), 0u) << asked[0];
  EXPECT_EQ(asked[0].substr(asked[0].size() - 16), "/TabletOS/Tablet") << asked[0];
  EXPECT_EQ(asked.size(), 6u) << ::testing::PrintToString(asked);

  // The four newest pictures along the top, newest on the left; the oldest
  // entry is not shown.
  OpenHarness_Image news = png("news.png", r), back = png("back.png", r);
  double lastX = -1;
  for (int i = 0; i < 4; i++) {
    Patch p = patch(news, NewsColours[i], 0, 0, news.width, 96);
    EXPECT_GT(p.count, 5000) << "item " << i;
    EXPECT_GT(p.x, lastX) << "item " << i;
    lastX = p.x;
    EXPECT_EQ(patch(back, NewsColours[i], 0, 0, back.width, 96).count, p.count)
        << "item " << i << " after the explorer";
  }
  EXPECT_EQ(patch(news, NewsColours[4], 0, 0, news.width, news.height).count, 0);
  // The tap opened the second item's link, and only that.
  EXPECT_EQ(OpenHarness_count(r.out, "launched https://news.example.test/story/1"), 1) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "launched "), 1) << r.out;
  // The explorer had the screen in between.
  OpenHarness_Image explorer = png("explorer.png", r);
  EXPECT_EQ(patch(explorer, NewsColours[0], 0, 0, explorer.width, explorer.height).count, 0);
}

// With no news to show (the feed cannot be reached) the strip's band is
// the dashboard's own colour, not a bare panel's grey.
TEST_F(DashboardOnline, AStripWithoutNewsIsTheDashboardsColour) {
  properties({"News_feedEndpoint=http://127.0.0.1:1/news"});
  Script s;
  s.shot(folder / "offline.png");
  ViewerRun r = run(s, {});
  OpenHarness_Image offline = png("offline.png", r);
  EXPECT_GT(patch(offline, 0x1B2430, 0, 0, offline.width, 96).count, offline.width * 96 * 95 / 100);
}

// Green pixels of the cloud status entry's text (the signed-in colour,
// anti-aliased on the entry's blue).
int greenText(const OpenHarness_Image &image) {
  int n = 0;
  for (int y = 120; y < 192; y++)
    for (int x = 8; x < 328; x++) {
      uint32_t c = image.at(x, y);
      int r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
      n += g > r + 40 && g > b + 20;
    }
  return n;
}

TEST_F(DashboardOnline, ACloudAccountIsLinkedWithTypedKeysListedOpenedAndUnlinked) {
  if (system(("sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh " + folder.string() + " >/dev/null 2>&1")
                 .c_str()) != 0)
    GTEST_SKIP() << "no openssl";
  // The storage service's "a.doc" is a small word-processing package.
  fs::create_directories(folder / "files");
  std::ofstream(folder / "files" / "a.doc", std::ios::binary)
      << MadeDocuments_wordPackage("<w:p><w:r><w:t>Cloud report from the stand-in service</w:t></w:r></w:p>");
  Server server;
  if (!server.start({"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                     (folder / "good.pem").string(), (folder / "good.key").string(), (folder / "requests.log").string(),
                     "ckey", "csecret"},
                    {"KELDA_CLOUD_FILES=" + (folder / "files").string()}))
    GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
  std::string host = "127.0.0.1:" + std::to_string(server.port);
  properties({"Cloud_storageApiHost=" + host, "Cloud_storageContentHost=" + host, "Cloud_documentsHost=" + host,
              "Cloud_spreadsheetsHost=" + host, "Cloud_documentsContentDomain=127.0.0.1", "Cloud_signInHost=" + host,
              "Cloud_storageConsumerKey=ckey", "Cloud_storageConsumerSecret=csecret"});

  const std::string user = "o'ne+il&x%y=z@example.test", password = "p&ss=word";
  Script s;
  s.tap(NextX, NextY);  // the cloud category
  s.tap(255, TileY);    // its storage tile: the login dialog
  s.shot(folder / "login.png");
  s.tap(512, 145);
  s.type(user);
  s.tap(512, 206);
  s.type(password);
  s.line("0 keyboard hide\n0 wait idle 30000");
  s.shot(folder / "typed.png");
  s.tap(622, 278);      // sign in
  s.shot(folder / "listed.png");
  s.tap(170, 156);      // the status entry: the account
  s.shot(folder / "account.png");
  s.tap(402, 298);      // cancel
  s.tap(855, 156);      // a.doc
  s.line("0 wait idle 30000"); // its information view
  s.tap(DashboardRoad_InfoPageX, DashboardRoad_InfoPageY); // its page opens it
  s.line("0 wait idle 30000"); // its pages drawn after it has loaded
  s.shot(folder / "document.png");
  s.key("0xF01B");      // back to the folder
  s.tap(170, 156);
  s.tap(622, 298);      // unlink
  s.shot(folder / "unlinked.png");
  ViewerRun r = run(s, {"KELDA_START_TRUST=" + (folder / "ca.pem").string()});

  // Neither the password nor the service's token and secret reach the log.
  for (const char *secret : {"p&ss=word", "p%26ss%3Dword", "tokT1x", "secS1x"})
    EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
  // The keys arrived as typed, each value encoded once.
  std::ifstream in(folder / "requests.log");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("/0/token?email=o%27ne%2Bil%26x%25y%3Dz%40example.test&password=p%26ss%3Dword"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("\"GET\", \"path\": \"/0/account/info"), std::string::npos) << log;
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded dropbox://" + host + "/0/files/dropbox/a.doc"), 1) << r.out;

  OpenHarness_Image login = png("login.png", r), typed = png("typed.png", r), listed = png("listed.png", r),
                    account = png("account.png", r), document = png("document.png", r),
                    unlinked = png("unlinked.png", r);
  const uint32_t Dialog = 0x3A4452, SignIn = 0x2E7D4F, Unlink = 0xA23B3B, Field = 0xF5F5F5;
  EXPECT_GT(patch(login, Dialog, 312, 62, 712, 322).count, 20000) << "no login dialog";
  EXPECT_GT(patch(login, SignIn, 552, 252, 692, 304).count, 2000) << "no sign-in button";
  // Typed: ink in both fields, the password's as much as its dots.
  EXPECT_LT(patch(typed, Field, 332, 122, 692, 170).count, patch(login, Field, 332, 122, 692, 170).count);
  // Signed in: no dialog, three entries in the row (status, folder, a.doc).
  EXPECT_LT(patch(listed, Dialog, 312, 62, 712, 322).count, 2000) << "the dialog stayed";
  EXPECT_GT(patch(listed, 0xE8B83A, 352, 120, 420, 192).count, 300) << "no folder";
  // The status entry's text takes the signed-in green, and only then.
  EXPECT_GT(greenText(listed), 300) << "the status is not in the signed-in colour";
  EXPECT_EQ(greenText(login), 0);
  EXPECT_EQ(greenText(unlinked), 0);
  EXPECT_GT(patch(account, Unlink, 552, 272, 692, 324).count, 2000) << "no account dialog";
  // The document: a white page with text on it.
  int white = patch(document, 0xFFFFFF, 0, 0, document.width, document.height).count;
  EXPECT_GT(white, document.width * document.height / 4);
  EXPECT_GT(document.width * document.height - white, 1000);
  // Unlinked: the login is asked for again and the token is gone.
  EXPECT_GT(patch(unlinked, Dialog, 312, 62, 712, 322).count, 20000) << "no login after unlinking";
  std::vector<std::string> rows = sqlite(settings / "settings.db", "SELECT name, email, token FROM Cloud");
  ASSERT_EQ(rows.size(), 1u) << ::testing::PrintToString(rows);
  EXPECT_EQ(rows[0], "DropBox|" + user + "|");
  // Nor is it left in the secret store.
  EXPECT_FALSE(fs::exists(settings / "secrets" / "DropBox"));
}

// A cloud document whose download the service answers with 404 is an
// error the user sees: the error sheet, not the service's error page laid
// out as the document. The account is stored, so the listing signs in with
// its token.
TEST_F(DashboardOnline, AMissingCloudDocumentShowsTheErrorNotItsErrorPage) {
  if (system(("sh " KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh " + folder.string() + " >/dev/null 2>&1")
                 .c_str()) != 0)
    GTEST_SKIP() << "no openssl";
  // The service's folder holds no "a.doc", though its listing names one;
  // its error page is a readable document itself.
  fs::create_directories(folder / "files");
  std::ofstream(folder / "files" / ".404", std::ios::binary)
      << MadeDocuments_wordPackage("<w:p><w:r><w:t>Error page of the stand-in service</w:t></w:r></w:p>");
  Server server;
  if (!server.start({"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                     (folder / "good.pem").string(), (folder / "good.key").string(), (folder / "requests.log").string(),
                     "ckey", "csecret"},
                    {"KELDA_CLOUD_FILES=" + (folder / "files").string()}))
    GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
  std::string host = "127.0.0.1:" + std::to_string(server.port);
  properties({"Cloud_storageApiHost=" + host, "Cloud_storageContentHost=" + host, "Cloud_storageConsumerKey=ckey",
              "Cloud_storageConsumerSecret=csecret"});
  std::ofstream(folder / "account.py")
      << "import sqlite3,sys\nc=sqlite3.connect(sys.argv[1])\nc.executescript(\"\"\"CREATE TABLE Cloud ( id INTEGER "
         "PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, authority TEXT NOT NULL, email TEXT NOT NULL, userId TEXT, "
         "userName TEXT, fullUserName TEXT, clientId TEXT, token TEXT, secret TEXT ); INSERT INTO Cloud (name, "
         "authority, email, token, secret) VALUES ('DropBox', '"
      << host << "', 'ann@example.test', 'tokT1x', 'secS1x');\"\"\")\nc.commit()\n";
  ASSERT_EQ(system(("/usr/bin/python3 " + (folder / "account.py").string() + " " + (settings / "settings.db").string())
                       .c_str()),
            0);

  Script s;
  s.tap(NextX, NextY); // the cloud category
  s.tap(255, TileY);   // its storage tile: the listing
  s.shot(folder / "listed.png");
  s.tap(855, 156);     // a.doc
  s.line("0 wait idle 30000");
  s.shot(folder / "failed.png");
  ViewerRun r = run(s, {"KELDA_START_TRUST=" + (folder / "ca.pem").string()});

  std::ifstream in(folder / "requests.log");
  std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NE(log.find("\"GET\", \"path\": \"/0/files/dropbox/a.doc"), std::string::npos) << log;
  // The load failed and said so.
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: error 65540"), 1) << r.out;
  OpenHarness_Image listed = png("listed.png", r), failed = png("failed.png", r);
  EXPECT_GT(patch(listed, 0xE8B83A, 352, 120, 420, 192).count, 300) << "no listing";
  // The error sheet's light face at the bottom, the dark surround above it
  // and no white page of the error page's text.
  EXPECT_GT(patch(failed, 0xF6F2F6, 0, failed.height - 120, failed.width, failed.height).count, 20000);
  EXPECT_LT(patch(failed, 0xFFFFFF, 0, 0, failed.width, failed.height - 200).count, failed.width * failed.height / 8);
}

TEST_F(DashboardOnline, ThePrintCategoryOpensItsTutorialInPrintMode) {
  properties({"QuarelConfig_printingSupported=1"});
  Script s;
  s.tap(NextX, NextY);
  s.tap(NextX, NextY);
  s.shot(folder / "print.png");
  s.tap(512, TileY);
  s.shot(folder / "printing.png");
  ViewerRun r = run(s, {});
  OpenHarness_Image print = png("print.png", r), printing = png("printing.png", r);
  // One tile on the print page, the dashboard's own colour around it.
  EXPECT_GT(patch(print, 0x1B2430, 0, 300, print.width, 500).count, print.width * 150);
  EXPECT_EQ(OpenHarness_count(r.out, "FileViewer: loaded file://resource/help.mcf/print-room-ui.pdf"), 1) << r.out;
  // The dashboard has gone; this host cannot print, and says so over the page.
  EXPECT_LT(patch(printing, 0x1B2430, 0, 300, printing.width, 500).count, printing.width * 10);
  EXPECT_GT(patch(printing, 0xF6F2F6, 0, 620, printing.width, printing.height).count, 50000);
}

// An edition build with the dashboard configured off starts on the
// explorer's home, and reads no news.
TEST_F(DashboardOnline, WithTheDashboardOffTheExplorerIsTheHome) {
  properties({"QuarelConfigKyl_enableDashboard=0", "QuarelConfigKyl_enableVisualExplorer=1",
              "News_feedEndpoint=http://127.0.0.1:1/news"});
  Script s;
  s.shot(folder / "home.png");
  ViewerRun r = run(s, {"KELDA_START_EDITION=1", "KELDA_START_FIRST_FRAME=1"});
  EXPECT_EQ(OpenHarness_count(r.out, "Start: home shown explorer"), 1) << r.out;
  EXPECT_EQ(OpenHarness_count(r.out, "Start: home drawn dashboard"), 0) << r.out;
  OpenHarness_Image home = png("home.png", r);
  EXPECT_TRUE(OpenHarness_nearColour(home.at(900, 700), 0x26292C)) << std::hex << home.at(900, 700);
}

} // namespace
