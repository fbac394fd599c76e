// The cloud clients end to end against a stand-in service (cloud_server.py)
// that listens on loopback with TLS only and checks every OAuth signature
// with oauthlib: the REST utility, the OAuth token dialogue, the storage
// authenticators, client and file service, and the online-documents file
// service with its path map.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "libraries/network/tests/tls_certs.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/files/file.h"
#include "libraries/files/file_path.h"
#include "libraries/files/files_slot.h"
#include "libraries/network/network_slot.h"
#include "libraries/start/file_registrars.h"
#include "libraries/files/url.h"
#include "libraries/network/cloud/cloud_test.h"
#include "libraries/network/cloud/dropbox.h"
#include "libraries/network/cloud/dropbox_auth.h"
#include "libraries/network/cloud/dropbox_fss.h"
#include "libraries/network/cloud/google_docs_fss.h"
#include "libraries/network/cloud/json_parser.h"
#include "libraries/network/cloud/oauth_client.h"
#include "libraries/network/cloud/oauth_server.h"
#include "libraries/network/cloud/rest_utility.h"
#include "libraries/network/http_veneer.h"
#include "libraries/network/netman.h"
#include "libraries/network/network_fss.h"
#include "libraries/network/tcp.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/platform/tests/soft_thread_harness.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Copies the text before freeing it, so the caller must own the buffer and not use it again. A
// null pointer gives a visible word that the comparisons will not match.
std::string take(char *text) {
  std::string s = text != nullptr ? text : "(null)";
  Pal_Mem_free(text);
  return s;
}

// A null map, an absent key and a null value look the same here, but differ from an empty string,
// which comes back empty.
std::string get(StringMap *map, const char *key) {
  const char *v = map != nullptr ? (const char *)StringMap_get(map, key) : nullptr;
  return v != nullptr ? v : "<none>";
}

/* ---- The REST utility's texts and reply maps, without a network. ---- */

TEST(RestUtility, PathsQueriesAndFullUrls) {
  // The lists are read in pairs and end at a null name. A null value drops just its own pair: in
  // the second list "skip" disappears and "n" is still sent. With no pair left, the "?" stays.
  const char *onlyNull[] = {"cursor", nullptr, nullptr};
  const char *pairs[] = {"email", "a+b@example.test", "password", "p&ss=w rd", "skip", nullptr, "n", "1", nullptr};
  struct Case {
    // The path is decoded and then encoded again. In the first case %2F becomes a plain slash, and
    // the plus sign, read as a space, becomes %20.
    const char *path;
    const char *const *parameters;
    const char *expected;
  } cases[] = {
      {"/metadata/dropbox/a%2Fb+c", nullptr, "/0/metadata/dropbox/a/b%20c"},
      {"/x", onlyNull, "/0/x?"},
      {"/token", pairs, "/0/token?email=a%2Bb%40example.test&password=p%26ss%3Dw%20rd&n=1"},
  };
  for (const Case &c : cases) {
    char *text = nullptr;
    EXPECT_EQ(RESTUtility_buildURL(c.path, 0, c.parameters, &text), 0);
    EXPECT_EQ(take(text), c.expected) << c.path;
  }
  // The port is left out for 80 alone, even though the scheme is https, so 443 appears in the
  // text.
  struct Full {
    int port;
    const char *expected;
  } fulls[] = {{80, "https://h.test/p?q=1"}, {443, "https://h.test:443/p?q=1"}, {8443, "https://h.test:8443/p?q=1"}};
  for (const Full &f : fulls) {
    Url *url = nullptr;
    ASSERT_EQ(RESTUtility_buildFullURL("https", "h.test", f.port, "/p?q=1", nullptr, &url), 0);
    EXPECT_EQ(take(Url_toUtf8String(url, Url_All)), f.expected);
    Url_destroy(url);
  }
}

