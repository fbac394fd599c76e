// The explorer's cloud services without a network: connection strings,
// listing queries, usage texts and document URLs; the login state table
// with its messages; the settings database; and the account dialogs over
// real controls built from the explorer's resource file.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/core/tests/support/test_files.h"
#include "app/explorer/explorer/explorer_dialogs.h"
#include "app/explorer/explorer/explorer_entry.h"
#include "app/explorer/explorer/visual_explorer_cloud.h"
#include "app/explorer/tests/explorer_fixture.h"
#include "app/explorer/tests/explorer_index_fixture.h"
#include "libraries/core/tests/support/tool_runner.h"
#include "libraries/files/file_path.h"
#include "ui/ue2/text/ue2_label.h"
#include "ui/ue2/panels/ue2_panel.h"
#include "ui/controls/tests/widgets_fixture.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// Takes ownership of a string from the code under test and frees it. Null becomes a visible text,
// because building a std::string from a null pointer is undefined.
std::string take(char *s) {
  std::string out = s != nullptr ? s : "<null>";
  Pal_Mem_free(s);
  return out;
}

// The fields of a connection string, each value percent-decoded.
std::map<std::string, std::string> fields(const std::string &text) {
  // The text is split first and decoded after, so an encoded "&" or "=" inside a value can't be
  // taken for a separator. Only the first "=" of a pair divides it, and a key that comes twice
  // fails the test.
  std::map<std::string, std::string> out;
  std::stringstream in(text);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    size_t eq = pair.find('=');
    EXPECT_NE(eq, std::string::npos) << pair;
    if (eq == std::string::npos) continue;
    EXPECT_EQ(out.count(pair.substr(0, eq)), 0u) << "twice: " << pair;
    out[pair.substr(0, eq)] = take(FilePath_percentUnencode(pair.substr(eq + 1).c_str()));
  }
  return out;
}

// Each odd character could break an unencoded string: "&" would end the pair, "+" may be read as a
// space, "%y" is no valid escape, and "'" would end an SQL literal.
const std::string kOdd = "o'ne+il&x%y=z";

TEST(CloudTexts, ConnectionValuesArriveAsTyped) {
  // Every value is encoded, so "&", "=", "%", "+" and "'" arrive whole,
  // and a long token is neither cut nor overrun.
  std::string longToken(3000, 't');
  auto storage = fields(take(VisualExplorer_Cloud_userString(nullptr, VisualExplorer_Cloud_Storage, "h:1", kOdd.c_str(),
                                                             "p&ss=w%rd+'")));
  // Comparing the whole map also catches a field that should not be there, which separate lookups
  // would miss.
  EXPECT_EQ(storage, (std::map<std::string, std::string>{
                         {"cloudServer", "h:1"}, {"cloudUser", kOdd}, {"cloudPass", "p&ss=w%rd+'"}}));
  auto token = fields(take(VisualExplorer_Cloud_tokenString(nullptr, VisualExplorer_Cloud_Storage, "h:1", kOdd.c_str(),
                                                            longToken.c_str(), "s&=")));
  EXPECT_EQ(token["accessToken"], longToken);
  EXPECT_EQ(token["accessSecret"], "s&=");
  EXPECT_EQ(token["cloudUser"], kOdd);
  // The stored token stands in for the password, which is never sent.
  EXPECT_NE(token["cloudPass"], "");
  // Looking up a missing key with [] inserts it with an empty value, so this count also includes
  // any key the lookups above had to add.
  EXPECT_EQ(token.size(), 5u);
  auto documents = fields(take(VisualExplorer_Cloud_tokenString(nullptr, VisualExplorer_Cloud_Documents, "d.test",
                                                                "ann@x.test", "T1", nullptr)));
  EXPECT_EQ(documents["accountServer"], "d.test");
  EXPECT_EQ(documents["accessToken"], "T1");
  // The null secret passed above must not turn up as text. An absent field reads as empty here
  // too.
  EXPECT_EQ(documents["accessToken2"], "");
  EXPECT_EQ(documents["cloudAuth"], "none");
  auto obtain = fields(take(VisualExplorer_Cloud_userString(nullptr, VisualExplorer_Cloud_Documents, nullptr,
                                                            "ann@x.test", "a&b")));
  EXPECT_EQ(obtain["cloudPass"], "a&b");
  // A password login asks for a token with "obtain", while a stored token goes with "none" as
  // above.
  EXPECT_EQ(obtain["cloudAuth"], "obtain");
  // Only the length of the id is pinned, not its content.
  EXPECT_EQ(obtain["clientId"].size(), 32u);
  // Without an authority, the service's host.
  char *host = FilePath_serviceHost(nullptr, FilePath_Host_Documents);
  EXPECT_EQ(obtain["cloudServer"], host);
  Pal_Mem_free(host);
}

