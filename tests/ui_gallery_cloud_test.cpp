// The UI gallery's "cloud" screen through the host's real entry, headless,
// against the loopback stand-in of the cloud services (its test CA trusted,
// its address given as the service hosts in the settings file): the login
// dialog, a password sign-in with a user name and password full of "+",
// "&", "%", "=" and "'", the account dialog, quotas of 0, 50 and 5 TiB, and
// the online-documents service listing a folder named "Bob's files".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/kept_folder.h"
#include "tests/open_harness.h"
#include "tests/viewer_run.h"

namespace {

const char *CertificatesTool = KELDA_SOURCE_DIR "/libraries/network/tests/tls_certs.sh";

// Puts the stand-in's certificates into folder: made once for every case
// of a run that shares the tests' temporary folder, in a folder named after
// the tool's text and the day (the certificates are good for 30 days from
// their making), the first case to ask making them while the others wait;
// made in folder itself where there is no such folder. False when they
// could not be made.
bool putCertificates(const std::string &folder) {
  namespace fs = std::filesystem;
  auto make = [](const std::string &into) {
    return system(("sh " + std::string(CertificatesTool) + " '" + into + "' >/dev/null 2>&1").c_str()) == 0;
  };
  std::ifstream tool(CertificatesTool, std::ios::binary);
  std::string key((std::istreambuf_iterator<char>(tool)), std::istreambuf_iterator<char>());
  char day[16];
  time_t now = time(nullptr);
  strftime(day, sizeof day, "%Y%m%d", gmtime(&now));
  const fs::path made = KeldaTest_keptFolder(std::string("cloud-certs-") + day + "-", key,
                                             [&](const fs::path &work) { return make(work.string()); });
  if (made.empty()) return make(folder);
  std::error_code failed;
  for (const auto &entry : fs::directory_iterator(made, failed))
    if (entry.path().filename() != "complete")
      fs::copy_file(entry.path(), fs::path(folder) / entry.path().filename(), fs::copy_options::overwrite_existing,
                    failed);
  return !failed;
}

// Rows of SQL on a database, columns joined by "|".
std::vector<std::string> sqlite(const std::string &db, const std::string &sql) {
  std::string script = db + ".py";
  std::ofstream(script) << "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n"
                        << "sql = open(sys.argv[2]).read()\n"
                        << "if sql.strip().count(';') > 1:\n    c.executescript(sql)\nelse:\n"
                        << "    for r in c.execute(sql):\n"
                        << "        print('|'.join('' if v is None else str(v) for v in r))\nc.commit()\n";
  std::ofstream(db + ".sql") << sql;
  std::vector<std::string> rows;
  FILE *p = popen(("/usr/bin/python3 " + script + " " + db + " " + db + ".sql").c_str(), "r");
  if (p == nullptr) return rows;
  char line[8192];
  while (fgets(line, sizeof line, p) != nullptr) rows.push_back(std::string(line, strcspn(line, "\n")));
  pclose(p);
  return rows;
}

class UiGalleryCloud : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/ui-gallery-cloud-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home = pattern;
    settings = home + "/.config/kelda";
    std::filesystem::create_directories(settings);
    if (!putCertificates(home)) GTEST_SKIP() << "no openssl";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    server = fork();
    if (server == 0) {
      dup2(out[1], 1);
      close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                                       home + "/good.pem", home + "/good.key", home + "/requests.log", "ckey",
                                       "csecret"};
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    int port = atoi(line.c_str());
    if (port <= 0) GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
    host = "127.0.0.1:" + std::to_string(port);
    properties(host);
  }
  // The settings file: every service on the stand-in, except the storage
  // service's API when storageApi names another host (the cloud driver
  // tells the services apart by their hosts).
  void properties(const std::string &storageApi) {
    ViewerRun_writeUtf16(settings + "/property.dat", "[default]\r\nCloud_storageApiHost=" + storageApi + "\r\nCloud_storageContentHost=" +
                                               host + "\r\nCloud_documentsHost=" + host +
                                               "\r\nCloud_spreadsheetsHost=" + host +
                                               "\r\nCloud_documentsContentDomain=127.0.0.1\r\nCloud_signInHost=" +
                                               host + "\r\nCloud_storageConsumerKey=ckey\r\n"
                                                      "Cloud_storageConsumerSecret=csecret\r\n");
  }
  void TearDown() override {
    if (server > 0) {
      kill(server, SIGTERM);
      waitpid(server, nullptr, 0);
    }
    if (getenv("KELDA_GALLERY_KEEP") == nullptr && !home.empty()) std::filesystem::remove_all(home);
  }
  // What the secret store holds for an account after its folder's and
  // file's permissions ("700 600 <token>\n<secret>\n"); "none" without it.
  std::string secrets(const std::string &account) {
    struct stat folder, file;
    std::string name = settings + "/secrets/" + account;
    if (stat((settings + "/secrets").c_str(), &folder) != 0 || stat(name.c_str(), &file) != 0) return "none";
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char modes[16];
    snprintf(modes, sizeof modes, "%o %o ", (unsigned)(folder.st_mode & 0777), (unsigned)(file.st_mode & 0777));
    return modes + text;
  }
  // The files under the home folder (the stand-in service's own log and
  // the secret store aside) that hold one of the texts.
  std::vector<std::string> holding(const std::vector<std::string> &texts) {
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::recursive_directory_iterator(home)) {
      if (!e.is_regular_file() || e.path() == home + "/requests.log" ||
          e.path().string().rfind(settings + "/secrets/", 0) == 0)
        continue;
      std::ifstream in(e.path(), std::ios::binary);
      std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      for (const std::string &t : texts)
        if (data.find(t) != std::string::npos) found.push_back(e.path().string() + ": " + t);
    }
    return found;
  }
  // A row of the Cloud table before the run.
  void stored(const std::string &name, const std::string &token, const std::string &secret) {
    sqlite(settings + "/settings.db",
           "CREATE TABLE IF NOT EXISTS Cloud ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, authority "
           "TEXT NOT NULL, email TEXT NOT NULL, userId TEXT, userName TEXT, fullUserName TEXT, clientId TEXT, token "
           "TEXT, secret TEXT ); INSERT INTO Cloud (name, authority, email, token, secret) VALUES ('" +
               name + "', '" + host + "', 'ann@example.test', '" + token + "', '" + secret + "');");
  }
  // Runs the screen with flow, screenshots it once idle; the trace lines.
  std::vector<std::string> run(const std::string &flow, const std::vector<std::string> &extra, OpenHarness_Image *png) {
    std::string shot = home + "/cloud-" + flow + ".png", script = home + "/script";
    std::ofstream(script) << "0 wait idle 120000\n+0 screenshot " << shot << "\n+100 exit\n";
    std::vector<std::string> env = {"HOME=" + home, "KELDA_GALLERY=cloud", "KELDA_GALLERY_CLOUD=" + flow,
                                    "KELDA_GALLERY_TRUST=" + home + "/ca.pem",
                                    std::string("KELDA_DIRECTORY_RO=") + KELDA_RESOURCE_DIR};
    env.insert(env.end(), extra.begin(), extra.end());
    ViewerRun r = ViewerRun_exec(KELDA_GALLERY_VIEWER, {"--headless", "--script", script}, env);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << r.out;
    EXPECT_EQ(OpenHarness_findings(r.out), "") << r.out;
    // Neither the password nor a token reaches the log.
    for (const char *secret : {"p&ss=word", "p%26ss%3Dword", "tokT1x", "secS1x", "accsecret"})
      EXPECT_EQ(r.out.find(secret), std::string::npos) << secret << "\n" << r.out;
    if (png != nullptr) EXPECT_TRUE(OpenHarness_readPng(shot, png)) << r.out;
    std::vector<std::string> lines = OpenHarness_linesWith(r.out, {"Gallery: cloud "});
    for (std::string &l : lines) l.erase(0, l.find("Gallery: cloud ") + 15);
    return lines;
  }
  std::string home, settings, host;
  pid_t server = -1;
};