TEST(RestUtility, RepliesBecomeOneMap) {
  // The result tells whether the reply could be read, not whether the service agreed: a 404 gives
  // 0 and describes itself in the map. Text that is no JSON object start is kept raw under RESULT.
  // An array or a cut-off object gives 1 and an ERROR without a code. An empty body turns even a
  // 200 into ERROR "OK" with code 200, so ERROR alone does not mean an HTTP failure.
  struct Case {
    int status;
    const char *statusText;
    const char *body;
    int result;
    const char *error, *code, *rawResult;
    bool tree;
  } cases[] = {
      {200, "OK", "OK", 0, "<none>", "<none>", "OK", false},
      {200, "OK", "{\"a\":1}", 0, "<none>", "<none>", "{\"a\":1}", true},
      {200, "OK", "[1,2]", 1, "Bad JSON From Server", "<none>", "<none>", false},
      {200, "OK", "{\"a\":", 1, "Bad JSON From Server", "<none>", "<none>", false},
      {404, "Not Found", "gone", 0, "Not Found", "404", "gone", false},
      {200, "OK", "", 0, "OK", "200", "<none>", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    StringMap *map = nullptr;
    // The map is filled in for the failing cases too, so it is read and destroyed in each round.
    EXPECT_EQ(RESTUtility_parseReply(c.status, c.statusText, c.body, &map), c.result);
    EXPECT_EQ(get(map, "ERROR"), c.error);
    EXPECT_EQ(get(map, "ERROR_CODE"), c.code);
    EXPECT_EQ(get(map, "RESULT"), c.rawResult);
    EXPECT_EQ(StringMap_getMap(map, "body") != nullptr, c.tree);
    StringMap_destroy(&map);
  }
}

/* ---- Records and texts of the storage client. ---- */

TEST(DropboxRecords, EntriesAccountsAndPaths) {
  JSONParser *parser = nullptr;
  ASSERT_EQ(JSONParser_create(&parser), 0);
  StringMap *body = nullptr;
  // Numbers and flags arrive as strings in this reply. The record must turn "12" into 12 and read
  // "False" and "TRUE" whatever their letter case.
  ASSERT_EQ(JSONParser_parse(parser,
                             "{\"path\":\"/a/b.txt\",\"bytes\":\"12\",\"is_dir\":\"False\",\"thumb_exists\":\"TRUE\","
                             "\"contents\":[{\"path\":\"/a/b.txt/x\"}]}",
                             &body),
            0);
  StringMap *reply = StringMap_create();
  // The local body is destroyed right after this, so the reply has to keep the tree alive by
  // itself.
  ASSERT_EQ(StringMap_putMap(reply, "body", body), 0);
  StringMap_destroy(&body);
  DropboxEntry *entry = nullptr;
  ASSERT_EQ(DropboxEntry_create(reply, &entry), 0);
  // The children outlive the reply.
  StringMap_destroy(&reply);
  EXPECT_EQ(entry->ret.status, 200);
  EXPECT_EQ(entry->bytes, 12);
  EXPECT_EQ(entry->isDir, 0);
  EXPECT_EQ(entry->thumbExists, 1);
  ASSERT_NE(entry->contents, nullptr);
  EXPECT_EQ(ArrayListStruct_size(entry->contents), 1);
  EXPECT_STREQ(DropboxEntry_pathNoInitialSlash(entry), "a/b.txt");
  // The file name keeps its leading slash and the parent path its trailing one, so joining the two
  // for /a/b.txt would double the slash.
  EXPECT_STREQ(DropboxEntry_fileName(entry), "/b.txt");
  EXPECT_EQ(take(DropboxEntry_parentPath(entry)), "/a/");
  // A path without "/" is a name alone.
  Pal_Mem_free(entry->path);
  // The new path comes from the same allocator as the old one, because DropboxEntry_destroy
  // releases the field. Five bytes hold "name" and its terminator.
  entry->path = (char *)Pal_Mem_malloc(5);
  memcpy(entry->path, "name", 5);
  EXPECT_STREQ(DropboxEntry_fileName(entry), "name");
  EXPECT_EQ(take(DropboxEntry_parentPath(entry)), "");
  DropboxEntry_destroy(&entry);

  // An error map gives the status record alone.
  StringMap *error = StringMap_create();
  StringMap_put(error, "ERROR", "Forbidden");
  StringMap_put(error, "ERROR_CODE", "403");
  // Creating the record succeeds although the reply is an error. Callers have to look at ret
  // before using the other fields, since path is null here.
  ASSERT_EQ(DropboxEntry_create(error, &entry), 0);
  EXPECT_EQ(entry->ret.isError, 1);
  EXPECT_EQ(entry->ret.status, 403);
  EXPECT_STREQ(entry->ret.error, "Forbidden");
  EXPECT_EQ(entry->path, nullptr);
  EXPECT_TRUE(DropboxReturn_isError(&entry->ret));
  DropboxEntry_destroy(&entry);
  StringMap_destroy(&error);
  JSONParser_destroy(&parser);
}

TEST(DropboxRecords, ConfigurationTextsAndReload) {
  Dropbox *d = nullptr;
  ASSERT_EQ(Dropbox_create(nullptr, &d), 0);
  // Starts at a value the call would not give, so the later comparison with 0 shows that the flag
  // was written.
  int flag = 7;
  // The fields are looked up under "body", and the port text "99" becomes a number.
  ASSERT_EQ(Dropbox_getConfigFromString(
                d, "{\"body\":{\"consumer_key\":\"k\",\"consumer_secret\":\"s\",\"server\":\"a.test\",\"port\":\"99\"}}",
                1, &flag),
            0);
  EXPECT_EQ(flag, 0);
  ASSERT_NE(d->config, nullptr);
  EXPECT_STREQ(d->config->server, "a.test");
  EXPECT_EQ(d->config->port, 99);
  // Reload 0 keeps what is there.
  EXPECT_EQ(Dropbox_getConfigFromString(d, "{\"body\":{\"server\":\"b.test\"}}", 0, &flag), 0);
  EXPECT_STREQ(d->config->server, "a.test");
  // Without "body" the configuration has no fields.
  EXPECT_EQ(Dropbox_getConfigFromString(d, "{\"server\":\"c.test\"}", 1, &flag), 0);
  EXPECT_EQ(d->config->server, nullptr);
  // An absent port is -1, which keeps it apart from a real number, and the map made from the
  // configuration then leaves the field out: its size is 0.
  EXPECT_EQ(d->config->port, -1);
  StringMap *map = DropboxConfig_toMap(d->config);
  EXPECT_EQ(StringMap_size(map), 0);
  StringMap_destroy(&map);
  // An empty object is refused, whereas the object above with an unknown field is accepted and
  // gives an empty configuration. The flag pointer may be null.
  EXPECT_EQ(Dropbox_getConfigFromString(d, "{}", 1, nullptr), Dropbox_Err_Missing);
  DropboxEntry *entry = nullptr;
  EXPECT_EQ(Dropbox_metadata(d, "", "", 10, nullptr, 1, &entry), Dropbox_Err_Missing); // no client yet
  Dropbox_destroy(&d);
}

TEST(OnlineDocuments, EntryIsEscapedXml) {
  char *entry = GoogleDocsFss_entryText("a<b & \"c\" 'd'.doc", nullptr);
  ASSERT_NE(entry, nullptr);
  std::string text = take(entry);
  // A real XML parser reads the entry back, which proves the escaping better than comparing text.
  // mkstemp fills in the pattern in place, so it has to be a writable array.
  char path[] = "/tmp/kelda-entry-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
  close(fd);
  // The program sits in single quotes for the shell, so its own strings use double quotes. The
  // file path reaches it as an argument.
  std::string command = std::string("/usr/bin/python3 -c '") +
                        "import sys,xml.etree.ElementTree as E\n"
                        "r=E.parse(sys.argv[1]).getroot()\n"
                        "A=\"{http://www.w3.org/2005/Atom}\"\n"
                        "print(r.tag, r.find(A+\"title\").text, r.find(A+\"category\").get(\"label\"))\n"
                        "' " + path;
  FILE *out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string printed;
  char buf[512];
  while (fgets(buf, sizeof buf, out) != nullptr) printed += buf;
  int status = pclose(out);
  unlink(path);
  if (status != 0 && printed.empty()) GTEST_SKIP() << "no /usr/bin/python3";
  // The title comes back with its quotes, ampersand and angle bracket as they were before
  // escaping, and the .doc extension gives the label "document".
  EXPECT_EQ(printed, "{http://www.w3.org/2005/Atom}entry a<b & \"c\" 'd'.doc document\n");
  // Kinds and content types by extension; the etag form.
  std::string xls = take(GoogleDocsFss_entryText("s.xls", nullptr));
  // The extension decides the kind, so .xls is labelled a spreadsheet. The second argument, when
  // given, ends up as the gd:etag attribute, as the "*" below shows.
  EXPECT_NE(xls.find("#spreadsheet' label='spreadsheet'"), std::string::npos);
  EXPECT_EQ(xls.find("atom:content"), std::string::npos);
  std::string pptx = take(GoogleDocsFss_entryText("p.pptx", "*"));
  EXPECT_NE(pptx.find("type='application/vnd.openxmlformats-officedocument.presentationml.presentation'"),
            std::string::npos);
  EXPECT_NE(pptx.find("gd:etag='*'"), std::string::npos);
  EXPECT_EQ(pptx.find("writersCanInvite"), std::string::npos);
}

TEST(OnlineDocuments, AuthenticatorSplitsHostsAndPorts) {
  GoogleAuthenticator *auth = nullptr;
  // The colon both separates hosts and introduces a port. Splitting at colons gives an empty piece
  // after the first host, which is dropped, and the piece of digits, 4443, which stays with the
  // host before it. Five pieces thus make three hosts.
  ASSERT_EQ(GoogleAuthenticator_create(nullptr, "docs.test::127.0.0.1:4443:other.test", "TOKEN", &auth), 0);
  ASSERT_EQ(auth->hostCount, 3);
  EXPECT_STREQ(auth->hosts[0], "docs.test");
  EXPECT_STREQ(auth->hosts[1], "127.0.0.1:4443");
  EXPECT_STREQ(auth->hosts[2], "other.test");
  GoogleAuthenticator_destroy(&auth);
}

/* ---- Against the stand-in service. ---- */

class StandIn {
 public:
  // Starts the Python service as a child process and learns its port from the first line the child
  // prints. Each early return leaves port at 0, which SetUp takes as the sign to skip the tests.
  StandIn() {
    char pattern[] = "/tmp/kelda_cloud_XXXXXX";
    // mkdtemp replaces the X characters in place and returns the same array; the string takes a
    // copy before the array goes out of scope.
    folder = mkdtemp(pattern);
    if (KeldaTest_putTestCertificates(folder) != 0) return;
    log = folder + "/requests.log";
    int out[2];
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      // The child's standard output becomes the pipe, so what the service prints reaches the
      // parent.
      dup2(out[1], 1);
      ::close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/network/tests/cloud_server.py",
                                       folder + "/good.pem", folder + "/good.key", log, "ckey", "csecret"};
      // execv wants an array of pointers ended by a null. The pointers refer to the strings in
      // args, which must therefore stay unchanged until the call.
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached when execv fails. _exit leaves without running the exit handlers and stream
      // flushes that the child inherited from the test process.
      _exit(127);
    }
    ::close(out[1]);
    // The parent has closed its own copy of the write end by now. If the child dies before
    // printing a port, the read then returns 0 and the loop ends instead of waiting forever.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c; // the port, once it listens
    ::close(out[0]);
    // An empty line gives 0, the same value as a service that was never started.
    port = atoi(line.c_str());
  }
  ~StandIn() {
    // The pid is -1 when fork failed or was never reached, and kill with -1 would signal every
    // process the user may signal.
    if (pid > 0) {
      kill(pid, SIGTERM);
      // Waits for the child to end before its folder, which holds the log it writes, is removed.
      waitpid(pid, nullptr, 0);
    }
    std::string command = "rm -rf " + folder;
    (void)!system(command.c_str());
  }
  pid_t pid = -1;
  int port = 0;
  std::string folder, log;
};

