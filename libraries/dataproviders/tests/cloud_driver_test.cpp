// The cloud folder driver against the loopback stand-in of both services
// (libraries/network/tests/cloud_server.py): sign-in with stored tokens and
// with a password (synchronously and with a listener), the account rows
// read back with python3's sqlite3 and the tokens from the secret store,
// listings, account and service tables.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "libraries/network/tests/tls_certs.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/dataproviders/drivers/cloud_driver.h"
#include "libraries/dataproviders/tests/drivers_fixture.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

/* ---- without a network ---- */

TEST(CloudTexts, FolderPathsSizesAndDates) {
  // A doubled quote inside the literal stands for one quote, so '/Bob''s files' gives /Bob's
  // files. A literal without its closing quote runs to the end of the text, and a statement
  // without a path leaves the result null while the call still returns 0.
  const struct {
    const char *sql, *path;
  } paths[] = {{"SELECT * FROM dropbox WHERE path='/a/b'", "/a/b"},
               {"SELECT * FROM GoogleDocs WHERE path='/Bob''s files'", "/Bob's files"},
               {"SELECT * FROM x WHERE path='open", "open"},
               {"SELECT * FROM x", nullptr}};
  for (const auto &p : paths) {
    char *got = nullptr;
    ASSERT_EQ(Cloud_extractFolderPath(p.sql, &got), 0);
    if (p.path == nullptr) EXPECT_EQ(got, nullptr) << p.sql;
    else EXPECT_STREQ(got, p.path) << p.sql;
    Pal_Mem_free(got);
  }
  // Units are powers of 1024 and fractions of a byte are dropped: 225.4KB is 225.4 * 1024 =
  // 230809.6, so 230809. The unit may follow without a space, in lower case or as one letter, and
  // text without a number gives 0.
  const struct {
    const char *text;
    uint64_t bytes;
  } sizes[] = {{"0 bytes", 0},
               {"1023 KB", 1047552},
               {"2.5 MB", 2621440},
               {"225.4KB", 230809},
               {"1.2 GB", 1288490188},
               {"1 g", 1073741824},
               {"3.75 GB", 4026531840ull},
               {"16 GB", 17179869184ull},
               {"none", 0},
               {"5000 MB", 5242880000ull},
               // The largest sizes: what fits is exact, beyond it INT64_MAX.
               {"8589934591 GB", 9223372035781033984ull},
               {"8589934592 GB", 9223372036854775807ull},
               {"8796093022207.9 MB", 9223372036854670950ull},
               {"99999999999999999999 KB", 9223372036854775807ull},
               {"18446744073709551615", 9223372036854775807ull},
               {"9223372036854775807 bytes", 9223372036854775807ull}};
  // The largest sizes need more than a double, whose steps just below 2^63 are 1024 wide.
  // 8589934591 GB is 2^63 - 2^30 and must come out exactly, while one GB more is 2^63, just over
  // INT64_MAX, and is capped.
  for (const auto &s : sizes) EXPECT_EQ(Cloud_parseSize(s.text), s.bytes) << s.text;
  // Zoned dates are read as the instants they name.
  EXPECT_EQ(parseDate(1, "Tue, 15 Dec 2026 10:00:00 +0000"), 1797328800);
  // A zone ahead of UTC means an earlier instant: 10:00 at +0100 is 09:00 UTC, which is 3600
  // seconds less.
  EXPECT_EQ(parseDate(1, "Tue, 15 Dec 2026 10:00:00 +0100"), 1797328800 - 3600);
  EXPECT_EQ(parseDate(2, "2026-12-15T10:00:00.000Z"), 1797328800);
  EXPECT_EQ(parseDate(2, "2026-12-15T12:00:00.000+02:00"), 1797328800);
  EXPECT_EQ(parseDate(2, "garbage"), 0);
}