TEST(CloudTexts, ListingQueries) {
  // The roots are asked for rather than written out, so the cases hold whatever host they name.
  // What follows the root in a folder becomes the path in the query.
  char *storage = VisualExplorer_Cloud_root(nullptr, VisualExplorer_Cloud_Storage);
  char *documents = VisualExplorer_Cloud_root(nullptr, VisualExplorer_Cloud_Documents);
  // The two services quote differently. Storage percent-encodes the path, so "Bob's x" becomes
  // "/Bob%27s%20x", while documents doubles the quote as SQL does, giving "/Bob''s files". With
  // the quote doubled, the DROP TABLE text stays inside the literal. A folder outside the root
  // lists "/".
  const struct {
    int service;
    std::string folder, sql;
  } cases[] = {
      {VisualExplorer_Cloud_Storage, storage, "SELECT * FROM dropbox WHERE path='/'"},
      {VisualExplorer_Cloud_Storage, std::string(storage) + "Bob's x", "SELECT * FROM dropbox WHERE path='/Bob%27s%20x'"},
      {VisualExplorer_Cloud_Storage, "file://localhost/elsewhere", "SELECT * FROM dropbox WHERE path='/'"},
      {VisualExplorer_Cloud_Documents, documents, "SELECT * FROM GoogleDocs WHERE path='/'"},
      {VisualExplorer_Cloud_Documents, std::string(documents) + "Bob's files",
       "SELECT * FROM GoogleDocs WHERE path='/Bob''s files'"},
      {VisualExplorer_Cloud_Documents, std::string(documents) + "a'); DROP TABLE x;--",
       "SELECT * FROM GoogleDocs WHERE path='/a''); DROP TABLE x;--'"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(take(VisualExplorer_Cloud_listingQuery(nullptr, c.service, c.folder.c_str())), c.sql) << c.folder;
  Pal_Mem_free(storage);
  Pal_Mem_free(documents);
}

TEST(CloudTexts, UsageKeepsSixtyFourBitsAndShowsAPercentageOnlyWithAQuota) {
  // 2 to the power of 40, so 5 TiB is far beyond what 32 bits can hold.
  const uint64_t TiB = 1ull << 40;
  // Half of 5 TiB must give 50%, which fails if either number is cut to 32 bits. In the last case
  // used times 100 doesn't fit in 64 bits, so only the closing "%)" is checked, not the number.
  const struct {
    uint64_t used, quota;
    const char *percent; // null: none shown
  } cases[] = {{300, 0, nullptr}, {25, 50, "(50%)"}, {49, 50, "(98%)"}, {5 * TiB / 2, 5 * TiB, "(50%)"},
               {5 * TiB, 5 * TiB, "(100%)"}, {UINT64_MAX, 5 * TiB, "%)"}};
  for (const auto &c : cases) {
    char text[64];
    VisualExplorer_Cloud_usageText(c.used, c.quota, text, sizeof text);
    std::string t = text;
    char quota[24];
    // The expected quota text comes from the shared formatter, so the test does not repeat its
    // units or rounding. It is looked for with a quota of 0 as well: the size is still shown and
    // only the percentage is dropped.
    FilePath_formatFileSize64(quota, sizeof quota, c.quota);
    EXPECT_NE(t.find(std::string(" / ") + quota), std::string::npos) << t;
    if (c.percent == nullptr) EXPECT_EQ(t.find('('), std::string::npos) << t;
    else EXPECT_NE(t.find(c.percent), std::string::npos) << t;
  }
  // Eight bytes are too few for the whole text. A length below the buffer size shows that the cut
  // text still has its terminator inside the buffer.
  char small[8];
  VisualExplorer_Cloud_usageText(5 * TiB, 5 * TiB, small, sizeof small);
  EXPECT_LT(strlen(small), sizeof small);
}

TEST(CloudTexts, DocumentUsersAndUrls) {
  // The domain is added only to a name without "@". An address that has one stays as it is, quote
  // included.
  EXPECT_EQ(take(VisualExplorer_Cloud_documentsUser(nullptr, "ann")), "ann@gmail.com");
  EXPECT_EQ(take(VisualExplorer_Cloud_documentsUser(nullptr, "ann@x.test")), "ann@x.test");
  EXPECT_EQ(take(VisualExplorer_Cloud_documentsUser(nullptr, "o'neil@x")), "o'neil@x");

  // A storage entry loads from the content host, its path encoded.
  char *root = VisualExplorer_dropboxRoot(nullptr);
  char *content = VisualExplorer_dropboxContentRoot(nullptr);
  std::string path = std::string(root) + "Bob's/a b.doc";
  VisualExplorerEntryInfo entry = {};
  // The entry borrows the buffer of the std::string, so path must outlive each use of the entry
  // and must not be freed through it.
  entry.path = path.data();
  char *url = nullptr;
  EXPECT_EQ(VisualExplorer_Dropbox_getFileToLoad(nullptr, &entry, &url), nullptr);
  // The root is swapped for the content root and the rest is encoded with its slashes kept:
  // "Bob's/a b.doc" becomes "Bob%27s/a%20b.doc".
  EXPECT_EQ(take(url), std::string(content) + "Bob%27s/a%20b.doc");
  // Long paths are measured, not cut.
  std::string longPath = std::string(root) + std::string(900, 'x');
  entry.path = longPath.data();
  // take has freed the previous URL, so the pointer is cleared before it is used as a result
  // again.
  url = nullptr;
  EXPECT_EQ(VisualExplorer_Dropbox_getFileToLoad(nullptr, &entry, &url), nullptr);
  EXPECT_EQ(take(url), std::string(content) + std::string(900, 'x'));
  // A path outside the storage root is not an error: the call succeeds and leaves the URL null.
  std::string other = "file://localhost/a.doc";
  entry.path = other.data();
  url = nullptr;
  EXPECT_EQ(VisualExplorer_Dropbox_getFileToLoad(nullptr, &entry, &url), nullptr);
  EXPECT_EQ(url, nullptr);
  EXPECT_EQ(VisualExplorer_GoogleDocs_getFileToLoad(nullptr, &entry, &url), nullptr);
  EXPECT_EQ(url, nullptr);
  Pal_Mem_free(root);
  Pal_Mem_free(content);

  // The extension follows from the kind in front of the encoded colon "%3A" in the resource id. A
  // folder has no extension, so null is expected.
  const struct {
    const char *id, *ext;
  } kinds[] = {{"document%3Ad1", ".doc"}, {"spreadsheet%3As", ".xls"}, {"presentation%3Ap", ".ppt"},
               {"pdf%3Ax", ".pdf"},      {"drawing%3Ag", ".png"},     {"folder%3Ab", nullptr}};
  for (const auto &k : kinds) {
    VisualExplorerEntryInfo e = {};
    e.extra = (char *)k.id;
    const char *got = VisualExplorer_GoogleDocs_getExt(nullptr, &e);
    EXPECT_STREQ(got, k.ext) << k.id;
  }
  // Saving in place and saving under a name are separate rights: a .ppt may only be saved as, a
  // .doc may be saved in place, and a .docx is refused as a target for saving as.
  EXPECT_EQ(VisualExplorer_GoogleDocs_canSaveAs(nullptr, "a.docx"), 0);
  EXPECT_EQ(VisualExplorer_GoogleDocs_canSaveAs(nullptr, "a.ppt"), 1);
  EXPECT_EQ(VisualExplorer_GoogleDocs_canSave(nullptr, "a.ppt"), 0);
  EXPECT_EQ(VisualExplorer_GoogleDocs_canSave(nullptr, "a.doc"), 1);

  char *docs = FilePath_serviceHost(nullptr, FilePath_Host_Documents);
  char *docsRoot = VisualExplorer_googleDocsRoot(nullptr);
  // The part from "&resourceId=" to the end is carried over behind "dummy?x=x" under the documents
  // root, so "&x=2" survives and "id=1" is dropped. For another host the result stays null, even
  // though the URL has a resourceId.
  std::string download = std::string("https://") + docs + "/feeds/download/Export?id=1&resourceId=document:1&x=2";
  char *out = nullptr;
  EXPECT_EQ(VisualExplorer_GoogleDocs_substituteSaveFile(nullptr, download.c_str(), &out), nullptr);
  EXPECT_EQ(take(out), std::string(docsRoot) + "dummy?x=x&resourceId=document:1&x=2");
  out = nullptr;
  EXPECT_EQ(VisualExplorer_GoogleDocs_substituteSaveFile(nullptr, "https://elsewhere.test/a&resourceId=1", &out),
            nullptr);
  EXPECT_EQ(out, nullptr);
  Pal_Mem_free(docs);
  Pal_Mem_free(docsRoot);
  // The name is on the heap because the call receives the address of the pointer and take later
  // frees what it finds there. Four bytes hold "old" and its terminator. The new name is the last
  // path segment, decoded.
  char *name = (char *)Pal_Mem_malloc(4);
  strcpy(name, "old");
  EXPECT_EQ(VisualExplorer_GoogleDocs_updateDisplayName(nullptr, "https://h/f/Bob%27s%20notes", &name), nullptr);
  EXPECT_EQ(take(name), "Bob's notes");
}

/* ---- the login state machine and the settings database ---- */

struct Heard {
  std::vector<int> messages;
  // What onMessage returns to the explorer as its answer to a message.
  int shown = 1;
};

// The context is the Heard that the test registered with the handler. Messages are kept in order
// of arrival, and each must come with a function to dismiss it.
int onMessage(VisualExplorer *, int message, VisualExplorer_DismissFn dismiss, void *, void *context) {
  Heard *h = (Heard *)context;
  h->messages.push_back(message);
  EXPECT_NE(dismiss, nullptr);
  return h->shown;
}

// Works on the settings database from two sides: SQL run by a Python script prepares and inspects
// the file, while the explorer's own calls run inside run() on the same file.
class ExplorerCloudTest : public ExplorerIndexFixture {
protected:
  // Rows of SQL on the settings database.
  std::vector<std::string> settings(const std::string &sql) {
    // The number of semicolons picks the path. More than one runs the text as a script, which
    // returns no rows. Otherwise the single statement runs and each row prints as one line,
    // columns joined by "|" and NULL as nothing, so ('tok', 'sec') reads back as "tok|sec".
    std::string script = dir + "/settings.py";
    std::ofstream(script) << "import sqlite3, sys\n"
                          << "c = sqlite3.connect(sys.argv[1])\n"
                          << "sql = open(sys.argv[2]).read()\n"
                          << "if sql.strip().count(';') > 1:\n"
                          << "    c.executescript(sql)\n"
                          << "else:\n"
                          << "    for r in c.execute(sql):\n"
                          << "        print('|'.join('' if v is None else str(v) for v in r))\n"
                          << "c.commit()\n";
    // The stream is a temporary, closed at the end of the statement, so the file is complete on
    // disk before Python opens it. The same holds for the script above.
    std::ofstream(dir + "/settings.sql") << sql;
    std::vector<std::string> rows;
    std::istringstream out(
        KeldaTest_runTool("/usr/bin/python3 " + script + " " + dir + "/settings/settings.db " + dir + "/settings.sql"));
    for (std::string line; std::getline(out, line);) rows.push_back(line);
    return rows;
  }
  void cloudTable() {
    // Two statements, so they run as a script. The row gives a stored token and secret to the
    // storage service only, and the columns it doesn't name stay NULL.
    settings("CREATE TABLE Cloud ( id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, authority TEXT NOT "
             "NULL, email TEXT NOT NULL, userId TEXT, userName TEXT, fullUserName TEXT, clientId TEXT, token TEXT, "
             "secret TEXT ); INSERT INTO Cloud (name, authority, email, token, secret) VALUES ('DropBox', 'h', "
             "'ann@x.test', 'tok', 'sec');");
  }
};

TEST_F(ExplorerCloudTest, LoginStateTable) {
  // The reason alone decides the state, and a nonzero argument only changes the message. Reason 8
  // leads to state 3 both times, with message 195 for argument 0 and 199 for argument 3.
  const struct {
    int reason, argument, state, message;
  } cases[] = {{6, 0, 2, 0},   {8, 0, 3, 195}, {7, 0, 0, 196}, {1, 0, 0, 196},
               {7, 1, 0, 197}, {7, 2, 0, 198}, {8, 3, 3, 199}, {6, 4, 2, 200}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.reason) + "/" + std::to_string(c.argument));
    Heard heard;
    run([&] {
      // Registered again for each case, because the Heard of the previous case has gone out of
      // scope.
      ASSERT_EQ(VisualExplorer_setMessageHandler(x, onMessage, &heard), nullptr);
      for (int service = 0; service < 2; service++) {
        VisualExplorerCloud *cloud = service == 0 ? &x->dropbox : &x->googleDocs;
        int32_t *mirror = service == 0 ? &x->dropboxLoggedIn : &x->googleDocsLoggedIn;
        // State and mirror both start as logged in, so a case that ends in state 0 has to clear
        // them itself.
        cloud->state = 1;
        *mirror = 1;
        if (service == 0) VisualExplorer_Dropbox_ConnectionHandler(app, nullptr, c.reason, c.argument, 0, 0, x);
        else VisualExplorer_Google_ConnectionHandler(app, nullptr, c.reason, c.argument, 0, 0, x);
        EXPECT_EQ(cloud->state, c.state);
        // The mirror flag drops only in state 0. States 2 and 3 leave it set.
        EXPECT_EQ(*mirror, c.state == 0 ? 0 : 1);
      }
    });
    // Both services run through the same case, so a message is heard twice, or not at all where
    // the table has 0.
    EXPECT_EQ(heard.messages, (c.message == 0 ? std::vector<int>{} : std::vector<int>{c.message, c.message}));
  }
  // An event of a connection a navigation tore down changes nothing.
  Heard heard;
  run([&] {
    ASSERT_EQ(VisualExplorer_setMessageHandler(x, onMessage, &heard), nullptr);
    x->dropbox.state = 1;
    // The flag swallows one event and is cleared by it. Without it, reason 8 would move the state
    // to 3 and send message 195, as in the table above.
    x->dropbox.suppress = 1;
    VisualExplorer_Dropbox_ConnectionHandler(app, nullptr, 8, 0, 0, 0, x);
    EXPECT_EQ(x->dropbox.state, 1);
    EXPECT_EQ(x->dropbox.suppress, 0);
  });
  EXPECT_TRUE(heard.messages.empty());
}