// Shared by the tests of the suite, so its log grows from one test to the next.
StandIn *standIn = nullptr;

// One request the stand-in received.
struct Seen {
  // The first four are decoded fields of a log entry, while all is the raw JSON line, with its
  // escapes still in place.
  std::string method, path, body, sig, all;
  std::string header(const char *name) const {
    // Searches the raw line for the quoted name, a colon and a space, so the letter case must
    // match the log. The value ends at the next quote character, even an escaped one. A test whose
    // header value holds a quote therefore searches all instead.
    std::string key = std::string("\"") + name + "\": \"";
    size_t at = all.find(key);
    if (at == std::string::npos) return "<none>";
    at += key.size();
    return all.substr(at, all.find('"', at) - at);
  }
};

// Stops at the first registration that fails and returns its error. The same function serves
// Fs_initialise in SetUp and Fs_finalise in TearDown, so both go through the same list of file
// services.
int registerAll(Kelda_Context *context, int flag) {
  int err = Fs_Systems_registerLegacy(context, flag);
  if (err == 0) err = Fs_Systems_registerDropboxFss(context, flag);
  if (err == 0) err = Fs_Systems_registerGoogleDocsFss(context, flag);
  return err;
}

// Guards debugText, which the capture function may extend from another thread while the test reads
// or clears it.
std::mutex debugLock;
std::string debugText;
void captureDebug(const char *text, void *) {
  std::lock_guard<std::mutex> hold(debugLock);
  debugText += text;
}

class CloudServices : public SoftThreads {
 protected:
  static void SetUpTestSuite() {
    standIn = new StandIn();
    // The service's certificate is made for the test, so connections succeed only if its issuing
    // certificate is trusted. StandIn writes that file into its folder.
    Tablet_Tcp_setTrustedCertificates((standIn->folder + "/ca.pem").c_str());
  }
  static void TearDownTestSuite() {
    Tablet_Tcp_setTrustedCertificates(nullptr);
    delete standIn;
    standIn = nullptr;
  }
  void SetUp() override {
    // The skip returns before the base class is set up. TearDown checks IsSkipped for that reason
    // and undoes nothing.
    if (standIn->port <= 0) GTEST_SKIP() << "no stand-in service (python3 with oauthlib)";
    SoftThreads::SetUp();
    ASSERT_EQ(Tcp_initialise(ctx), 0);
    savedProperties = ctx->properties;
    savedFs = Files_slot(ctx)->fileSystem;
    // With the old file system saved and the slot emptied, Fs_initialise below starts from none,
    // and the old one is untouched until TearDown puts it back.
    Files_slot(ctx)->fileSystem = nullptr;
    ctx->properties = Pal_Properties_initialise(ctx, (const uint16_t *)u"cloudtest");
    ASSERT_NE(ctx->properties, nullptr);
    // Every service host is the stand-in.
    hostPort = "127.0.0.1:" + std::to_string(standIn->port);
    const char *names[] = {"Cloud_storageContentHost", "Cloud_storageApiHost", "Cloud_documentsContentDomain",
                           "Cloud_documentsHost", "Cloud_spreadsheetsHost"};
    for (const char *name : names) setProperty(name, hostPort);
    // Local files (documents to upload, temporary entries) live in the
    // stand-in's folder.
    const char *directory = getenv("KELDA_DIRECTORY");
    // Copied into a string, since the setenv that follows may invalidate the pointer getenv
    // returned. An empty copy stands for "not set", and TearDown then unsets the variable.
    savedDirectory = directory != nullptr ? directory : "";
    setenv("KELDA_DIRECTORY", standIn->folder.c_str(), 1);
    setProperty("Quarel_settingsPath", "file://localhost");
    base = "https://" + hostPort;
    go([this] {
      ASSERT_EQ(Fs_initialise(ctx, registerAll), 0);
      ASSERT_EQ(NetMan_configure(Network_slot(ctx)->netMan), 0);
    });
    {
      // Emptied before the capture is switched on, so debug() holds what the test itself causes
      // and nothing from the tests before it.
      std::lock_guard<std::mutex> hold(debugLock);
      debugText.clear();
    }
    Pal_Debug_setCapture(captureDebug, nullptr);
    // Googletest builds a new fixture for each test, so seenBefore is still 0 and requests()
    // returns the whole log here. Its size becomes the starting point for this test.
    seenBefore = requests().size();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    // The capture ends first, so the shutdown below adds nothing to debugText.
    Pal_Debug_setCapture(nullptr, nullptr);
    OAuthSigner_finalise(ctx);
    GoogleDocsFss_Translate_destroy(ctx);
    CloudTest_destroy(&Network_slot(ctx)->cloudTest);
    go([this] { Fs_finalise(ctx, registerAll); });
    // Soft threads that are still running could use the file system and properties that are taken
    // away below. The engine is driven until none is left, for at most 60 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Pal_Thread_threadsExist(s) && std::chrono::steady_clock::now() < deadline) enter();
    Files_slot(ctx)->fileSystem = savedFs;
    // Releases the properties made in SetUp while ctx still points at them; the saved pointer goes
    // back afterwards.
    Pal_Properties_finalise(ctx, ctx->properties);
    ctx->properties = savedProperties;
    Tcp_finalise(ctx);
    if (savedDirectory.empty()) unsetenv("KELDA_DIRECTORY");
    else setenv("KELDA_DIRECTORY", savedDirectory.c_str(), 1);
    SoftThreads::TearDown();
  }
  void setProperty(const char *name, const std::string &value) {
    uint16_t *wide = ustrdupchar(value.c_str());
    Pal_Properties_setString(ctx, ctx->properties, name, wide, 0);
    Pal_Mem_free(wide);
  }
  // Runs body on a soft thread until it returns.
  void go(std::function<void()> body) {
    // spawn takes a plain function and one pointer, so the body is kept in a member and reached
    // through this. Soft threads advance when enter() is called, which is why the loop below keeps
    // calling it. An ASSERT inside a body leaves that body alone: go() then sees done set and the
    // test carries on.
    job = std::move(body);
    done = false;
    Pal_Thread *t = spawn(5, [](void *data) {
      auto *self = (CloudServices *)data;
      self->job();
      // Set after the body has returned, so locals captured by reference are no longer in use when
      // go() returns normally.
      self->done = true;
    }, this);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(Pal_Thread_detach(t), 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    ASSERT_TRUE(done);
  }
  // Drives the engine until flag is set (a callback from the network's
  // thread), with a generous bound.
  void waitFor(const std::atomic<bool> &flag) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!flag && std::chrono::steady_clock::now() < deadline) {
      enter();
      std::this_thread::yield();
    }
    // Tells a real callback from a loop that ran out of time. Like other ASSERT macros in helpers,
    // it does not stop the calling test.
    ASSERT_TRUE(flag);
  }
  // The requests received since the test began.
  std::vector<Seen> requests() {
    std::vector<Seen> out;
    std::ifstream in(standIn->log);
    std::string line;
    JSONParser *parser = nullptr;
    JSONParser_create(&parser);
    while (std::getline(in, line)) {
      StringMap *map = nullptr;
      // The log has one JSON object per line. A line that does not parse, such as one still being
      // written, is passed over.
      if (JSONParser_parse(parser, line.c_str(), &map) != 0) continue;
      out.push_back({get(map, "method"), get(map, "path"), get(map, "body"), get(map, "sig"), line});
      StringMap_destroy(&map);
    }
    JSONParser_destroy(&parser);
    // The minimum keeps the start from passing the end if fewer lines parse now than when the
    // count was taken.
    return std::vector<Seen>(out.begin() + (long)std::min(seenBefore, out.size()), out.end());
  }
  Seen last() {
    std::vector<Seen> all = requests();
    // With no request an empty record is returned, so the comparisons fail plainly instead of
    // reading past the vector.
    return all.empty() ? Seen{} : all.back();
  }
  std::string debug() {
    std::lock_guard<std::mutex> hold(debugLock);
    return debugText;
  }
  Url *url(const std::string &text) { return Url_createFromUtf8(text.c_str()); }
  // A local file with the given bytes, as a file URL text.
  std::string localFile(const std::string &name, const std::string &bytes) {
    // The file is created under its plain name, while the URL gets %20 for each space. No other
    // character is escaped, so names with a percent sign or "#" would not work. The URL leaves out
    // the folder because KELDA_DIRECTORY names it.
    std::string path = standIn->folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    std::string text = "file://localhost/";
    for (char c : name) text += c == ' ' ? std::string("%20") : std::string(1, c);
    return text;
  }
  // Builds a new map for the caller. API and content server are the same host here, and the port
  // is passed as text.
  StringMap *storageConfig() {
    StringMap *map = StringMap_create();
    StringMap_put(map, "consumer_key", "ckey");
    StringMap_put(map, "consumer_secret", "csecret");
    StringMap_put(map, "server", "127.0.0.1");
    StringMap_put(map, "content_server", "127.0.0.1");
    StringMap_put(map, "port", std::to_string(standIn->port).c_str());
    return map;
  }

  std::function<void()> job;
  std::atomic<bool> done{false};
  Pal_Properties *savedProperties = nullptr;
  Fs *savedFs = nullptr;
  std::string hostPort, base, savedDirectory;
  size_t seenBefore = 0;
};