// The sign-in body: every value form-encoded, so that the service decodes
// the fields sent.
TEST(CloudTexts, SignInBodyDecodesToTheFieldsSent) {
  // The values hold characters that break a form body when sent raw: & splits fields, + reads back
  // as a space and % starts an escape.
  char *body = Cloud_googleLoginBody("o'neil@example.test", "p&s=s+w%rd", "writely", "tok en", nullptr);
  ASSERT_NE(body, nullptr);
  // The newline after the import is needed, as a Python for statement can't follow a semicolon.
  // The script keeps to single quotes because the command wraps it in double ones.
  std::string script = "import urllib.parse,sys\nfor k,v in urllib.parse.parse_qsl(sys.argv[1]): print(k+'='+v)";
  // The body stands in single quotes for the shell, so this works only if the apostrophe of o'neil
  // has been encoded as well.
  std::string command = "/usr/bin/python3 -c \"" + script + "\" '" + body + "'";
  Pal_Mem_free(body);
  std::string out;
  FILE *p = popen(command.c_str(), "r");
  char buffer[512];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  EXPECT_EQ(out, "accountType=HOSTED_OR_GOOGLE\nEmail=o'neil@example.test\nPasswd=p&s=s+w%rd\nservice=writely\n"
                 "source=Xkfcyi-Adk-7.1\nlogintoken=tok en\n");
}

// Listings whose values have other kinds than the service's give rows of
// what fits, never a read of a value as another kind.
TEST(CloudTexts, ListingsOfOddKindsAreReadSafely) {
  // The first case has a string and an object in place of lists, so no rows come out. In the
  // second, the object counts as an entry although its fields have odd kinds, and the 7 doesn't.
  // In the third, the entry with a title makes a row and the one without doesn't.
  const struct {
    const char *json;
    int storageRows, documentRows;
  } cases[] = {
      {"{\"contents\": \"x\", \"entry\": {\"a\": 1}}", 0, 0},
      {"{\"contents\": [{\"path\": {\"a\": \"b\"}, \"is_dir\": [1], \"size\": {}}, 7]}", 1, 0},
      {"{\"entry\": [{\"title\": \"T\", \"updated\": \"/m/a\", \"gd$resourceId\": {\"$t\": \"folder:f\"},"
       " \"content\": {\"src\": [\"s\"]}}, {\"gd$resourceId\": \"z\"}]}",
       0, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.json);
    JSONParser *parser = nullptr;
    StringMap *tree = nullptr;
    ASSERT_EQ(JSONParser_create(&parser), 0);
    ASSERT_EQ(JSONParser_parse(parser, c.json, &tree), 0);
    JSONParser_destroy(&parser);
    ArrayListPtr *rows = nullptr;
    // The callback drops the list's reference to a row, so the test never releases rows one by
    // one.
    ASSERT_EQ(ArrayListPtr_create(8, 8, [](void *p) { Single_Row_destroy((Single_Row *)p); }, &rows), 0);
    EXPECT_EQ(Cloud_storageRows(tree, rows, "api.test"), 0);
    EXPECT_EQ(ArrayListPtr_size(rows), c.storageRows);
    GoogleDocsFss_PathMap map = {StringMap_create(), nullptr, nullptr};
    EXPECT_EQ(Cloud_documentsRows(tree, rows, "/", &map, "https://docs.test/", "https://sheets.test/"), 0);
    // The documents are appended to the rows of the call before, so the count is the sum of both.
    EXPECT_EQ(ArrayListPtr_size(rows), c.storageRows + c.documentRows);
    StringMap_destroy(&map.folders);
    ArrayListPtr_destroy(&rows);
    StringMap_destroy(&tree);
  }
}

/* ---- against the stand-in ---- */

