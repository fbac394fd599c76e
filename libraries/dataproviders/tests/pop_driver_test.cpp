// The POP3 mailbox driver: reply checks and the listing's parsing over a
// scripted channel, and whole connections against a POP3 server of the
// test (pop3_server.py) on 127.0.0.1, plain and over TLS on port 995.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <map>

#include "libraries/network/tests/tls_certs.h"
#include "apps/tablet-alien/src/tablet_tcp.h"
#include "libraries/dataproviders/dataproviders_slot.h"
#include "libraries/dataproviders/drivers/message_cache.h"
#include "libraries/dataproviders/drivers/pop_driver.h"
#include "libraries/dataproviders/tests/drivers_fixture.h"
#include "libraries/strings/containers/arraylist.h"

namespace {

/* ---- replies and the listing over a scripted channel ---- */

// Answers each command with its scripted reply, handed out in small reads.
struct Script {
  // A command without an entry here is answered with "-ERR unknown", so a test that needs a
  // command to succeed must script its line.
  std::map<std::string, std::string> replies; // by command line without CR LF
  std::vector<std::string> sent;
  std::string pending;
  // Reads hand out at most this many bytes, so a reply reaches the driver in pieces: "+OK 2
  // 3520\r\n" is 12 bytes and comes as 7 and then 5, unless the driver asks for less. Line ends
  // and the closing dot line can thus fall across two reads.
  size_t chunk = 7;
  static int write(void *data, const void *bytes, int length) {
    Script *s = (Script *)data;
    std::string line((const char *)bytes, (size_t)length);
    // The line is recorded with its CR LF, so a test can check the exact bytes sent; the lookup
    // below uses it without its last two characters.
    s->sent.push_back(line);
    if (line.size() >= 2) line.resize(line.size() - 2);
    auto it = s->replies.find(line);
    s->pending += it != s->replies.end() ? it->second : "-ERR unknown\r\n";
    return 0;
  }
  static int readSome(void *data, void *buffer, int *length) {
    Script *s = (Script *)data;
    // With nothing pending n is 0: the read succeeds with a length of 0 instead of failing, and
    // this is how the driver meets a reply that stops short.
    size_t n = std::min({s->pending.size(), s->chunk, (size_t)*length});
    memcpy(buffer, s->pending.data(), n);
    s->pending.erase(0, n);
    *length = (int)n;
    return 0;
  }
  // The channel holds a pointer to this Script, which has to stay alive and in place for as long
  // as the channel is used.
  Pop_Channel channel() { return Pop_Channel{write, readSome, this}; }
};

struct Rows {
  ArrayListPtr *list = nullptr;
  // The destroy callback makes the list the owner of its rows, so they go when the list does.
  Rows() { ArrayListPtr_create(8, 8, [](void *p) { Single_Row_destroy((Single_Row *)p); }, &list); }
  ~Rows() { ArrayListPtr_destroy(&list); }
  int size() { return ArrayListPtr_size(list); }
  std::string cell(int row, int column) {
    void *p = nullptr;
    ArrayListPtr_get(list, row, &p);
    Single_Row_Element *e = Single_Row_element((Single_Row *)p, column);
    if (e == nullptr) return "<none>";
    if (e->type == SingleRow_Type_Integer) return std::to_string((int64_t)((uint64_t)e->word1 << 32 | e->word0));
    if (e->type == SingleRow_Type_String) return (const char *)e->data;
    return "NULL";
  }
  std::string line(int row) {
    std::string out;
    for (int c = 1; c <= 8; c++) out += (c > 1 ? "|" : "") + cell(row, c);
    return out;
  }
};

TEST(PopReplies, StatusLinesAreChecked) {
  const struct {
    const char *text;
    int err;
  } cases[] = {{"+OK ready\r\n", 0},   {"+ok hello\r\n", 0}, {"+OK\r\n", 0},         {"+OKAY\r\n", Pop_Err_Protocol},
               {"-ERR no\r\n", Pop_Err_Protocol}, {"+OK ready", Pop_Err_Protocol}, {"\r\n", Pop_Err_Protocol},
               {"+O\r\n", Pop_Err_Protocol}};
  for (const auto &c : cases) {
    char buffer[64];
    int n = (int)strlen(c.text);
    // The bytes are copied without their terminating NUL, so the check has to go by n. "+OK ready"
    // fails for want of its CR LF and "+OKAY" because letters follow the OK directly, while "+ok"
    // in small letters passes.
    memcpy(buffer, c.text, (size_t)n);
    EXPECT_EQ(Pop_CheckResponse(buffer, n), c.err) << c.text;
  }
}

const char kTop1[] =
    "+OK\r\nSubject: Hello there\r\nFrom: Ann <ann@example.test>\r\nX-From: not this\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\nfirst line\r\n.\r\n";

// The rows come from LIST. UIDL adds the unique ids by message number, so its line for 5 finds no
// row and is dropped; then one TOP for each row supplies the header columns. The space after a
// header's colon stays in the value, and column 8, the message text, is NULL because listing does
// not fetch it.
TEST(PopListing, ListUidlAndTopRepliesMakeTheRows) {
  Script s;
  s.replies = {{"STAT", "+OK 2 3520\r\n"},
               {"LIST", "+OK 2 messages\r\n1 120\r\n2 3400\r\n.\r\n"},
               {"UIDL", "+OK\r\n1 uid-one\r\n2 uid-two\r\n5 uid-five\r\n.\r\n"},
               {"TOP 1 1", kTop1},
               // A body line that begins with a dot: the message keeps no headers.
               {"TOP 2 1", "+OK\r\nSubject: dots\r\n\r\n..dotted\r\n.\r\n"}};
  Pop_Channel c = s.channel();
  Rows rows;
  ASSERT_EQ(Pop_listMailbox(&c, rows.list), 0);
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows.line(0),
            "1|120|uid-one| Hello there|0| not this| multipart/mixed; boundary=\"b\"|NULL");
  EXPECT_EQ(rows.line(1), "2|3400|uid-two|NULL|0|NULL|NULL|NULL");
  // The order is checked along with the lines: the TOP commands follow once LIST and UIDL have
  // been answered. Reply bytes left in pending would be taken for the start of the next reply.
  EXPECT_EQ(s.sent, (std::vector<std::string>{"STAT\r\n", "LIST\r\n", "UIDL\r\n", "TOP 1 1\r\n", "TOP 2 1\r\n"}));
  EXPECT_EQ(s.pending, "") << "every reply was read to its end";
}