TEST_F(CloudServices, RestRequestsReadRepliesAndSendFormBodies) {
  DropboxAuthenticator *auth = nullptr;
  StringMap *config = storageConfig();
  StringMap_put(config, "request_token_url", (base + "/oauth/request_token").c_str());
  StringMap_put(config, "access_token_url", (base + "/oauth/access_token").c_str());
  StringMap_put(config, "authorization_url", (base + "/authorise").c_str());
  StringMap_put(config, "access_token_key", "acctok");
  StringMap_put(config, "access_token_secret", "accsecret");
  // Zeroed, so each entry begins with no expected text and passed at 0. TearDown destroys the
  // record, which is why it is allocated and not a local.
  Network_slot(ctx)->cloudTest = (CloudTest *)Pal_Mem_calloc(1, sizeof(CloudTest));
  go([&] {
    ASSERT_EQ(DropboxAuthenticator_createFromMap(config, ctx, &auth), 0);
    const char *expected = "https://127.0.0.1:%d/0/account/info?status_in_response=false";
    char text[200];
    snprintf(text, sizeof text, expected, standIn->port);
    // The expected URL is copied to allocated memory because the entry outlives this body, and
    // with it the array text.
    Network_slot(ctx)->cloudTest->entries[CloudTest_RequestUrl].text = (char *)Pal_Mem_malloc(strlen(text) + 1);
    strcpy(Network_slot(ctx)->cloudTest->entries[CloudTest_RequestUrl].text, text);
    const char *parameters[] = {"status_in_response", "false", nullptr};
    StringMap *map = nullptr;
    EXPECT_EQ(RESTUtility_request("GET", "https", "127.0.0.1", standIn->port, "/account/info", 0, parameters, auth,
                                  &map),
              0);
    EXPECT_EQ(get(StringMap_getMap(map, "body"), "display_name"), "Ann Test");
    // The request compared its full URL with the text set above and recorded the match. The third
    // request, for another URL, turns the field back to 0.
    EXPECT_EQ(Network_slot(ctx)->cloudTest->entries[CloudTest_RequestUrl].passed, 1);
    StringMap_destroy(&map);
    // POST parameters go as a form body, each value encoded.
    const char *post[] = {"root", "dropbox", "path", "/a&b=c d", "callback", nullptr, nullptr};
    EXPECT_EQ(RESTUtility_request("POST", "https", "127.0.0.1", standIn->port, "/fileops/delete", 0, post, auth,
                                  &map),
              0);
    EXPECT_EQ(get(map, "ERROR"), "<none>");
    StringMap_destroy(&map);
    // The self-test writes a mismatch; a 404 comes back as a map.
    EXPECT_EQ(RESTUtility_request("GET", "https", "127.0.0.1", standIn->port, "/nowhere", 0, nullptr, auth, &map), 0);
    // The call itself returned 0: an HTTP error is a reply like others, and its code, status text
    // and body are found in the map.
    EXPECT_EQ(get(map, "ERROR_CODE"), "404");
    EXPECT_EQ(get(map, "ERROR"), "Not Found");
    EXPECT_EQ(get(map, "RESULT"), "unknown route");
    EXPECT_EQ(Network_slot(ctx)->cloudTest->entries[CloudTest_RequestUrl].passed, 0);
    StringMap_destroy(&map);
    DropboxAuthenticator_destroy(&auth);
  });
  StringMap_destroy(&config);
  std::vector<Seen> seen = requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].path, "/0/account/info?status_in_response=false");
  EXPECT_EQ(seen[0].sig, "ok");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].path, "/0/fileops/delete");
  EXPECT_EQ(seen[1].body, "root=dropbox&path=%2Fa%26b%3Dc%20d");
  EXPECT_EQ(seen[1].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(seen[1].sig, "ok");
  EXPECT_NE(debug().find("test 10: expected="), std::string::npos);
}

