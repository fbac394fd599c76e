// The secret store keeps what it writes to its owner: a new file, 0600, in a
// folder set to 0700, that replaces the account's file whole; a file or
// folder that is a link or another user's is refused and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "libraries/dataproviders/drivers/secret_store.h"
#include "libraries/dataproviders/tests/sqlite_fixture.h"

namespace fs = std::filesystem;

namespace {

const uid_t Nobody = 65534;

class SecretStore : public SqliteEngine {
protected:
  int write(const char *account, const char *token, const char *secret) {
    int err = -1;
    run([&] { err = SecretStore_write(ctx, account, token, secret); });
    return err;
  }
  std::string read(const char *account, int *err) {
    std::string out;
    run([&] {
      char *token = nullptr, *secret = nullptr;
      *err = SecretStore_read(ctx, account, &token, &secret);
      out = std::string(token != nullptr ? token : "-") + "|" + (secret != nullptr ? secret : "-");
      Pal_Mem_free(token);
      Pal_Mem_free(secret);
    });
    return out;
  }
  static std::string slurp(const fs::path &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static unsigned modeOf(const fs::path &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 0777) : 01000;
  }
  fs::path folder() { return fs::path(dir) / "secrets"; }
};

TEST_F(SecretStore, AFileFoundOpenToOthersIsReplacedByAPrivateOne) {
  fs::create_directories(folder());
  chmod(folder().c_str(), 0777);
  std::ofstream(folder() / "DropBox") << "oldtok\noldsec\n";
  chmod((folder() / "DropBox").c_str(), 0644);
  struct stat before;
  ASSERT_EQ(stat((folder() / "DropBox").c_str(), &before), 0);
  // A part left by a write that did not finish is not written into.
  fs::create_symlink(fs::path(dir) / "elsewhere", folder() / "DropBox.new");

  ASSERT_EQ(write("DropBox", "tok", "sec"), 0);
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(folder() / "DropBox"), 0600u);
  EXPECT_EQ(slurp(folder() / "DropBox"), "tok\nsec\n");
  struct stat after;
  ASSERT_EQ(stat((folder() / "DropBox").c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "DropBox.new")));
  EXPECT_FALSE(fs::exists(fs::path(dir) / "elsewhere"));
  int err = -1;
  EXPECT_EQ(read("DropBox", &err), "tok|sec");
  EXPECT_EQ(err, 0);
  // A new store: folder 0700, file 0600.
  ASSERT_EQ(write("GoogleDocs", "t2", nullptr), 0);
  EXPECT_EQ(modeOf(folder() / "GoogleDocs"), 0600u);
  EXPECT_EQ(slurp(folder() / "GoogleDocs"), "t2\n\n");
}

TEST_F(SecretStore, ALinkOrAnotherUsersFileOrFolderIsRefused) {
  const fs::path target = fs::path(dir) / "target";
  struct Case {
    const char *what;
    bool needsRoot;     // chown to another user
    bool folderRefused; // the folder itself is the link or another user's
    std::function<void()> make;
    fs::path untouched; // a file whose text must stay "kept\n"
  } cases[] = {
      {"the account's file a link", false, false,
       [&] {
         fs::create_directories(folder());
         fs::create_symlink(target, folder() / "DropBox");
       },
       target},
      {"the account's file another user's", true, false,
       [&] {
         fs::create_directories(folder());
         std::ofstream(folder() / "DropBox") << "kept\n";
         ASSERT_EQ(chown((folder() / "DropBox").c_str(), Nobody, Nobody), 0);
       },
       folder() / "DropBox"},
      {"the folder a link", false, true,
       [&] {
         fs::create_directories(fs::path(dir) / "other");
         std::ofstream(fs::path(dir) / "other" / "DropBox") << "kept\n";
         fs::create_symlink(fs::path(dir) / "other", folder());
       },
       fs::path(dir) / "other" / "DropBox"},
      {"the folder another user's", true, true,
       [&] {
         fs::create_directories(folder());
         std::ofstream(folder() / "DropBox") << "kept\n";
         ASSERT_EQ(chown(folder().c_str(), Nobody, Nobody), 0);
       },
       folder() / "DropBox"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    fs::remove_all(folder());
    fs::remove_all(fs::path(dir) / "other");
    std::ofstream(target) << "kept\n";
    if (k.needsRoot && geteuid() != 0) {
      fprintf(stderr, "[ SKIPPED  ] %s: not root, so no file of another user can be made\n", k.what);
      continue;
    }
    k.make();
    struct stat before;
    ASSERT_EQ(lstat(folder().c_str(), &before), 0);
    EXPECT_NE(write("DropBox", "tok", "sec"), 0);
    EXPECT_EQ(slurp(k.untouched), "kept\n");
    EXPECT_EQ(slurp(target), "kept\n");
    struct stat after;
    ASSERT_EQ(lstat(folder().c_str(), &after), 0);
    if (k.folderRefused) EXPECT_EQ(after.st_mode, before.st_mode) << "the folder's mode changed";
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "DropBox.new")));
    int err = 0;
    read("DropBox", &err);
    EXPECT_NE(err, 0) << "read from a refused file";
  }
}

// Values of any length up to the store's bound are kept whole, however
// many of the file service's loans they take; one byte more is refused.
TEST_F(SecretStore, ValuesUpToTheBoundAreKeptWhole) {
  for (size_t n : {4095u, 4096u, 4097u, 10000u, 65536u}) {
    SCOPED_TRACE(n);
    std::string token(n, 't'), secret(n / 2 + 1, 's');
    for (size_t i = 0; i < n; i += 61) token[i] = (char)('a' + i % 26);
    ASSERT_EQ(write("DropBox", token.c_str(), secret.c_str()), 0);
    EXPECT_TRUE(slurp(folder() / "DropBox") == token + "\n" + secret + "\n");
    int err = -1;
    EXPECT_TRUE(read("DropBox", &err) == token + "|" + secret);
    EXPECT_EQ(err, 0);
  }
  EXPECT_NE(write("DropBox", std::string(65537, 't').c_str(), "s"), 0);
}

// A folder planted where the new text is written first is moved aside,
// with what it holds, and the write goes on.
TEST_F(SecretStore, AFolderInThePlaceOfTheNewFileIsSetAside) {
  fs::create_directories(folder() / "DropBox.new" / "inner");
  std::ofstream(folder() / "DropBox.new" / "inner" / "kept") << "planted";
  ASSERT_EQ(write("DropBox", "tok", "sec"), 0);
  EXPECT_EQ(slurp(folder() / "DropBox"), "tok\nsec\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder() / "DropBox.new")));
  EXPECT_EQ(slurp(folder() / "DropBox.new.aside" / "inner" / "kept"), "planted");
  int err = -1;
  EXPECT_EQ(read("DropBox", &err), "tok|sec");
  EXPECT_EQ(err, 0);
}

} // namespace