// A number has at most ten digits, and a line that breaks this ends the reading of its reply
// without an error. Of "1 5", "2 12345678901" and "3 7" just the first becomes a row, although the
// third is well formed. In a UIDL reply the same rule leaves row 1 without its id when the bad
// line comes before it.
TEST(PopListing, NumbersAreBoundedAndStartAtOne) {
  const struct {
    const char *name, *list, *uidl;
    std::vector<std::string> rows; // id|size|unique-id
  } cases[] = {
      {"empty mailbox", "+OK\r\n.\r\n", "+OK\r\n.\r\n", {}},
      {"ten digits in 64 bits", "+OK\r\n1 9999999999\r\n.\r\n", "+OK\r\n1 a\r\n.\r\n", {"1|9999999999|a"}},
      {"eleven digits end the listing", "+OK\r\n1 5\r\n2 12345678901\r\n3 7\r\n.\r\n", "+OK\r\n1 a\r\n.\r\n",
       {"1|5|a"}},
      {"eleven-digit message number", "+OK\r\n12345678901 5\r\n.\r\n", "+OK\r\n.\r\n", {}},
      {"a UIDL number 0 names no row", "+OK\r\n1 5\r\n.\r\n", "+OK\r\n0 zero\r\n1 one\r\n.\r\n", {"1|5|one"}},
      {"an eleven-digit UIDL number", "+OK\r\n1 5\r\n.\r\n", "+OK\r\n10000000001 x\r\n1 one\r\n.\r\n", {"1|5|NULL"}},
      {"a size without digits", "+OK\r\n1 \r\n.\r\n", "+OK\r\n.\r\n", {}},
  };
  for (const auto &t : cases) {
    SCOPED_TRACE(t.name);
    Script s;
    // STAT announces 0 messages in each case, yet some cases expect rows: the count in its reply
    // does not limit the listing.
    s.replies = {{"STAT", "+OK 0 0\r\n"}, {"LIST", t.list}, {"UIDL", t.uidl}};
    for (int i = 1; i <= 3; i++) s.replies["TOP " + std::to_string(i) + " 1"] = "+OK\r\n\r\n.\r\n";
    Pop_Channel c = s.channel();
    Rows rows;
    ASSERT_EQ(Pop_listMailbox(&c, rows.list), 0);
    std::vector<std::string> got;
    for (int i = 0; i < rows.size(); i++) got.push_back(rows.cell(i, 1) + "|" + rows.cell(i, 2) + "|" + rows.cell(i, 3));
    EXPECT_EQ(got, t.rows);
  }
}