TEST_F(CloudServices, OAuthDialogueInBothVersions) {
  struct Case {
    const char *flavour;
    bool oauth10a;
  } cases[] = {{"oauth", true}, {"oauth10", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flavour);
    std::string prefix = base + "/" + c.flavour;
    go([&] {
      OAuthServer *server = nullptr;
      ASSERT_EQ(OAuthServer_create(ctx, nullptr, (prefix + "/request_token").c_str(),
                                   (prefix + "/access_token").c_str(), (base + "/authorise").c_str(), &server),
                0);
      OAuthClient *client = nullptr;
      ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_Sign, "ckey", "csecret", &client), 0);
      char *authorise = nullptr;
      ASSERT_EQ(OAuthServer_retrieveRequestToken(server, client, "https://app.test/cb?x=1", &authorise), 0);
      std::string expected = base + "/authorise?oauth_token=reqtok";
      // Both versions send the callback with the signed token request. A server that did not
      // confirm it needs it once more in the authorisation URL, encoded as one value.
      if (!c.oauth10a) expected += "&oauth_callback=https%3A%2F%2Fapp.test%2Fcb%3Fx%3D1";
      EXPECT_EQ(take(authorise), expected);
      EXPECT_EQ(OAuthServer_isOAuth10a(server), c.oauth10a);
      // The confirmation is reported by OAuthServer_isOAuth10a and cannot be read as a parameter,
      // whereas unknown ones such as "extra" stay readable.
      EXPECT_EQ(OAuthServer_getResponseParameter(server, "oauth_callback_confirmed"), nullptr);
      EXPECT_STREQ(OAuthServer_getResponseParameter(server, "extra"), "1");
      // The client holds the request token at this point, and the second step has to replace both
      // token and secret with the final pair.
      EXPECT_STREQ(OAuthClient_getToken(client), "reqtok");
      ASSERT_EQ(OAuthServer_retrieveAccessToken(server, client, "V123"), 0);
      EXPECT_STREQ(OAuthClient_getToken(client), "fulltok");
      EXPECT_STREQ(OAuthClient_getTokenSecret(client), "fullsecret");
      EXPECT_STREQ(OAuthServer_getResponseParameter(server, "uid"), "7");
      OAuthClient_destroy(&client);
      OAuthServer_destroy(&server);
    });
    std::vector<Seen> seen = requests();
    ASSERT_GE(seen.size(), 2u);
    // The log still holds the requests of the earlier round, so this round's two are taken from
    // the end.
    Seen request = seen[seen.size() - 2], access = seen.back();
    EXPECT_EQ(request.sig, "ok");
    // The Authorization header is searched in the raw log line, where its quotes are preceded by
    // backslashes. The value is encoded, so its own colon, slashes and question mark are percent
    // escapes.
    EXPECT_NE(request.all.find("oauth_callback=\\\"https%3A%2F%2Fapp.test%2Fcb%3Fx%3D1\\\""),
              std::string::npos)
        << request.all;
    EXPECT_EQ(access.sig, "ok");
    // The verifier goes only to a 1.0a server.
    EXPECT_EQ(access.all.find("oauth_verifier") != std::string::npos, c.oauth10a);
  }
}

TEST_F(CloudServices, OAuthFailuresAndOddTokens) {
  go([&] {
    OAuthClient *client = nullptr;
    ASSERT_EQ(OAuthClient_create(ctx, OAuthClient_Sign, "ckey", "csecret", &client), 0);
    OAuthServer *server = nullptr;
    ASSERT_EQ(OAuthServer_create(ctx, nullptr, (base + "/fail/request_token").c_str(),
                                 (base + "/fail/access_token").c_str(), (base + "/authorise").c_str(), &server),
              0);
    // Starts as a non-null pointer to show that the failing call resets it. A caller that frees
    // the text after a failure would otherwise free something it does not own.
    char *authorise = (char *)"untouched";
    EXPECT_NE(OAuthServer_retrieveRequestToken(server, client, "https://app.test/cb", &authorise), 0);
    EXPECT_EQ(authorise, nullptr);
    EXPECT_EQ(OAuthClient_getToken(client), nullptr);
    OAuthServer_destroy(&server);
    ASSERT_EQ(OAuthServer_create(ctx, nullptr, (base + "/odd/request_token").c_str(),
                                 (base + "/odd/access_token").c_str(), (base + "/authorise").c_str(), &server),
              0);
    EXPECT_EQ(OAuthServer_retrieveRequestToken(server, client, "https://app.test/cb", &authorise), 0);
    // The token a&b/c has to be encoded, or its ampersand would start a new parameter. The
    // callback is repeated because this server did not confirm it.
    EXPECT_EQ(take(authorise), base + "/authorise?oauth_token=a%26b%2Fc&oauth_callback=https%3A%2F%2Fapp.test%2Fcb");
    // The odd token signs the next step correctly.
    EXPECT_EQ(OAuthServer_retrieveAccessToken(server, client, nullptr), 0);
    OAuthServer_destroy(&server);
    OAuthClient_destroy(&client);
  });
  // A 401 writes its body and nothing else.
  EXPECT_EQ(debug(), "denied-body");
  EXPECT_EQ(last().sig, "ok") << last().all;
}

TEST_F(CloudServices, TrustedTokenCallSynchronously) {
  // Three outcomes that differ only in part. A refusal still returns 0 and is told by accepted
  // being 0. A wrong password returns 0 with accepted at 1 but leaves the token empty, so a caller
  // that needs to be signed in must check the token as well.
  struct Case {
    const char *email, *password;
    int result, accepted;
    const char *token;
  } cases[] = {
      {"ann@example.test", "p&ss=word", 0, 1, "tokT1x"},
      {"refused@example.test", "x", 0, 0, ""},
      {"ann@example.test", "wrong", 0, 1, ""}, // an answer without token leaves none
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.email);
    go([&] {
      TrustedAuthenticator *trusted = nullptr;
      ASSERT_EQ(TrustedAuthenticator_create(storageConfig(), ctx, &trusted), 0);
      int accepted = -1;
      // Without a callback the call waits for the answer and reports through accepted. The
      // asynchronous test passes a callback and a null accepted instead.
      EXPECT_EQ(TrustedAuthenticator_retrieveTrustedAccessToken(trusted, c.email, c.password, nullptr, nullptr,
                                                                 &accepted),
                c.result);
      EXPECT_EQ(accepted, c.accepted);
      EXPECT_STREQ(DropboxAuthenticator_getTokenKey(trusted->authenticator), c.token);
      TrustedAuthenticator_destroy(&trusted);
    });
    Seen seen = last();
    EXPECT_EQ(seen.sig, "ok");
    // The first 9 characters are the whole of "/0/token?", which leaves the query, with its
    // credentials, out of a failure message.
    EXPECT_EQ(seen.path.substr(0, 9), "/0/token?");
  }
  // The password arrived intact (the stand-in answered with the token);
  // neither it nor a token reached the debug output.
  std::string out = debug();
  // The log names host and path, which shows that the capture worked. Without this, the search for
  // secrets below would also pass on empty output.
  EXPECT_NE(out.find("opening 127.0.0.1/0/token"), std::string::npos) << out;
  // The password is searched for in plain and in encoded form, since a URL written to the output
  // would hold the second.
  for (const char *secret : {"p&ss", "p%26ss", "password", "tokT1x", "secS1x", "csecret", "oauth_signature"})
    EXPECT_EQ(out.find(secret), std::string::npos) << secret;
  // The client was registered with the signer for the configured hosts.
  ASSERT_NE(Network_slot(ctx)->oauthSigner, nullptr);
  // The signer finds a client by host and port together, so the same host on another port would
  // need its own entry.
  EXPECT_NE(Hashtable_search(Network_slot(ctx)->oauthSigner->hosts, hostPort.c_str()), nullptr);
}