TEST_F(ExplorerCloudTest, UnlinkForgetsTheTokenButAReadOnlyDatabaseChangesNothing) {
  cloudTable();
  run([&] {
    x->dropbox.state = 1;
    x->dropboxLoggedIn = 1;
  });
  // A write version above 2 in the header makes the file read-only to
  // SQLite, whoever runs the test.
  std::string db = dir + "/settings/settings.db";
  auto setWriteVersion = [&](char version) {
    // Opening for both reading and writing keeps the rest of the file. Opening for output alone
    // would truncate it. Byte 18 of an SQLite header is the write version, and a single byte is
    // replaced.
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(18);
    f.put(version);
  };
  setWriteVersion(3);
  run([&] {
    // A failed write must leave the login state alone, or the explorer would show an unlinked
    // account whose token is still stored.
    EXPECT_NE(number(VisualExplorer_Cloud_unlink(x, VisualExplorer_Cloud_Storage)), 0);
    EXPECT_EQ(x->dropbox.state, 1);
    EXPECT_EQ(x->dropboxLoggedIn, 1);
  });
  // The file is made writable again before the second unlink, which has to succeed.
  setWriteVersion(1);
  EXPECT_EQ(settings("SELECT token, secret FROM Cloud"), std::vector<std::string>{"tok|sec"});
  run([&] {
    EXPECT_EQ(number(VisualExplorer_Cloud_unlink(x, VisualExplorer_Cloud_Storage)), 0);
    EXPECT_EQ(x->dropbox.state, 0);
    EXPECT_EQ(x->dropboxLoggedIn, 0);
  });
  // Two empty columns joined by "|". The script prints NULL and an empty string alike, so either
  // one counts as forgotten.
  EXPECT_EQ(settings("SELECT token, secret FROM Cloud"), std::vector<std::string>{"|"});
}