TEST(PopListing, LongRepliesAreCut) {
  // A TOP reply beyond 64 KiB keeps no headers but is read to its end, so
  // the next reply is the next message's.
  std::string huge = "+OK\r\nSubject: big\r\n" + std::string(70000, 'h') + "\r\n.\r\n";
  Script s;
  // In pieces of 7 bytes the long replies below would take tens of thousands of reads; pieces of
  // 1,000 still split them.
  s.chunk = 1000;
  s.replies = {{"STAT", "+OK 2 2\r\n"},
               {"LIST", "+OK\r\n1 1\r\n2 1\r\n.\r\n"},
               {"UIDL", "+OK\r\n1 a\r\n2 b\r\n.\r\n"},
               {"TOP 1 1", huge},
               {"TOP 2 1", "+OK\r\nSubject: small\r\n\r\n.\r\n"},
               {"RETR 1", "+OK\r\n" + std::string(200000, 'r') + "\r\n.\r\n"},
               {"RETR 2", "+OK\r\nshort\r\n.\r\n"}};
  Pop_Channel c = s.channel();
  Rows rows;
  ASSERT_EQ(Pop_listMailbox(&c, rows.list), 0);
  ASSERT_EQ(rows.size(), 2);
  // 70,000 filler bytes exceed 65,536, so even the Subject ahead of them is dropped. Message 2
  // gets its own Subject because the rest of message 1's reply was taken off the channel first.
  EXPECT_EQ(rows.cell(0, 4), "NULL");
  EXPECT_EQ(rows.cell(1, 4), " small");
  // RETR is bounded by twice the listed size and 64 KiB.
  char *text = nullptr;
  size_t length = 0;
  // The listed size given here is 1, and 200,000 bytes are far beyond what that allows. On this
  // failure text stays null, so the caller has nothing to free.
  EXPECT_EQ(Pop_retrieve(&c, 1, 1, &text, &length), Pop_Err_Protocol);
  EXPECT_EQ(text, nullptr);
  // Whatever the refused RETR left unread is dropped, so that the next reply begins with its own
  // status line.
  s.pending.clear();
  EXPECT_EQ(Pop_retrieve(&c, 2, 1, &text, &length), 0);
  ASSERT_NE(text, nullptr);
  // The status line is taken off, but the closing dot line stays part of the text. The buffer
  // belongs to the caller, who gives it back with Pal_Mem_free.
  EXPECT_EQ(std::string(text, length), "short\r\n.\r\n");
  Pal_Mem_free(text);
  // A reply that ends badly, and message number 0.
  s.replies["RETR 3"] = "+OK\r\nx\r\n.\rX";
  EXPECT_EQ(Pop_retrieve(&c, 3, 10, &text, &length), Pop_Err_Protocol);
  EXPECT_EQ(Pop_retrieve(&c, 0, 10, &text, &length), Pop_Err_Protocol);
}