// How many pixels of the box are near the colour.
int countNear(const OpenHarness_Image &image, uint32_t colour, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; y++)
    for (int x = x0; x < x1; x++) n += OpenHarness_nearColour(image.at(x, y), colour);
  return n;
}

TEST_F(UiGalleryCloud, ALoginWithTypedTextsThenTheListingAndTheAccount) {
  OpenHarness_Image login, account;
  // Without a stored account the listing asks for a login.
  EXPECT_EQ(run("login", {}, &login), (std::vector<std::string>{"listed 0 0 dialog 1010", "done"}));
  EXPECT_GT(countNear(login, 0x3A4452, 0, 0, login.width, login.height), 20000) << "no login dialog";
  EXPECT_GT(countNear(login, 0x2E7D4F, 0, 0, login.width, login.height), 2000) << "no sign-in button";

  const std::string user = "o'ne+il&x%y=z@example.test";
  std::vector<std::string> lines =
      run("account", {"KELDA_GALLERY_USER=" + user, "KELDA_GALLERY_PASS=p&ss=word"}, &account);
  const std::string content = "dropbox://" + host + "/0/files/dropbox/";
  EXPECT_EQ(lines, (std::vector<std::string>{"listed 0 0 dialog 1010", "listed 1 2 dialog 0", "row Folder", "row a.doc",
                                             "load " + content + "a.doc",
                                             "account Ann Test|ann@example.test|320 B / 1000 B (32%)", "done"}));
  // The sign-in stored the account for the user exactly as typed, its
  // token and secret in the secret store alone: no other file of the home
  // folder holds them or the password.
  EXPECT_EQ(sqlite(settings + "/settings.db", "SELECT name, email, token FROM Cloud"),
            std::vector<std::string>{"DropBox|" + user + "|"});
  EXPECT_EQ(secrets("DropBox"), "700 600 tokT1x\nsecS1x\n");
  EXPECT_EQ(holding({"tokT1x", "secS1x", "p&ss=word", "p%26ss%3Dword"}), std::vector<std::string>{});
  EXPECT_GT(countNear(account, 0xA23B3B, 0, 0, account.width, account.height), 2000) << "no unlink button";
}