TEST_F(ExplorerCloudTest, AnUnreadableSettingsDatabaseListsNothingAndKeepsTheState) {
  std::filesystem::create_directories(dir + "/settings/settings.db"); // a folder where the file should be
  run([&] {
    x->mode = VisualExplorer_Mode_Dropbox;
    x->dropbox.state = 3;
    // The one entry left is the status line at index 0. The failed read is not reported as a
    // logout: state 3 stays and no dialog opens.
    EXPECT_EQ(VisualExplorer_Dropbox_count(x, 0xffff), 1);
    EXPECT_EQ(x->dropbox.state, 3);
    EXPECT_EQ(x->dialog, nullptr);
    x->googleDocs.state = 2;
    EXPECT_EQ(VisualExplorer_GoogleDocs_count(x, 0xffff), 1);
    EXPECT_EQ(x->googleDocs.state, 2);
  });
}

TEST_F(ExplorerCloudTest, StatusEntryFollowsTheState) {
  // Each state has a text of its own, but only state 1 gets the logged-in style.
  const struct {
    int state, text;
    const char *style;
  } cases[] = {{0, 190, "textfield.explorer.entry"},
               {1, 189, "textfield.explorer.entry.loggedin"},
               {2, 191, "textfield.explorer.entry"},
               {3, 192, "textfield.explorer.entry"}};
  run([&] {
    x->mode = VisualExplorer_Mode_Dropbox;
    for (const auto &c : cases) {
      x->dropbox.state = c.state;
      VisualExplorerEntryInfo e = {};
      ASSERT_TRUE(ok(VisualExplorer_Dropbox_details(x, 0xffff, 0, x->pathBuffer, 512, &e)));
      EXPECT_EQ(e.type, (uint32_t)VisualExplorer_Entry_Header);
      EXPECT_EQ(e.displayStringId, c.text);
      EXPECT_STREQ(e.style, c.style);
      // Reading the status entry must not change the state, unlike reading the entry below it.
      EXPECT_EQ(x->dropbox.state, c.state);
    }
    // The entry below it marks the account usable.
    x->dropbox.state = 2;
    VisualExplorerEntryInfo e = {};
    ASSERT_TRUE(ok(VisualExplorer_Dropbox_details(x, 0xffff, 1, x->pathBuffer, 512, &e)));
    EXPECT_EQ(x->dropbox.state, 1);
    EXPECT_EQ(x->dropboxLoggedIn, 1);
  });
}