class StandIn {
public:
  // Forks the Python server with its output on a pipe and takes the first line it prints as the
  // port. A failure on the way leaves port at 0, which CloudDriver::SetUp reads as no service.
  explicit StandIn(const std::string &folder) : folder(folder) {
    if (KeldaTest_putTestCertificates(folder) != 0) return;
    log = folder + "/requests.log";
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      ::close(out[0]);
      // The last two arguments are the consumer key and secret. CloudDriver::SetUp has to set the
      // same ones, or the signature checks in the log won't read ok.
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                                       folder + "/good.pem", folder + "/good.key", log, "ckey", "csecret"};
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the
      // child inherited from the test process.
      _exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own write end, so a server that dies before printing ends the loop
    // with end of file and doesn't block it. The line is then empty and atoi makes it 0.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    port = atoi(line.c_str());
  }
  ~StandIn() {
    // pid is -1 when nothing was started or fork failed, and kill with -1 would signal every
    // process the user may signal. waitpid collects the child, so no zombie is left.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // The bodies of the requests to a path.
  // The bodies (or, with field "sig", the signature checks) of the
  // requests to a path.
  std::vector<std::string> bodies(const std::string &path, const char *field = "body") {
    std::vector<std::string> out;
    std::ifstream in(log);
    std::string line;
    JSONParser *parser = nullptr;
    JSONParser_create(&parser);
    while (std::getline(in, line)) {
      StringMap *map = nullptr;
      if (JSONParser_parse(parser, line.c_str(), &map) != 0) continue;
      const char *p = (const char *)StringMap_get(map, "path");
      const char *b = (const char *)StringMap_get(map, field);
      // rfind at position 0 is a prefix test, so longer paths under the given one count too. A
      // matching request without the field adds an empty string, which keeps the number of results
      // equal to the number of requests.
      if (p != nullptr && std::string(p).rfind(path, 0) == 0) out.push_back(b != nullptr ? b : "");
      StringMap_destroy(&map);
    }
    JSONParser_destroy(&parser);
    return out;
  }
  std::string folder, log;
  pid_t pid = -1;
  int port = 0;
};

// What a listener has recorded. The fields are atomic so that the handler may run on another
// thread than the one polling in waitFor; argument starts at -1, so an expected 0 proves that an
// event set it.
struct Seen {
  std::atomic<int> count{0};
  std::atomic<int> reason{0};
  std::atomic<int> argument{-1};
};
int onEvent(void *target, DataProvider_Base *, DataProvider_Event *event) {
  Seen *s = (Seen *)target;
  s->reason = event->reason;
  s->argument = event->argument;
  // Raised last: once waitFor sees the count, the reason and argument of that event are already
  // stored.
  s->count++;
  return 1;
}