/* ---- against the test's server ---- */

class Pop3Server {
public:
  // Writes the mailbox file, starts the server as a child process and waits for the first line it
  // prints, the port it listens on. Asking for port 0 leaves the choice to the server. A line that
  // is not a number gives port 0 and is kept in why, which the tests print when they fail or skip.
  Pop3Server(const std::string &dir, int port, const std::string &mailbox, const std::string &cert = "",
             const std::string &key = "") {
    std::string box = dir + "/box" + std::to_string(port) + ".json";
    std::ofstream(box) << mailbox;
    // The name is built from the requested port, so servers asked for port 0 in one directory
    // share it one after the other. Emptying the log lets count() start from zero for each of
    // them.
    log = dir + "/pop" + std::to_string(port) + std::to_string(getpid()) + ".log";
    std::ofstream(log) << "";
    int out[2];
    // Without a pipe pid stays -1 and port 0: the destructor has nothing to stop, and the test
    // ends at its port check.
    if (pipe(out) != 0) return;
    pid = fork();
    if (pid == 0) {
      dup2(out[1], 1);
      ::close(out[0]);
      std::vector<std::string> args = {"/usr/bin/python3", KELDA_SOURCE_DIR "/libraries/dataproviders/tests/pop3_server.py",
                                       std::to_string(port), box, log};
      if (!cert.empty()) {
        args.push_back(cert);
        args.push_back(key);
      }
      // argv points into the strings of args, which must not change between here and execv. The
      // null pointer at the end is how execv finds the end of the list.
      std::vector<char *> argv;
      for (auto &a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      // Reached when execv has failed. _exit ends the child without running the exit handlers it
      // inherited from the test process, and the parent then reads an end of file.
      _exit(127);
    }
    ::close(out[1]);
    // The parent has closed its copy of the pipe's write end by now, so the loop below also ends
    // when the child dies without printing a line; otherwise it would wait forever.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    this->port = atoi(line.c_str());
    why = line;
  }
  ~Pop3Server() {
    if (pid > 0) {
      // Waiting after the signal makes sure the process is gone and its port released before the
      // next server starts. The TLS test depends on this, as it uses port 995 twice in a row.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  // The command lines the server received, as Python reprs.
  std::vector<std::string> received() {
    std::vector<std::string> lines;
    std::ifstream in(log);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
  }
  int count(const std::string &prefix) {
    int n = 0;
    // A logged line begins with the quote of its repr, so the prefix is matched from that quote on
    // and cannot hit in mid-line. Escapes count as they are written: CR LF is the four characters
    // \r\n. The prefix "RETR 1" would also match a RETR 10.
    for (const std::string &l : received()) n += l.rfind("'" + prefix, 0) == 0;
    return n;
  }
  pid_t pid = -1;
  int port = 0;
  std::string log, why;
};

// Both accounts hold a message with the unique id "same", to show that texts are kept apart by
// account. The body of Ann's second message begins with a dot, which POP3 doubles in transit.
const char kMailbox[] = R"JSON({"accounts": {
  "ann": {"pass": "a&b=c+d%e", "messages": [
    {"uid": "same", "text": "Subject: Hello there\nFrom: Ann <ann@example.test>\nContent-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\nbody\n--b1--\n"},
    {"uid": "u2", "text": "Subject: Dots\nFrom: bob@example.test\nContent-Type: text/plain\n\n.starts with a dot\nsecond\n"}]},
  "bob": {"pass": "pw", "messages": [
    {"uid": "same", "text": "Subject: Bob's own\n\nnot Ann's\n"}]}
}})JSON";