// Rows of both services read into entries: the joined storage path only
// when it fits the buffer, the documents' path bounded the same way, and
// the resource id escaped into a string of its own.
TEST_F(ExplorerCloudTest, RowsBecomeEntriesWithinTheBuffer) {
  std::string longPath = "dropbox://h/" + std::string(480, 'p');
  // The table has the columns that both services' details calls read, so one result set serves
  // both. Attribute 4 marks a folder, and the doubled quote stores the name as "Bob's".
  settings("CREATE TABLE rows (attrib INTEGER, path TEXT, name TEXT, resourceId TEXT, modifiedTime INTEGER, size "
           "INTEGER); INSERT INTO rows VALUES (4, 'dropbox://h/a', 'Bob''s', 'folder:x:y', 1797328800, 0); "
           "INSERT INTO rows VALUES (0, '" + longPath + "', 'n.doc', 'document:d1', 5, 42);");
  UE2DataSource *ds = nullptr;
  UE2Connection *c = nullptr;
  run([&] {
    ASSERT_TRUE(ok(UE2DataSource_createSqlite(app, "SQLite:settings.db", &ds)));
    ASSERT_TRUE(ok(UE2DataSource_getConnection(ds, "", &c)));
    // The fixed order ties rows to entry indexes: index 0 is the status entry, 1 the folder row
    // and 2 the document row. The statement and result set are put into x because the details
    // calls take only x and an index.
    ASSERT_TRUE(ok(UE2Connection_prepareStatement(c, "SELECT * FROM rows ORDER BY rowid", &x->statement)));
    ASSERT_TRUE(ok(UE2Statement_executeQuery(x->statement, &x->resultSet)));
    x->mode = VisualExplorer_Mode_Dropbox;
    VisualExplorerEntryInfo e = {};
    ASSERT_TRUE(ok(VisualExplorer_Dropbox_details(x, 0xffff, 1, x->pathBuffer, 512, &e)));
    EXPECT_STREQ(e.path, "dropbox://h/a/Bob's");
    EXPECT_EQ(e.type, (uint32_t)VisualExplorer_Entry_Folder);
    EXPECT_EQ(e.nameOffset, 14);
    EXPECT_EQ(e.modifiedTime, 1797328800u);
    // Cleared between reads, so a value left from the previous row can't satisfy the next check.
    e = {};
    ASSERT_TRUE(ok(VisualExplorer_Dropbox_details(x, 0xffff, 2, x->pathBuffer, 512, &e)));
    EXPECT_STREQ(e.path, "");
    EXPECT_EQ(e.fileSize, 42);
    x->mode = VisualExplorer_Mode_GoogleDocs;
    e = {};
    // Index 1 is asked for again after index 2, so the row must be found by its index and not by
    // stepping forward.
    ASSERT_TRUE(ok(VisualExplorer_GoogleDocs_details(x, 0xffff, 1, x->pathBuffer, 512, &e)));
    // For documents the path column stands alone. The name goes into displayName instead of being
    // joined to the path.
    EXPECT_STREQ(e.path, "dropbox://h/a");
    EXPECT_STREQ(e.displayName, "Bob's");
    EXPECT_STREQ(e.extra, "folder%3Ax%3Ay");
    // The display name and the resource id are separate heap strings that the caller frees, while
    // the path is written into the buffer passed in.
    Pal_Mem_free(e.displayName);
    Pal_Mem_free(e.extra);
    e = {};
    // A small buffer: the path is left out rather than cut or overrun.
    char small[64];
    // The stored path has 492 characters against a buffer of 64. Name and resource id don't depend
    // on that buffer, so they still arrive and the extension can be worked out.
    ASSERT_TRUE(ok(VisualExplorer_GoogleDocs_details(x, 0xffff, 2, small, sizeof small, &e)));
    EXPECT_STREQ(e.path, "");
    EXPECT_STREQ(e.displayName, "n.doc");
    EXPECT_STREQ(VisualExplorer_GoogleDocs_getExt(x, &e), ".doc");
    Pal_Mem_free(e.displayName);
    Pal_Mem_free(e.extra);
    UE2ResultSet_destroy(x->resultSet);
    UE2Statement_destroy(x->statement);
    // Cleared so that x does not keep pointers to destroyed objects. The result set goes before
    // its statement, and the connection and data source go last.
    x->resultSet = nullptr;
    x->statement = nullptr;
    UE2Connection_destroy(c);
    UE2DataSource_destroy(ds);
  });
}

} // namespace