// The two integers are plain, so they must be written before called is set. A thread that sees the
// atomic flag as true then also sees their final values.
struct AsyncResult {
  std::atomic<bool> called{false};
  int code = -1, failed = -1;
};
void asyncDone(void *data, int code, int failed) {
  auto *r = (AsyncResult *)data;
  r->code = code;
  r->failed = failed;
  r->called = true;
}

TEST_F(CloudServices, TrustedTokenCallAsynchronously) {
  // failed is 0 when a token arrived, 2 when no connection could be made and 1 for other failures.
  // code adds detail in some cases, but is 0 for success and for several failures alike, so it
  // cannot be read without failed.
  struct Case {
    const char *email, *password;
    bool serverDown;
    int code, failed;
    const char *token;
  } cases[] = {
      {"ann@example.test", "p&ss=word", false, 0, 0, "tokT1x"},
      {"clock@example.test", "x", false, 4, 1, ""},
      // A 401 to a signed request comes back as the service's reply.
      {"refused@example.test", "x", false, 0, 1, ""},
      {"ann@example.test", "x", true, 0, 2, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.email);
    AsyncResult result;
    // Declared outside the body, because the request goes on after go() returns. The object has to
    // live until the callback has come, so it is destroyed in the second go().
    TrustedAuthenticator *trusted = nullptr;
    go([&] {
      StringMap *config = storageConfig();
      // Nothing is expected to listen on port 1, so the connection attempt fails at once and no
      // reply is involved.
      if (c.serverDown) StringMap_put(config, "port", "1");
      ASSERT_EQ(TrustedAuthenticator_create(config, ctx, &trusted), 0);
      EXPECT_EQ(TrustedAuthenticator_retrieveTrustedAccessToken(trusted, c.email, c.password, asyncDone, &result,
                                                                 nullptr),
                0);
    });
    waitFor(result.called);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.failed, c.failed);
    go([&] {
      EXPECT_STREQ(DropboxAuthenticator_getTokenKey(trusted->authenticator), c.token);
      TrustedAuthenticator_destroy(&trusted);
    });
  }
  // A receive timeout reports code 3; other errors code 0.
  struct Event {
    int error, code, failed;
  } events[] = {{Tcp_Err_ReceiveTimeout, 3, 1}, {Tcp_Err_CreateConnection, 0, 2}, {Http_Err_AuthNoChallenge, 1, 1},
                {Tcp_Err_Ssl, 0, 1}};
  for (const Event &e : events) {
    AsyncResult result;
    TrustedAuthenticator_Request request = {};
    request.callback = asyncDone;
    request.data = &result;
    // Marks the request as under way. The error event must clear this again besides calling the
    // callback.
    request.active = 1;
    HttpFss_FetchEvent record = {};
    record.error = e.error;
    EXPECT_EQ(TrustedAuthenticator_asyncCallback(&request, HttpFss_Event_Error, &record), 0);
    EXPECT_EQ(result.code, e.code);
    EXPECT_EQ(result.failed, e.failed);
    EXPECT_EQ(request.active, 0);
  }
  std::string out = debug();
  for (const char *secret : {"p&ss", "p%26ss", "tokT1x", "secS1x"}) EXPECT_EQ(out.find(secret), std::string::npos);
}

TEST_F(CloudServices, StorageClientReadsMetadataAccountAndFiles) {
  Dropbox *dropbox = nullptr;
  go([&] {
    ASSERT_EQ(Dropbox_create(ctx, &dropbox), 0);
    DropboxConfig *config = nullptr;
    std::string port = std::to_string(standIn->port);
    ASSERT_EQ(DropboxConfig_create(dropbox, "ckey", "csecret", "127.0.0.1", "127.0.0.1", port.c_str(), nullptr,
                                   nullptr, &config),
              0);
    // With a null callback the sign-in is synchronous, so the configuration already holds the
    // token and its state when the call returns.
    ASSERT_EQ(Dropbox_authenticate(dropbox, config, "ann@example.test", "p&ss=word", nullptr, nullptr), 0);
    EXPECT_EQ(config->state, 1);
    EXPECT_STREQ(config->tokenKey, "tokT1x");
    ASSERT_TRUE(Dropbox_isAuthenticated(dropbox));

    DropboxEntry *entry = nullptr;
    // The empty root stands for "dropbox" in the path that is sent. The null hash is left out of
    // the query, and the 1 becomes list=true.
    ASSERT_EQ(Dropbox_metadata(dropbox, "", "", 10000, nullptr, 1, &entry), 0);
    EXPECT_FALSE(entry->ret.isError);
    EXPECT_EQ(entry->isDir, 1);
    ASSERT_NE(entry->contents, nullptr);
    EXPECT_EQ(ArrayListStruct_size(entry->contents), 2);
    DropboxEntry_destroy(&entry);
    // A missing file is still a successful call. The status record carries the 404, and the other
    // fields are empty.
    ASSERT_EQ(Dropbox_metadata(dropbox, "", "/missing.txt", 10, "abc", 0, &entry), 0);
    EXPECT_TRUE(entry->ret.isError);
    EXPECT_EQ(entry->ret.status, 404);
    EXPECT_EQ(entry->path, nullptr);
    DropboxEntry_destroy(&entry);

    DropboxAccount *account = nullptr;
    ASSERT_EQ(Dropbox_accountInfo(dropbox, &account), 0);
    EXPECT_STREQ(account->displayName, "Ann Test");
    EXPECT_EQ(account->uid, 12345);
    EXPECT_EQ(account->normal, 300);
    DropboxAccount_destroy(&account);

    FileDownload *download = nullptr;
    // The root ends in a slash and the name has none, and the request path has exactly one between
    // them.
    ASSERT_EQ(Dropbox_getFileStream(dropbox, "dropbox/", "notes.txt", nullptr, &download), 0);
    EXPECT_EQ(download->ret.status, 200);
    EXPECT_STREQ(download->etag, "v1");
    EXPECT_STREQ(download->mimeType, "text/plain");
    unsigned char *all = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(File_readAll(download->file, &all, &size), 0);
    EXPECT_EQ(std::string((const char *)all, size), "content of dropbox/notes.txt");
    // The stream is closed on its own before the record is destroyed, in the 304 case below as
    // well.
    File_close(download->file);
    FileDownload_destroy(&download);
    // With the current version's etag the service has nothing new.
    ASSERT_EQ(Dropbox_getFileStream(dropbox, "dropbox/", "notes.txt", "v1", &download), 0);
    EXPECT_EQ(download->ret.status, 304);
    File_close(download->file);
    FileDownload_destroy(&download);
    // The configuration was created apart from the client and is destroyed by the test after it.
    Dropbox_destroy(&dropbox);
    DropboxConfig_destroy(&config);
  });
  std::vector<Seen> seen = requests();
  // One for the token, two for metadata, one for the account and two for the file. The indexes
  // used below depend on this order.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1].path, "/0/metadata/dropbox?file_limit=10000&list=true&status_in_response=false");
  EXPECT_EQ(seen[2].path, "/0/metadata/dropbox/missing.txt?file_limit=10&hash=abc&list=false&status_in_response=false");
  EXPECT_EQ(seen[4].path, "/files/dropbox/notes.txt");
  EXPECT_EQ(seen[5].header("If-None-Match"), "v1");
  for (const Seen &s : seen) EXPECT_EQ(s.sig, "ok") << s.path;
}