class PopDriver : public DriversEngine {
protected:
  static void SetUpTestSuite() {
    // mkdtemp replaces the X characters in place, so it needs a writable array and not a string
    // literal.
    char pattern[] = "/tmp/kelda_pop_XXXXXX";
    certs = mkdtemp(pattern);
    haveCerts = KeldaTest_putTestCertificates(certs) == 0;
    Tablet_Tcp_setTrustedCertificates((certs + "/ca.pem").c_str());
  }
  static void TearDownTestSuite() {
    // The setting is taken back before the directory that holds ca.pem is deleted.
    Tablet_Tcp_setTrustedCertificates(nullptr);
    (void)!system(("rm -rf " + certs).c_str());
  }

  // A connection of a "POP:" data source (its code in *err).
  DataProvider_Connection *connect(DataProvider_DataSource *d, const std::string &parameters, int *err) {
    DataProvider_Connection *c = nullptr;
    *err = DataProvider_Connection_create(dp, &c);
    if (*err == 0) *err = DataProvider_DataSource_getConnection(d, parameters.c_str(), c);
    // A connection that could not be opened is released here and becomes null, so callers have
    // something to release only when *err is 0.
    if (*err != 0 && c != nullptr) {
      release(&c->base);
      c = nullptr;
    }
    return c;
  }
  // The values are joined as they stand, so a caller has to percent-encode characters that mean
  // something in the parameter string, such as & and %.
  static std::string params(int port, const std::string &user, const std::string &pass) {
    return "popServer=pop://127.0.0.1/&popPort=" + std::to_string(port) + "&popUser=" + user + "&popPass=" + pass;
  }
  // Reads "message" (column 8) the usual way: the length, then the text.
  static std::string message(DataProvider_ResultSet *r, int *err) {
    // The length counts the terminating NUL: "Subject: s\r\n\r\nshort\r\n.\r\n" has 24 characters
    // and gives 25. The string is therefore cut back to strlen after the second call. A length of
    // 0 returns an empty text with *err still 0.
    int32_t n = 0;
    *err = DataProvider_ResultSet_Call_getStringByName(r, "message", nullptr, &n);
    if (*err != 0 || n <= 0) return "";
    std::string s((size_t)n, '\0');
    *err = DataProvider_ResultSet_Call_getString(r, 8, &s[0], &n);
    s.resize(strlen(s.c_str()));
    return s;
  }

  static std::string certs;
  static bool haveCerts;
};
std::string PopDriver::certs;
bool PopDriver::haveCerts = false;