/* ---- the dialogs ---- */

namespace {

using namespace explorertest;

struct Commands {
  std::vector<std::string> heard;
  // Makes heardCommand dismiss the dialog from inside the command.
  bool dismiss = false;
};
// Commands are plain functions and receive only the explorer and the record, so the running test
// is reached through this global. SetUp points it at the fixture's member and TearDown clears it.
Commands *commands = nullptr;

void heardCommand(VisualExplorer *x, void *argument) {
  // Written down as "action user password", with "-" for a missing text and "none" for no record
  // at all. The texts are copied before any dismissal, so nothing of the record is read after it.
  VisualExplorerLinkRecord *r = (VisualExplorerLinkRecord *)argument;
  commands->heard.push_back(r == nullptr ? "none"
                                         : std::to_string(r->action) + " " + (r->user ? r->user : "-") + " " +
                                               (r->password ? r->password : "-"));
  // The command may take the dialog down: its button must not touch it after.
  if (commands->dismiss) UE2Error_destroy(VisualExplorer_Dialogs_dismissDialog(x));
}

// Builds the dialogs from the explorer's real resource file, so the child ids used in the tests
// are those of that file: in the login dialog 2 is the user and 3 the password.
class ExplorerDialogTest : public ExplorerTest {
protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    commands = &seen;
    std::string text =
        KeldaTest_readFile(std::string(KELDA_RESOURCE_SOURCE) + "/../../explorer/resources/model/explorer-standard.rsc");
    ASSERT_FALSE(text.empty());
    // Written to where the file URL set below points, and before any dialog is created from it.
    write("app/explorer.rsc", text);
    record();
    run([&] {
      // Text fields lay their text out with the DejaVu fonts.
      ASSERT_TRUE(fonts.start(ctx)) << "the DejaVu fonts are missing";
      ASSERT_EQ(number(UE2Panel_create(app, nullptr, 1000, 0, 0, &x->ui.root)), 0);
      // On the heap because TearDown releases it with Pal_Mem_free. The URL has 24 characters, so
      // 32 bytes are enough.
      x->ui.resourceFile = (char *)Pal_Mem_malloc(32);
      strcpy(x->ui.resourceFile, "file:///app/explorer.rsc");
    });
  }
  void TearDown() override {
    run([&] {
      // The dialog goes first, with any record still queued. The event queue is emptied before the
      // fonts stop, so no queued event runs without them, and the base comes last because x is
      // still used here.
      VisualExplorer_Dialogs_dialogDestroy(x);
      Pal_Mem_free(x->ui.resourceFile);
      x->ui.resourceFile = nullptr;
      UE2Event_queueWaitEmpty(ctx);
      fonts.stop();
    });
    commands = nullptr;
    ExplorerTest::TearDown();
  }
  // The text of the dialog's child id (a text field or a label).
  std::string textOf(int32_t id) {
    // Tells a child that was not found from one whose text is empty.
    std::string out = "<none>";
    run([&] {
      UE2Panel *panel = UE2Panel_fromControl(x->dialog->root, 0);
      UE2Control *c = nullptr;
      UE2Error_destroy(UE2Panel_getControl(panel, id, &c));
      if (c == nullptr) return;
      char *t = nullptr;
      // The same id may be a text field in one dialog and a label in another, so both are tried.
      // The text and the control are handed out to the caller, who releases them below.
      if (UE2TextField *f = UE2TextField_fromControl(c, 0)) UE2Error_destroy(UE2TextField_getText(f, &t));
      else if (UE2Label *l = UE2Label_fromControl(c, 0)) UE2Error_destroy(UE2Label_getText(l, &t));
      out = t != nullptr ? t : "";
      UE2Mem_free(t);
      UE2Control_destroy(c);
    });
    return out;
  }
  void type(int32_t id, const char *text) {
    // Sets the text directly instead of sending key events. The focus handler is called by hand in
    // the test that needs it.
    run([&] {
      UE2Control *c = nullptr;
      UE2Error_destroy(UE2Panel_getControl(UE2Panel_fromControl(x->dialog->root, 0), id, &c));
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(number(UE2TextField_setText(UE2TextField_fromControl(c, 0), text)), 0);
      UE2Control_destroy(c);
    });
  }
  int visible() {
    int32_t v = -1;
    run([&] { UE2Error_destroy(UE2Control_getVisible(x->dialog->root, &v)); });
    return v;
  }
  void login(const char *user, const char *password) {
    run([&] {
      // The record is handed to the dialog and not freed here. Calling login again while a dialog
      // is open replaces that dialog.
      VisualExplorerLinkRecord *r = VisualExplorer_LinkRecord_create(1, user, password);
      ASSERT_EQ(number(VisualExplorer_Dialogs_dialogCreate(x, nullptr, VisualExplorer_Dialog_Login, heardCommand, r)), 0);
    });
    ASSERT_NE(x->dialog, nullptr);
  }
  Commands seen;
  WidgetFonts fonts;
};