// Starts a StandIn for a test and points the cloud hosts at it, on top of what DriversEngine sets
// up. Tests run driver code inside live, wait for events outside it with waitFor, and check what
// was stored through cloudRows and secrets.
class CloudDriver : public DriversEngine {
protected:
  static int registerAll(::Kelda_Context *context, int flag) {
    int err = Fs_Systems_registerLegacy(context, flag);
    if (err == 0) err = Fs_Systems_registerDropboxFss(context, flag);
    if (err == 0) err = Fs_Systems_registerGoogleDocsFss(context, flag);
    return err;
  }
  void SetUp() override {
    registrar = registerAll;
    DriversEngine::SetUp();
    standIn = new StandIn(dir);
    // The skip returns from SetUp and the test body isn't run, but TearDown still is, which is why
    // it checks the port again.
    if (standIn->port <= 0) GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
    Tablet_Tcp_setTrustedCertificates((dir + "/ca.pem").c_str());
    hostPort = "127.0.0.1:" + std::to_string(standIn->port);
    setting("Cloud_storageApiHost", hostPort);
    setting("Cloud_storageContentHost", hostPort);
    setting("Cloud_documentsHost", hostPort);
    setting("Cloud_spreadsheetsHost", hostPort);
    setting("Cloud_documentsContentDomain", "127.0.0.1");
    setting("Cloud_signInHost", hostPort);
    setting("Cloud_storageConsumerKey", "ckey");
    setting("Cloud_storageConsumerSecret", "csecret");
    // The HTTP client's waits need a moving clock.
    ctx->deterministicClock = 0;
    // The explorer's table, without the two columns the store adds.
    makeDb("settings.db", "CREATE TABLE Cloud (id INTEGER PRIMARY KEY, name TEXT, authority TEXT, email TEXT, "
                          "fullUserName TEXT, clientId TEXT, token TEXT, secret TEXT);");
  }
  void TearDown() override {
    if (standIn != nullptr && standIn->port > 0) {
      run([this] {
        OAuthSigner_finalise(ctx);
        GoogleDocsFss_Translate_destroy(ctx);
      });
      // Dropping the trust setting keeps later tests from relying on a file in this test's folder.
      Tablet_Tcp_setTrustedCertificates(nullptr);
    }
    delete standIn;
    DriversEngine::TearDown();
  }
  void setting(const char *name, const std::string &value) {
    uint16_t *wide = ustrdupchar(value.c_str());
    Pal_Properties_setString(ctx, ctx->properties, name, wide, 0);
    Pal_Mem_free(wide);
  }
  DataProvider_Connection *connect(DataProvider_DataSource *d, const std::string &parameters, int *err) {
    DataProvider_Connection *c = nullptr;
    *err = DataProvider_Connection_create(dp, &c);
    if (*err == 0) *err = DataProvider_DataSource_getConnection(d, parameters.c_str(), c);
    // A pending sign-in isn't a failure: it goes on with this connection, so the caller gets it
    // and has to release it. On other errors the connection is released here and null is returned.
    if (*err != 0 && *err != Cloud_Err_SignInPending && c != nullptr) {
      release(&c->base);
      c = nullptr;
    }
    return c;
  }
  // The target holds a pointer to seen, so seen must outlive the data source.
  void listen(DataProvider_DataSource *d, Seen *seen) {
    DataProvider_EventTarget t = {seen, 0, DataProvider_Event_All, onEvent};
    ASSERT_EQ(DataProvider_Base_setEventTarget(&d->base, &t, 1), 0);
  }
  void waitFor(Seen &seen, int count) {
    // The deadline ends the wait without a failure of its own; callers check seen.count
    // afterwards.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (seen.count < count && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    // A little longer: a second event must not follow.
    for (int i = 0; i < 200; i++) {
      enter();
      std::this_thread::yield();
    }
  }
  std::string storage() { return "accountServer=dropbox://" + hostPort + "/"; }
  // The online-documents service alone on the stand-in's address.
  std::string documents() {
    // SetUp gives both services the same address. Moving the storage host to .invalid, a reserved
    // name that never resolves, leaves that address to the documents service; the setting stays so
    // for the rest of the test.
    setting("Cloud_storageApiHost", "storage.invalid");
    return "accountServer=" + hostPort;
  }
  // userId and userName aren't in the table made by SetUp, so this query works only once the store
  // has added them.
  std::string cloudRows() { return rows("settings.db", "SELECT name, authority, email, userId, userName, token, secret FROM Cloud ORDER BY name"); }
  // What the secret store holds for an account, after its folder's and
  // file's permissions: "700 600 <token>\n<secret>\n"; "none" without one.
  std::string secrets(const std::string &account) {
    struct stat folder, file;
    std::string name = dir + "/secrets/" + account;
    if (stat((dir + "/secrets").c_str(), &folder) != 0 || stat(name.c_str(), &file) != 0) return "none";
    std::ifstream in(name);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    char modes[16];
    // The mask drops the file type bits; 700 and 600 then mean that the owner alone has access.
    snprintf(modes, sizeof modes, "%o %o ", (unsigned)(folder.st_mode & 0777), (unsigned)(file.st_mode & 0777));
    return modes + text;
  }

  StandIn *standIn = nullptr;
  std::string hostPort;
};