TEST_F(PopDriver, ListsAMailboxAndFetchesEachMessageOnce) {
  Pop3Server server(dir, 0, kMailbox);
  ASSERT_GT(server.port, 0) << server.why;
  // An ASSERT that fails inside the lambda leaves the lambda, not the test. The log is examined
  // after live() has returned.
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("POP:");
    int err = 0;
    // The password holds "&=+%": percent-encoded in the parameter string.
    DataProvider_Connection *c = connect(d, params(server.port, "ann", "a%26b%3Dc%2Bd%25e"), &err);
    ASSERT_EQ(err, 0);
    DataProvider_ResultSet *r = query(c, "", &err);
    ASSERT_NE(r, nullptr);
    std::vector<std::string> rows = rowsOf(r, 7, &err);
    // Running off the last row is the normal end of reading, so DataProvider_Err_NoRow is the
    // expected result here.
    EXPECT_EQ(err, DataProvider_Err_NoRow);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "1|120|same| Hello there|0| Ann <ann@example.test>|yes");
    // TOP 2 1 also returns the first body line, here "..starts with a dot", and a line beginning
    // with a dot costs the row its headers, as in the scripted listing above.
    EXPECT_EQ(rows[1], "2|95|u2||0||NULL"); // no headers: read as empty texts
    ASSERT_EQ(DataProvider_ResultSet_Call_first(r), 0);
    std::string text = message(r, &err);
    EXPECT_EQ(err, 0);
    ASSERT_GT(text.size(), 30u);
    // The subject has 20 characters and its CR LF makes 22. The 11 characters checked at the end
    // are "--b1--", its CR LF and the dot line.
    EXPECT_EQ(text.substr(0, 22), "Subject: Hello there\r\n");
    EXPECT_EQ(text.substr(text.size() - 11), "--b1--\r\n.\r\n");
    ASSERT_EQ(DataProvider_ResultSet_Call_next(r), 0);
    EXPECT_NE(message(r, &err).find("\r\n..starts with a dot\r\n"), std::string::npos); // as received
    // Again, and through a new result set: from the cache.
    ASSERT_EQ(DataProvider_ResultSet_Call_first(r), 0);
    EXPECT_EQ(message(r, &err), text);
    release(&r->base);
    r = query(c, "SELECT * FROM inbox", &err);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(DataProvider_ResultSet_Call_next(r), 0);
    EXPECT_EQ(message(r, &err), text);
    EXPECT_EQ(DataProvider_ResultSet_Call_deleteRow(r), Pop_Err_Protocol);
    EXPECT_EQ(DataProvider_ResultSet_Call_setString(r, 4, "x"), 0); // the loaded row only
    release(&r->base);

    // Bob's mailbox on the same server has a message of the same unique id.
    DataProvider_Connection *bob = connect(d, params(server.port, "bob", "pw"), &err);
    ASSERT_EQ(err, 0);
    r = query(bob, "", &err);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(DataProvider_ResultSet_Call_next(r), 0);
    EXPECT_EQ(cell(r, 3), "same");
    // A cache that went by the unique id alone would hand out Ann's text here.
    EXPECT_EQ(message(r, &err), "Subject: Bob's own\r\n\r\nnot Ann's\r\n.\r\n");
    release(&r->base);
    release(&bob->base);
    release(&c->base);
    release(&d->base);
  }));
  EXPECT_EQ(server.count("RETR 1"), 2); // Ann's first and Bob's: once each
  EXPECT_EQ(server.count("RETR 2"), 1);
  // The server must see the decoded password: "a%26b%3Dc%2Bd%25e" turns back into "a&b=c+d%e"
  // before it is sent.
  EXPECT_EQ(server.count("PASS a&b=c+d%e\\r\\n"), 1);
}

// The text is read in two calls: its length, then into a buffer of that
// length. When the message left the cache in between and the server gives
// a longer text the second time, the copy is refused and the buffer left
// alone; asking the length again gives the new text.
TEST_F(PopDriver, ATextLongerThanTheLengthHandedOutIsRefused) {
  Pop3Server server(dir, 0, R"JSON({"accounts": {"ann": {"pass": "pw", "messages": [
    {"uid": "grows", "text": "Subject: s\n\nshort\n",
     "retr": ["Subject: s\n\nshort\n", "Subject: s\n\nshort, then longer\n"]}]}}})JSON");
  ASSERT_GT(server.port, 0) << server.why;
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("POP:");
    int err = 0;
    DataProvider_Connection *c = connect(d, params(server.port, "ann", "pw"), &err);
    ASSERT_EQ(err, 0);
    DataProvider_ResultSet *r = query(c, "", &err);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(DataProvider_ResultSet_Call_first(r), 0);
    int32_t n = 0;
    ASSERT_EQ(DataProvider_ResultSet_Call_getString(r, 8, nullptr, &n), 0);
    ASSERT_EQ(n, (int32_t)strlen("Subject: s\r\n\r\nshort\r\n.\r\n") + 1);
    int amount = 1 << 20;
    MessageCache_evict(DataProviders_slot(ctx)->messageCache, &amount, 0);
    // Filled with X and 64 bytes longer than the length handed out, so that a write of any part of
    // the text shows up, even one past n.
    std::vector<char> buffer((size_t)n + 64, 'X');
    int32_t second = -1;
    // The call takes no buffer size, so the length handed out before is the limit. The new text
    // needs 38 bytes with its NUL against the earlier 25. The length variable starts at -1 to show
    // that the refusal sets it to 0.
    EXPECT_EQ(DataProvider_ResultSet_Call_getString(r, 8, buffer.data(), &second), Pop_Err_Protocol);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string(buffer.size(), 'X'));
    EXPECT_EQ(message(r, &err), "Subject: s\r\n\r\nshort, then longer\r\n.\r\n");
    EXPECT_EQ(err, 0);
    release(&r->base);
    release(&c->base);
    release(&d->base);
  }));
  // One RETR for the first length and one after the eviction; the final message() is answered from
  // the text fetched by the second.
  EXPECT_EQ(server.count("RETR 1"), 2);
}