TEST_F(CloudServices, StorageFileServiceExistenceDeletionAndUpload) {
  // An absent file is a normal answer: the result is 0 and exists is 0. A failing service also
  // gives exists 0, but with an error result, so callers can tell "not there" from "unknown".
  // Length is not offered by this service and fails.
  struct Case {
    const char *name;
    uint32_t item;
    int result;
    int exists;
  } cases[] = {
      {"plain.txt", File_Info_Exists, 0, 1},   {"deleted.txt", File_Info_Exists, 0, 0},
      {"missing.txt", File_Info_Exists, 0, 0}, {"broken.txt", File_Info_Exists, File_Err_RequestFailed, 0},
      {"plain.txt", File_Info_Length, File_Err_RequestFailed, 0},
  };
  std::string cloud = "dropbox://" + hostPort + "/0/files/dropbox/";
  go([&] {
    TrustedAuthenticator *trusted = nullptr;
    StringMap *config = storageConfig();
    // With a token and secret already in the configuration no token request is made, so the log
    // begins with the first existence check.
    StringMap_put(config, "access_token", "acctok");
    StringMap_put(config, "access_secret", "accsecret");
    ASSERT_EQ(TrustedAuthenticator_create(config, ctx, &trusted), 0);
    for (const Case &c : cases) {
      Url *u = url(cloud + c.name);
      // Starts at 7 so that a call which fails without writing the value would be noticed.
      void *value = (void *)7;
      EXPECT_EQ(File_getInfoByUrl(ctx, u, c.item, &value), c.result) << c.name;
      EXPECT_EQ((int)(uintptr_t)value, c.exists) << c.name;
      Url_destroy(u);
    }
    Url *other = url(base + "/elsewhere/x");
    void *value = nullptr;
    // Called directly, without the choice by URL that File_getInfoByUrl makes, to show that the
    // service itself turns down a URL that is not its own.
    EXPECT_EQ(DropboxFss_getInfoByUrl(other, File_Info_Exists, &value, ctx), File_Err_NotCloudStorage);
    Url_destroy(other);

    // The path's "&" and "#" stay inside the one parameter.
    Url *doomed = url(cloud + "a%26b%23c.txt");
    EXPECT_EQ(File_delete(ctx, doomed), 0);
    Url_destroy(doomed);

    // The length 9 is given so that the zero byte in the middle belongs to the contents. The space
    // in the name tests the encoding in the URL and in the form.
    Url *from = url(localFile("up load.doc", std::string("DOC\0BYTES", 9)));
    Url *to = url(cloud + "Folder/up%20load.doc");
    EXPECT_EQ(File_copy(ctx, from, to), 0);
    Url *flat = url(cloud + "noslash");
    // The target has no folder below the root, and such an upload is refused before a request is
    // sent.
    EXPECT_EQ(DropboxFss_copy(ctx, from, flat), File_Err_NotSupported);
    Url_destroy(flat);
    Url_destroy(to);
    Url_destroy(from);
    TrustedAuthenticator_destroy(&trusted);
  });
  std::vector<Seen> seen = requests();
  std::string paths;
  for (const Seen &x : seen) paths += x.method + " " + x.path + "\n";
  // Four existence checks, the deletion and the upload. The length query, the foreign URL and the
  // copy without a folder add nothing, so they were turned down locally.
  ASSERT_EQ(seen.size(), 6u) << paths;
  EXPECT_EQ(seen[0].path, "/0/metadata/dropbox/plain.txt");
  EXPECT_EQ(seen[4].path, "/0/fileops/delete?root=dropbox&path=/0/files/dropbox/a%26b%23c.txt");
  const Seen &upload = seen[5];
  EXPECT_EQ(upload.method, "POST");
  // The folder stays in the path, and the file name moves to the "file" parameter.
  EXPECT_EQ(upload.path, "/0/files/dropbox/Folder?file=up%20load.doc");
  EXPECT_NE(upload.header("Content-Type").find("multipart/form-data; boundary="), std::string::npos);
  EXPECT_NE(upload.body.find("name=\"file\"; filename=\"up load.doc\""), std::string::npos) << upload.body;
  // The log shows a zero byte as <NUL>. Finding the text after it proves that the upload was not
  // cut there.
  EXPECT_NE(upload.body.find("DOC<NUL>BYTES"), std::string::npos);
  for (const Seen &s : seen) EXPECT_EQ(s.sig, "ok") << s.path;
}

// A cloud file opened through the cache is the service's file only when
// the download succeeds: a missing file or a failing service is an error,
// and its error page is not handed out as the file. Both services.
TEST_F(CloudServices, CloudDownloadsThatFailAreErrors) {
  std::string storage = "dropbox://" + hostPort + "/0/files/dropbox/", documents = base + "/feeds/download/";
  struct Case {
    std::string url;
    int result;
    const char *content;
  } cases[] = {{storage + "notes.txt", 0, "content of notes.txt"},
               {storage + "missing.doc", File_Err_NotFound, nullptr},
               {storage + "broken.doc", File_Err_RequestFailed, nullptr},
               {documents + "documents/Export?id=d1&resourceId=document%3Ad1", 0, "exported document"},
               {documents + "missing?id=d2&resourceId=document%3Ad2", File_Err_NotFound, nullptr},
               {documents + "broken?id=d3&resourceId=document%3Ad3", File_Err_RequestFailed, nullptr}};
  go([&] {
    for (const Case &c : cases) {
      SCOPED_TRACE(c.url);
      Url *cloud = url(c.url);
      File *file = nullptr;
      uint32_t granted = 0;
      // On failure the file pointer must stay null and granted must stay 0, so a caller cannot
      // take an error page for an opened file.
      EXPECT_EQ(File_openCached(cloud, File_Mode_Read, &file, &granted, ctx, nullptr, nullptr, 2), c.result);
      if (c.result == 0) {
        ASSERT_NE(file, nullptr);
        unsigned char *all = nullptr;
        uint64_t size = 0;
        ASSERT_EQ(File_readAll(file, &all, &size), 0);
        EXPECT_EQ(std::string((const char *)all, size), c.content);
        EXPECT_EQ(File_close(file), 0);
      } else {
        EXPECT_EQ(file, nullptr);
        EXPECT_EQ(granted, 0u);
      }
      Url_destroy(cloud);
    }
  });
  std::vector<Seen> seen = requests();
  // One request per case, so a failed download is not tried again within the same call.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[1].path, "/0/files/dropbox/missing.doc");
  EXPECT_EQ(seen[4].path, "/feeds/download/missing?id=d2&resourceId=document%3Ad2");
}