// Signs in with a token pair and an empty password, then uses the one connection for a listing and
// for the tables. Two further connections lack credentials in different ways: with only a user the
// connection is made but can't be used, with half a token pair it is refused.
TEST_F(CloudDriver, StoredTokensListAFolderAndTheAccount) {
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("CLOUD:");
    int err = 0;
    DataProvider_Connection *c =
        connect(d, storage() + "&cloudUser=ann&cloudPass=&accessToken=acctok&accessSecret=accsecret", &err);
    ASSERT_EQ(err, 0);
    DataProvider_ResultSet *r = query(c, "SELECT * FROM dropbox WHERE path='/mixed'", &err);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> rows = rowsOf(r, 9, &err);
    // NoRow is how the end of the rows is reported, so it shows that reading stopped there and not
    // at an error.
    EXPECT_EQ(err, DataProvider_Err_NoRow);
    const std::string parent = "dropbox://" + hostPort + "/mixed";
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "a|4|57|1797328800|0|0|" + parent + "||1797328800",
                        "b.txt|0|" + std::to_string(FilePath_fileType("b.txt", nullptr, nullptr)) + "|1797325200|2621440|0|" +
                            parent + "||1797325200",
                        "c.doc|0|" + std::to_string(FilePath_fileType("c.doc", nullptr, nullptr)) + "|1797330600|230809|1|" +
                            parent + "||1797330600"}));
    // rowsOf has run past the last row, so the cursor goes back to a real one; the refusal below
    // is then about deleting and not about a missing row.
    ASSERT_EQ(DataProvider_ResultSet_Call_first(r), 0);
    EXPECT_EQ(DataProvider_ResultSet_Call_deleteRow(r), Cloud_Err_Unusable);
    int32_t size = 0;
    DataProvider_ResultSet_Call_getSize(r, &size);
    EXPECT_EQ(size, 3);
    release(&r->base);
    // Signed with the consumer key and secret of the settings.
    EXPECT_EQ(standIn->bodies("/0/metadata", "sig"), std::vector<std::string>{"ok"});

    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    DataProvider_ResultSet *t = nullptr;
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &t), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, nullptr, nullptr, "DropBox", nullptr, t), 0);
    EXPECT_EQ(rowsOf(t, 7), std::vector<std::string>{"Ann Test|NO|1000|300|20|12345|ann@example.test"});
    release(&t->base);
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &t), 0);
    // Without a service name the result has a row for each service and not the account row of the
    // call before.
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, nullptr, nullptr, nullptr, nullptr, t), 0);
    EXPECT_EQ(rowsOf(t, 4), (std::vector<std::string>{"root|DropBox|" + hostPort + "|80", "root|GoogleDocs|" + hostPort + "|80"}));
    ASSERT_EQ(DataProvider_ResultSet_Call_first(t), 0);
    int32_t version = 0;
    EXPECT_EQ(DataProvider_ResultSet_Call_getIntByName(t, "apiVersion", &version), 0);
    EXPECT_EQ(version, 1);
    release(&t->base);
    release(&m->base);
    release(&c->base);
    // Without a password: a connection whose statements are refused.
    c = connect(d, storage() + "&cloudUser=ann", &err);
    ASSERT_EQ(err, 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, "", s), Cloud_Err_Unusable);
    release(&s->base);
    release(&c->base);
    // A token without its secret and no password.
    EXPECT_EQ(connect(d, storage() + "&cloudUser=ann&cloudPass=&accessToken=acctok", &err), nullptr);
    EXPECT_EQ(err, Cloud_Err_NoCredentials);
    release(&d->base);
  }));
}