// Apart from the missing server, the failures here give the same Pop_Err_Protocol, so the code
// does not tell a value refused before sending from a login the server turned down. The server's
// log settles that after the run.
TEST_F(PopDriver, LoginFailuresAndRefusedValues) {
  Pop3Server server(dir, 0, kMailbox);
  ASSERT_GT(server.port, 0) << server.why;
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("POP:");
    int err = 0;
    // A line break in the password would send a command of its own.
    EXPECT_EQ(connect(d, params(server.port, "ann", "x%0D%0ADELE%201"), &err), nullptr);
    EXPECT_EQ(err, Pop_Err_Protocol);
    EXPECT_EQ(connect(d, params(server.port, "ann%0AQUIT", "pw"), &err), nullptr);
    EXPECT_EQ(err, Pop_Err_Protocol);
    // A command that does not fit is refused, not cut.
    EXPECT_EQ(connect(d, params(server.port, "ann", std::string(1100, 'p')), &err), nullptr);
    EXPECT_EQ(err, Pop_Err_Protocol);
    EXPECT_EQ(connect(d, params(server.port, "ann", "wrong"), &err), nullptr);
    EXPECT_EQ(err, Pop_Err_Protocol);
    // Without a password: a connection whose statements are refused.
    DataProvider_Connection *c = connect(d, "popServer=127.0.0.1&popUser=ann", &err);
    // The connection opens although it cannot log in; the absent password shows when a statement
    // is prepared.
    ASSERT_EQ(err, 0);
    DataProvider_Statement *s = nullptr;
    ASSERT_EQ(DataProvider_Statement_create(dp, &s), 0);
    EXPECT_EQ(DataProvider_Connection_Call_prepareStatement(c, "", s), Pop_Err_Protocol);
    release(&s->base);
    release(&c->base);
    // Without a server (none configured): nothing is contacted.
    EXPECT_EQ(connect(d, "popUser=ann&popPass=pw", &err), nullptr);
    EXPECT_EQ(err, DataProvider_Err_Open);
    release(&d->base);
  }));
  // "pppp" would betray an overlong password sent in part, and DELE or QUIT a line break that got
  // through.
  for (const std::string &line : server.received()) {
    EXPECT_EQ(line.find("DELE"), std::string::npos) << line;
    EXPECT_EQ(line.find("QUIT"), std::string::npos) << line;
    EXPECT_EQ(line.find("pppp"), std::string::npos) << line;
  }
  EXPECT_EQ(server.count("PASS x"), 0);
}

TEST_F(PopDriver, GreetingsAreChecked) {
  const struct {
    const char *greeting;
    int err;
  } cases[] = {{"+ok hello", 0}, {"+OKAY", Pop_Err_Protocol}, {"-ERR go away", Pop_Err_Protocol}};
  for (const auto &t : cases) {
    SCOPED_TRACE(t.greeting);
    // The account is the same and its mailbox empty in each case, so the greeting alone decides
    // the result.
    std::string box = std::string("{\"greeting\": \"") + t.greeting + "\", \"accounts\": {\"u\": {\"pass\": \"p\", "
                      "\"messages\": []}}}";
    Pop3Server server(dir, 0, box);
    ASSERT_GT(server.port, 0) << server.why;
    ASSERT_TRUE(live([&] {
      DataProvider_DataSource *d = dataSource("POP:");
      int err = 0;
      DataProvider_Connection *c = connect(d, params(server.port, "u", "p"), &err);
      EXPECT_EQ(err, t.err);
      release(c != nullptr ? &c->base : nullptr);
      release(&d->base);
    }));
  }
}