TEST_F(ExplorerDialogTest, LoginForAKnownUserAsksOnlyThePassword) {
  login("ann@x.test", "secret");
  // Creating a dialog leaves it hidden until showDialog is called.
  EXPECT_EQ(visible(), 0);
  // The user is already known and only displayed, so the single field is the password, which the
  // next check finds in password mode.
  EXPECT_EQ(x->dialog->fieldCount, 1);
  EXPECT_EQ(textOf(2), "ann@x.test");
  int32_t hidden = 0;
  run([&] {
    UE2Error_destroy(UE2TextField_getPasswordMode(x->dialog->fields[0], &hidden));
  });
  EXPECT_EQ(hidden, 1);
  // The first focus on the field empties it (the resource's hint goes).
  type(3, "hint");
  run([&] { blankLoginText((uintptr_t)app, (uintptr_t)x->dialog->fields[0], 1, x); });
  EXPECT_EQ(textOf(3), "");
  run([&] { EXPECT_EQ(number(VisualExplorer_Dialogs_showDialog(x)), 0); });
  EXPECT_EQ(visible(), 1);
  // Without a known user both fields are asked for.
  login(nullptr, nullptr);
  EXPECT_EQ(x->dialog->fieldCount, 2);
}

TEST_F(ExplorerDialogTest, ButtonsHandTheTextsOverAndTouchNothingAfterTheirCommand) {
  login(nullptr, nullptr);
  // The command must receive the texts exactly as typed. Encoding them is left to the code that
  // builds the connection string.
  type(2, "o'ne+il&x%y=z");
  type(3, "p&ss=w%rd");
  seen.dismiss = true;
  run([&] { linkSelected(app, nullptr, x); });
  EXPECT_EQ(seen.heard, std::vector<std::string>{"1 o'ne+il&x%y=z p&ss=w%rd"});
  EXPECT_EQ(x->dialog, nullptr);
  // The account dialog: cancel only closes; unlink calls its command with
  // no argument, also when the command takes the dialog down.
  seen.heard.clear();
  // The dismiss flag is still set, but cancel calls no command, as the empty list shows, so the
  // dialog is closed by cancel itself.
  run([&] {
    ASSERT_EQ(number(VisualExplorer_Dialogs_dialogCreate(x, nullptr, VisualExplorer_Dialog_Account, heardCommand, nullptr)),
              0);
    cancelSelected(app, nullptr, x);
  });
  EXPECT_EQ(x->dialog, nullptr);
  EXPECT_TRUE(seen.heard.empty());
  // Each kind is paired with the handler of its own button. The command dismisses the dialog each
  // time, so a handler that used the dialog afterwards would be touching freed memory.
  for (int kind : {VisualExplorer_Dialog_Account, VisualExplorer_Dialog_LaunchLogin, VisualExplorer_Dialog_LoginDone}) {
    run([&] {
      ASSERT_EQ(number(VisualExplorer_Dialogs_dialogCreate(x, nullptr, kind, heardCommand, nullptr)), 0);
      if (kind == VisualExplorer_Dialog_Account) unlinkSelected(app, nullptr, x);
      else if (kind == VisualExplorer_Dialog_LaunchLogin) extLoginLaunchSelected(app, nullptr, x);
      else extLoginDoneSelected(app, nullptr, x);
    });
    EXPECT_EQ(x->dialog, nullptr);
  }
  EXPECT_EQ(seen.heard, (std::vector<std::string>{"none", "none", "none"}));
}