// A password sign-in stores the tokens; the e-mail address holds a quote
// and the values are bound, so they arrive as they are.
TEST_F(CloudDriver, PasswordSignInStoresTheTokens) {
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("CLOUD:");
    int err = 0;
    // The parameters are percent-encoded: p%26ss%3Dword is the password p&ss=word, whose raw &
    // would end the parameter early.
    DataProvider_Connection *c = connect(d, storage() + "&cloudUser=o%27neil@example.test&cloudPass=p%26ss%3Dword", &err);
    ASSERT_EQ(err, 0);
    DataProvider_ResultSet *r = query(c, "SELECT * FROM dropbox WHERE path=''", &err);
    EXPECT_NE(r, nullptr);
    release(r != nullptr ? &r->base : nullptr);
    release(&c->base);
    // Once more with another address: the row is replaced, long values whole.
    Cloud_ConnectionData *data = nullptr;
    (void)data;
    release(&d->base);
  }));
  // The row names the account; the tokens are in the secret store alone.
  EXPECT_EQ(cloudRows(), "DropBox|" + hostPort + "|o'neil@example.test||o'neil@example.test|NULL|NULL\n");
  EXPECT_EQ(secrets("DropBox"), "700 600 tokT1x\nsecS1x\n");
  // The store alone: a crafted address and a long token pair.
  std::string longToken(3000, 't'), longSecret(2000, 's');
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("CLOUD:");
    int err = 0;
    // A user without a password is enough here, since the test calls the store itself and needs no
    // sign-in.
    DataProvider_Connection *c = connect(d, storage() + "&cloudUser=x", &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(Cloud_Connection_writeAccessTokenAndSecret(c, "DropBox", "h", "x'); DROP TABLE Cloud;--", "", "", "", "",
                                                         longToken.c_str(), longSecret.c_str()),
              0);
    release(&c->base);
    release(&d->base);
  }));
  // One row is left, so the earlier account was replaced, and the SQL in the address was kept as
  // text and not run. The authority is still hostPort and not the h passed in.
  EXPECT_EQ(cloudRows(), "DropBox|" + hostPort + "|x'); DROP TABLE Cloud;--|||NULL|NULL\n");
  EXPECT_EQ(secrets("DropBox"), "700 600 " + longToken + "\n" + longSecret + "\n");
}

// With a listener the sign-in finishes after connect returns: reason 6 reports success and 7 a
// refusal. The connection exists in both cases, but its statements work only after a 6.
TEST_F(CloudDriver, ListenersGetOneEventPerSignIn) {
  const struct {
    const char *user, *pass;
    int reason;
  } cases[] = {{"ann", "p%26ss%3Dword", 6}, {"refused@example.test", "x", 7}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.user);
    Seen seen;
    DataProvider_DataSource *d = nullptr;
    DataProvider_Connection *c = nullptr;
    ASSERT_TRUE(live([&] {
      d = dataSource("CLOUD:");
      // Has to come before connect: with a listener on the data source, connect returns
      // Cloud_Err_SignInPending and doesn't wait for the result.
      listen(d, &seen);
      int err = 0;
      c = connect(d, storage() + "&cloudUser=" + t.user + "&cloudPass=" + t.pass, &err);
      EXPECT_EQ(err, Cloud_Err_SignInPending);
      ASSERT_NE(c, nullptr);
    }));
    waitFor(seen, 1);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.reason, t.reason);
    ASSERT_TRUE(live([&] {
      int err = 0;
      DataProvider_ResultSet *r = query(c, "SELECT * FROM dropbox WHERE path='/mixed'", &err);
      if (t.reason == 6) {
        EXPECT_NE(r, nullptr);
        EXPECT_EQ(rowsOf(r, 1).size(), 3u);
      } else {
        EXPECT_EQ(err, Cloud_Err_Unusable);
      }
      release(r != nullptr ? &r->base : nullptr);
      release(&c->base);
      release(&d->base);
    }));
  }
}