// Port 995 speaks TLS and the server's certificate must fit its name.
TEST_F(PopDriver, Port995SpeaksTlsWithCheckedCertificates) {
  if (!haveCerts) GTEST_SKIP() << "no openssl to make the test certificates";
  for (const char *name : {"good", "wrong"}) {
    SCOPED_TRACE(name);
    Pop3Server server(dir, 995, kMailbox, certs + "/" + name + ".pem", certs + "/" + name + ".key");
    // Listening on a port below 1024 often takes extra rights, and 995 may be in use, so another
    // result skips the test instead of failing it.
    if (server.port != 995) GTEST_SKIP() << "cannot listen on 127.0.0.1:995: " << server.why;
    ASSERT_TRUE(live([&] {
      DataProvider_DataSource *d = dataSource("POP:");
      int err = 0;
      // "popPort" not a number: 995, and so TLS.
      DataProvider_Connection *c =
          connect(d, "popServer=127.0.0.1&popPort=none&popUser=bob&popPass=pw", &err);
      if (std::string(name) == "good") {
        ASSERT_EQ(err, 0);
        DataProvider_ResultSet *r = query(c, "", &err);
        ASSERT_NE(r, nullptr);
        // 33 is the size with CR LF line ends and without the dot line: 18 + 2 for the subject, 2
        // for the blank line, 9 + 2 for the body.
        EXPECT_EQ(rowsOf(r, 3), std::vector<std::string>{"1|33|same"});
        release(&r->base);
      } else {
        EXPECT_EQ(err, Pop_Err_Protocol);
      }
      release(c != nullptr ? &c->base : nullptr);
      release(&d->base);
    }));
    // The name and password may go out only after the certificate has been accepted, so a refused
    // one leaves no USER line in the log.
    if (std::string(name) == "wrong") EXPECT_EQ(server.count("USER"), 0);
  }
}

TEST_F(PopDriver, AccountSettingsStoreTheirDefaults) {
  ASSERT_TRUE(live([&] {
    DataProvider_DataSource *d = dataSource("POP:");
    int err = 0;
    DataProvider_Connection *c = connect(d, "popServer=127.0.0.1", &err);
    ASSERT_EQ(err, 0);
    DataProvider_MetaData *m = nullptr;
    ASSERT_EQ(DataProvider_MetaData_create(dp, &m), 0);
    ASSERT_EQ(DataProvider_Connection_Call_getDatabaseMetadata(c, m), 0);
    DataProvider_ResultSet *t = nullptr;
    ASSERT_EQ(DataProvider_ResultSet_create(dp, &t), 0);
    ASSERT_EQ(DataProvider_MetaData_Call_getTables(m, nullptr, nullptr, nullptr, nullptr, t), 0);
    ASSERT_EQ(DataProvider_ResultSet_Call_first(t), 0);
    EXPECT_EQ(cell(t, 1) + "|" + cell(t, 2) + "|" + cell(t, 3) + "|" + cell(t, 4) + "|" + cell(t, 6),
              "root|pop:///|995|popuser|unsecure");
    int32_t port = 0;
    EXPECT_EQ(DataProvider_ResultSet_Call_getIntByName(t, "port", &port), 0);
    EXPECT_EQ(port, 995);
    release(&t->base);
    release(&m->base);
    release(&c->base);
    release(&d->base);
  }));
  EXPECT_TRUE(exists("email/email.db"));
  EXPECT_TRUE(std::filesystem::is_directory(path("email/local")));
}

} // namespace