TEST_F(CloudServices, OnlineDocumentsProbesUpdatesAndCreates) {
  GoogleAuthenticator *auth = nullptr;
  go([&] {
    ASSERT_EQ(GoogleAuthenticator_create(ctx, hostPort.c_str(), "LOGINTOKEN", &auth), 0);
    // Links the authenticator to the context; the checks and copies below are given just ctx and a
    // URL and still find the host and its login.
    ASSERT_EQ(GoogleAuthenticator_linkToKelda(auth), 0);
    // Scheme, host and port all count: plain http to the right host is refused, and so is https to
    // another one.
    struct Check {
      std::string text;
      int result;
    } checks[] = {{base + "/x", 0}, {"http://" + hostPort + "/x", File_Err_NotOnlineDocument},
                  {"https://127.0.0.2:1/x", File_Err_NotOnlineDocument}};
    for (const Check &c : checks) {
      Url *u = url(c.text);
      EXPECT_EQ(GoogleDocsFss_verifyUrl(ctx, u), c.result) << c.text;
      Url_destroy(u);
    }
    // Existence by resource id; none without one.
    struct Exists {
      std::string query;
      int exists;
    } probes[] = {{"?resourceId=document%3Aexists", 1}, {"?name=a&resourceId=document%3Amissing", 0}, {"", 0}};
    for (const Exists &p : probes) {
      Url *u = url(base + "/doc/x.doc" + p.query);
      void *value = (void *)9;
      EXPECT_EQ(File_getInfoByUrl(ctx, u, File_Info_Exists, &value), 0) << p.query;
      EXPECT_EQ((int)(uintptr_t)value, p.exists) << p.query;
      Url_destroy(u);
    }
    // Updates: a .doc goes as itself, another file as entry and file.
    Url *doc = url(localFile("report.doc", "DOCBYTES"));
    Url *target = url(base + "/doc/report.doc?resourceId=document%3Aexists");
    EXPECT_EQ(File_copy(ctx, doc, target), 0);
    Url_destroy(target);
    Url *txt = url(localFile("notes.txt", "TEXT"));
    // The target also carries a name parameter. Its decoded value, with the ampersand, is what the
    // service gets as Slug and title, not the file name in the path.
    target = url(base + "/doc/notes.txt?resourceId=document%3Aexists&name=notes%20%26%20more.txt");
    EXPECT_EQ(File_copy(ctx, txt, target), 0);
    Url_destroy(target);

    // A create through the folder's upload URL, remembered and reopened.
    ASSERT_EQ(GoogleDocsFss_Translate_initialise(ctx), 0);
    // The map is keyed by the decoded folder URL, with a real space, while the target below is
    // written with %20. The lookup works only if the target's folder is decoded first.
    StringMap_put(GoogleDocsFss_Translate_getPathMap(ctx)->folders, (base + "/My Folder").c_str(),
                  (base + "/feeds/upload/folder1").c_str());
    target = url(base + "/My%20Folder/new%20<&\".doc");
    EXPECT_EQ(File_copy(ctx, doc, target), 0);
    File *reopened = nullptr;
    // The target itself has no resource id. Reading it back works because the copy remembered the
    // id from the service's reply, and the download request then carries that id.
    ASSERT_EQ(File_open(target, File_Mode_Read, &reopened, nullptr, ctx), 0);
    unsigned char *all = nullptr;
    uint64_t size = 0;
    ASSERT_EQ(File_readAll(reopened, &all, &size), 0);
    EXPECT_EQ(std::string((const char *)all, size), "exported document");
    File_close(reopened);
    Url_destroy(target);
    // A folder the map does not know: the entry feed on the target's host.
    target = url(base + "/Other/plain.xls");
    // The source is a .doc, but the target's extension decides the kind, so the entry that is sent
    // describes a spreadsheet.
    EXPECT_EQ(File_copy(ctx, doc, target), 0);
    Url_destroy(target);
    Url_destroy(txt);
    Url_destroy(doc);
    GoogleAuthenticator_destroy(&auth);
  });
  std::vector<Seen> seen = requests();
  // The indexes below follow the order of the calls above, so a call added in between shifts them.
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen[0].path, "/feeds/default/private/full/document%3Aexists?alt=json");
  EXPECT_EQ(seen[0].header("Authorization"), "GoogleLogin auth=LOGINTOKEN");
  EXPECT_EQ(seen[0].header("GData-Version"), "3.0");
  const Seen &docUpdate = seen[3];
  EXPECT_EQ(docUpdate.path, "/feeds/media/document%3Aexists");
  EXPECT_EQ(docUpdate.header("Content-Type"), "application/msword");
  // The update travels with an override header that makes the service treat it as a PUT. If-Match
  // with "*" accepts whatever version is stored.
  EXPECT_EQ(docUpdate.header("X-HTTP-Method-Override"), "PUT");
  EXPECT_EQ(docUpdate.header("If-Match"), "*");
  EXPECT_EQ(docUpdate.body, "DOCBYTES");
  const Seen &txtUpdate = seen[5];
  EXPECT_NE(txtUpdate.header("Content-Type").find("multipart/related"), std::string::npos);
  EXPECT_EQ(txtUpdate.header("Slug"), "notes & more.txt");
  EXPECT_NE(txtUpdate.body.find("gd:etag='*'"), std::string::npos);
  EXPECT_NE(txtUpdate.body.find("notes &amp; more.txt</atom:title>"), std::string::npos);
  EXPECT_NE(txtUpdate.body.find("TEXT"), std::string::npos);
  const Seen &create = seen[6];
  EXPECT_EQ(create.path, "/feeds/upload/folder1?alt=json");
  // Looked up in the raw line, because header() would stop at the escaped quote inside the name.
  EXPECT_NE(create.all.find("\"Slug\": \"new <&\\\".doc\""), std::string::npos);
  EXPECT_NE(create.body.find("new &lt;&amp;&quot;.doc</atom:title>"), std::string::npos);
  EXPECT_NE(create.body.find("DOCBYTES"), std::string::npos);
  // The first 38 characters reach just into the id, which is enough to show that the remembered
  // document is fetched. The resource id is checked separately.
  EXPECT_EQ(seen[7].path.substr(0, 38), "/feeds/download/documents/Export?id=NE");
  EXPECT_NE(seen[7].path.find("&resourceId=document%3ANEWID&name="), std::string::npos) << seen[7].path;
  EXPECT_EQ(seen[8].path, "/feeds/default/private/full?alt=json");
  EXPECT_NE(seen[8].body.find("#spreadsheet"), std::string::npos);
  std::string out = debug();
  // The login token travels in the request header and must not turn up in the debug output.
  EXPECT_EQ(out.find("LOGINTOKEN"), std::string::npos);
}

} // namespace