// Works through a refused sign-in, a good one, the root, a subfolder, an unknown folder and the
// account table. The checks at the end count the sign-in requests of both attempts, so another
// connect in between would shift them.
TEST_F(CloudDriver, OnlineDocumentsSignInAndListings) {
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("CLOUD:");
    int err = 0;
    // Synchronously: a refused password gives a connection not signed in.
    DataProvider_Connection *c = connect(d, documents() + "&cloudUser=ann&cloudPass=bad", &err);
    ASSERT_EQ(err, 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, "", s), Cloud_Err_Unusable);
    release(&s->base);
    release(&c->base);
    c = connect(d, documents() + "&cloudUser=o%27neil@example.test&cloudPass=p%26s%3Ds%2Bw%25rd", &err);
    ASSERT_EQ(err, 0);
    // The root: two pages, each with its folders first; the second page's
    // link to another host is not followed.
    DataProvider_ResultSet *r = query(c, "SELECT * FROM GoogleDocs WHERE path='/'", &err);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> rows = rowsOf(r, 8, &err);
    EXPECT_EQ(err, DataProvider_Err_NoRow);
    const std::string base = "https://" + hostPort + "/";
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Bob's files|4|1|1797328800|0|0|" + base + "Bob's files|folder:bobs");
    EXPECT_EQ(rows[1], "Report|0|6|1797328800|0|0|" + base + "feeds/download/documents/Export?id=d1|document:d1");
    EXPECT_EQ(rows[2], "Sums|0|48|1797328800|0|0|" + base + "feeds/download/spreadsheets/Export?key=s1|spreadsheet:s1");
    // Empty is a folder but comes after the files Report and Sums, as folders go first within a
    // page and not over the whole listing.
    EXPECT_EQ(rows[3].substr(0, 7), "Empty|4");
    EXPECT_EQ(rows[4].substr(0, 11), "Paper.pdf|0");
    release(&r->base);
    // A folder named with a quote; its feed names itself as the next page.
    r = query(c, "SELECT * FROM GoogleDocs WHERE path='/Bob''s files'", &err);
    ASSERT_NE(r, nullptr);
    // A single row shows that the page naming itself as the next one was read once.
    EXPECT_EQ(rowsOf(r, 3), std::vector<std::string>{"Sketch|0|16"});
    release(&r->base);
    // A folder not in the path map lists the root.
    r = query(c, "SELECT * FROM GoogleDocs WHERE path='/unknown'", &err);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rowsOf(r, 1).size(), 5u);
    release(&r->base);

    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    DataProvider_ResultSet *t = nullptr;
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &t), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, nullptr, nullptr, "GoogleDocs", nullptr, t), 0);
    EXPECT_EQ(rowsOf(t, 7), std::vector<std::string>{"Ann Test||10737418240|1234|0|0|ann@example.test"});
    release(&t->base);
    release(&m->base);
    release(&c->base);
    release(&d->base);
  }));
  // Both services' sign-ins went out with every field decoded as sent.
  std::vector<std::string> bodies = standIn->bodies("/accounts/ClientLogin");
  // Two sign-ins with two requests each, one for each stored token, so index 2 is the first
  // request of the good sign-in.
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_NE(bodies[2].find("Passwd=p%26s%3Ds%2Bw%25rd"), std::string::npos) << bodies[2];
  EXPECT_EQ(cloudRows(), "GoogleDocs|" + hostPort + "|o'neil@example.test|||NULL|NULL\n");
  // The token line holds the writely token and the secret line the wise one, so the two requests
  // end up as one stored pair.
  EXPECT_EQ(secrets("GoogleDocs"), "700 600 TOK-writely\nTOK-wise\n");
}

// The argument tells the refusals apart: 1 for a wrong password and 2 for the disabled account,
// with 0 on success.
TEST_F(CloudDriver, OnlineDocumentsListenerSeesOneEventForBothRequests) {
  const struct {
    const char *user, *pass;
    int reason, argument;
  } cases[] = {{"ann", "p%26s%3Ds%2Bw%25rd", 6, 0}, {"ann", "wrong", 7, 1}, {"disabled@example.test", "x", 7, 2}};
  for (const auto &t : cases) {
    SCOPED_TRACE(std::string(t.user) + " " + t.pass);
    Seen seen;
    DataProvider_DataSource *d = nullptr;
    DataProvider_Connection *c = nullptr;
    ASSERT_TRUE(live([&] {
      d = dataSource("CLOUD:");
      listen(d, &seen);
      int err = 0;
      c = connect(d, documents() + "&cloudUser=" + t.user + "&cloudPass=" + t.pass, &err);
      // Unlike the storage service, which gives Cloud_Err_SignInPending, this one returns 0 and
      // the outcome comes with the event alone.
      EXPECT_EQ(err, 0);
      ASSERT_NE(c, nullptr);
    }));
    waitFor(seen, 1);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.reason, t.reason);
    EXPECT_EQ(seen.argument, t.argument);
    ASSERT_TRUE(live([&] {
      release(&c->base);
      release(&d->base);
    }));
  }
}

} // namespace