// A token and a secret longer than a file loan are kept whole by the
// sign-in.
TEST_F(UiGalleryCloud, ALongTokenIsKeptWhole) {
  const std::string token = "tokL" + std::string(6000, 't') + "x", secret = "secL" + std::string(5000, 's') + "x";
  std::vector<std::string> lines =
      run("account", {"KELDA_GALLERY_USER=long@example.test", "KELDA_GALLERY_PASS=p&ss=word"}, nullptr);
  ASSERT_GE(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[1], "listed 1 2 dialog 0");
  EXPECT_TRUE(secrets("DropBox") == "700 600 " + token + "\n" + secret + "\n") << secrets("DropBox").size();
}

// A sign-in the service refuses ends logged out with its message, and the
// login is asked for again.
// The message follows the service's reason: none (196, the connection
// closed), a refused password (197) or a disabled account (198); a service
// that cannot be reached fails the login (195).
TEST_F(UiGalleryCloud, ARefusedSignInSaysWhyAndLogsOut) {
  const struct {
    bool documents, unreachable;
    const char *user, *password, *message, *state;
  } cases[] = {{false, false, "refused@example.test", "x", "message 196", "state 0"},
               {true, false, "ann", "wrong", "message 197", "state 0"},
               {true, false, "disabled@example.test", "x", "message 198", "state 0"},
               {false, true, "ann@example.test", "p&ss=word", "message 195", "state 3"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.user);
    properties(c.documents ? "storage.invalid" : c.unreachable ? "127.0.0.1:1" : host);
    std::vector<std::string> lines =
        run("refused", {std::string("KELDA_GALLERY_USER=") + c.user, std::string("KELDA_GALLERY_PASS=") + c.password,
                        std::string("KELDA_GALLERY_SERVICE=") + (c.documents ? "documents" : "storage")},
            nullptr);
    EXPECT_EQ(lines, (std::vector<std::string>{"listed 0 0 dialog 1010", c.message, c.state, "done"}));
  }
}

TEST_F(UiGalleryCloud, QuotasOfNothingFiftyBytesAndFiveTebibytes) {
  stored("DropBox", "quota0", "x1");
  std::vector<std::string> lines = run("quotas", {"KELDA_GALLERY_TOKENS=quota0,quota50,quota5497558138880"}, nullptr);
  std::vector<std::string> usage;
  for (const std::string &l : lines)
    if (l.rfind("usage ", 0) == 0) usage.push_back(l.substr(6));
  ASSERT_EQ(usage.size(), 3u) << ::testing::PrintToString(lines);
  EXPECT_EQ(usage[0].find('('), std::string::npos) << usage[0];
  EXPECT_NE(usage[1].find("25 B / 50 B (50%)"), std::string::npos) << usage[1];
  // Past 4 GiB the figures stay whole (the sizes are shown in GB).
  EXPECT_EQ(usage[2], "2560.00 GB / 5120.00 GB (50%)");
}

// A stored token without its secret is not used: the login is asked for,
// and the connection is made with the user name and password.
TEST_F(UiGalleryCloud, AStoredTokenWithoutItsSecretConnectsWithTheUserString) {
  stored("DropBox", "acctok", "");
  std::vector<std::string> lines =
      run("account", {"KELDA_GALLERY_USER=ann@example.test", "KELDA_GALLERY_PASS=p&ss=word"}, nullptr);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "listed 0 0 dialog 1010");
  EXPECT_EQ(lines[1], "listed 1 2 dialog 0");
  std::ifstream log(home + "/requests.log");
  std::string first;
  std::getline(log, first);
  EXPECT_NE(first.find("\"path\": \"/0/token?email=ann%40example.test&password=p%26ss%3Dword\""), std::string::npos)
      << first;
  EXPECT_EQ(sqlite(settings + "/settings.db", "SELECT token, secret FROM Cloud"), std::vector<std::string>{"|"});
  EXPECT_EQ(secrets("DropBox"), "700 600 tokT1x\nsecS1x\n");
}

TEST_F(UiGalleryCloud, OnlineDocumentsListAFolderNamedWithAQuote) {
  stored("GoogleDocs", "TOK-writely", "TOK-wise");
  properties("storage.invalid");
  OpenHarness_Image png;
  std::vector<std::string> lines = run("documents", {}, &png);
  ASSERT_GE(lines.size(), 4u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines.front().substr(0, 9), "listed 1 ");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "row Bob's files"), lines.end()) << ::testing::PrintToString(lines);
  auto folder = std::find(lines.begin(), lines.end(), "listed 1 1 dialog 0");
  ASSERT_NE(folder, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_EQ(*(folder + 1), "row Sketch");
}

} // namespace