TEST_F(ExplorerDialogTest, AQueuedLoginOpensOnDismissalAndReplacedRecordsAreFreed) {
  run([&] {
    ASSERT_EQ(number(VisualExplorer_Dialogs_dialogCreate(x, nullptr, VisualExplorer_Dialog_LaunchLogin, heardCommand,
                                                         nullptr)),
              0);
    EXPECT_EQ(VisualExplorer_Dialogs_queue(x, VisualExplorer_Dialog_Login, heardCommand,
                                           VisualExplorer_LinkRecord_create(1, "first", "p1")),
              1);
    // There is room for one queued dialog only. This call replaces the first record, and both
    // calls return 1.
    EXPECT_EQ(VisualExplorer_Dialogs_queue(x, VisualExplorer_Dialog_Login, heardCommand,
                                           VisualExplorer_LinkRecord_create(1, "second", "p2")),
              1);
    EXPECT_EQ(number(VisualExplorer_Dialogs_dismissDialog(x)), 0);
  });
  ASSERT_NE(x->dialog, nullptr);
  EXPECT_EQ(x->dialog->kind, VisualExplorer_Dialog_Login);
  // A queued dialog is shown as soon as it opens, unlike one made with dialogCreate alone.
  EXPECT_EQ(visible(), 1);
  EXPECT_EQ(textOf(2), "second");
  // A queued record left when the explorer goes is freed with the dialog.
  run([&] {
    // Queued while the second login is open and never opened. The dialogDestroy call in TearDown
    // has to release it.
    EXPECT_EQ(VisualExplorer_Dialogs_queue(x, VisualExplorer_Dialog_Login, heardCommand,
                                           VisualExplorer_LinkRecord_create(1, "third", "p3")),
              1);
  });
}

TEST_F(ExplorerDialogTest, TheAccountOfALocalVolumeComesFromTheExplorer) {
  run([&] {
    // The list is given the destroy function for its elements, so it owns the volume and its
    // strings. That is why they are allocated one by one on the heap, and calloc leaves the fields
    // not set here at zero.
    ASSERT_EQ(ArrayListPtr_create(2, 2, VisualExplorer_destroyVolumeInfo, &x->volumes), 0);
    VisualExplorerVolumeInfo *v = (VisualExplorerVolumeInfo *)Pal_Mem_calloc(1, sizeof *v);
    v->name = (char *)Pal_Mem_malloc(16);
    strcpy(v->name, "/card");
    v->accountName = (char *)Pal_Mem_malloc(16);
    strcpy(v->accountName, "Card owner");
    v->totalSize = 1000;
    v->freeSize = 250;
    v->requiresLogin = 1;
    ASSERT_EQ(ArrayListPtr_add(x->volumes, v), 0);
    x->cwd = (char *)Pal_Mem_malloc(32);
    // The folder lies under "/card", which is how the dialog finds the volume and its account
    // name.
    strcpy(x->cwd, "file://localhost/card/a");
    ASSERT_EQ(number(VisualExplorer_Dialogs_dialogCreate(x, nullptr, VisualExplorer_Dialog_Account, heardCommand, nullptr)),
              0);
  });
  EXPECT_EQ(textOf(3), "Card owner");
  // The used size is total minus free: 1000 - 250 = 750, which is 75% of 1000.
  EXPECT_EQ(textOf(7), "750 B / 1000 B (75%)");
}

} // namespace
