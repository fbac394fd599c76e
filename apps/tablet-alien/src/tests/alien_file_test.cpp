/*
 * Runs the host's file calls on real files in a temporary directory and checks both what they
 * return and what is then on disk, using the system's own calls for the second. One fixture
 * supplies the directory and small helpers; a second builds on it, sets KELDA_DIRECTORY to a
 * folder full of links and runs each test with and without openat2. The environment, the umask and
 * the openat2 switch belong to the whole process, so whatever changes them puts them back. The
 * volume test at the end needs no directory and uses the host context alone.
 */
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "apps/tablet-alien/src/alien_context.h"
#include "apps/tablet-alien/src/alien_file_host.h"
#include "libraries/core/tests/support/test_support.h"
#include "libraries/platform/alien_file.h"

namespace {

// Makes a new directory for each test and removes it with all its content afterwards. The host
// context is borrowed from KeldaTest_host and is not released here.
class AlienFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/alien-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    ac = KeldaTest_host();
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string path(const char *name) const { return dir + "/" + name; }
  // Writes through the calls under test, so a break in open, write or close shows up in nearly
  // every test. A failed ASSERT leaves only this helper, and the test that called it goes on.
  void put(const char *name, const std::string &content) {
    // Truncating as well as creating means that putting a name a second time replaces its content
    // entirely.
    int fd = AlienFile_open(ac, path(name).c_str(), AlienFile_Create | AlienFile_Truncate |
                                                        AlienFile_WriteOnly);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(AlienFile_write(ac, fd, content.data(), (int)content.size()), (int)content.size());
    ASSERT_EQ(AlienFile_close(ac, fd), 0);
  }
  std::string get(const std::string &p) {
    int fd = AlienFile_open(ac, p.c_str(), AlienFile_ReadOnly);
    // The marker tells a file that could not be opened from an empty one, which gives "". The link
    // tests rely on it for a path that must not resolve.
    if (fd < 0) return "<missing>";
    std::string out;
    // Smaller than the largest test file on purpose of the loop below: 10000 bytes take ten full
    // reads and an eleventh that returns 0.
    char buf[1000];
    int n;
    while ((n = AlienFile_read(ac, fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
    AlienFile_close(ac, fd);
    return out;
  }
  // Gives the names as the system lists them, in no set order and with "." and ".." among them, so
  // expected counts are two higher than the number of files made.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    return names;
  }

  std::string dir;
  Alien_Context *ac = nullptr;
};

TEST_F(AlienFileTest, OpenModes) {
  // Without the create flag a missing file does not open.
  EXPECT_EQ(AlienFile_open(ac, path("a").c_str(), AlienFile_ReadOnly), -1);
  put("a", "hello");

  // Read-only wins over write-only: writing fails, reading works.
  int fd = AlienFile_open(ac, path("a").c_str(), AlienFile_ReadOnly | AlienFile_WriteOnly | 16);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(AlienFile_write(ac, fd, "x", 1), -1);
  char buf[8];
  // Eight bytes are asked for and the five of "hello" come back. The read after it returns 0,
  // which means the end of the file and not an error.
  EXPECT_EQ(AlienFile_read(ac, fd, buf, sizeof buf), 5);
  EXPECT_EQ(AlienFile_read(ac, fd, buf, sizeof buf), 0);
  AlienFile_close(ac, fd);

  // Write-only cannot read.
  fd = AlienFile_open(ac, path("a").c_str(), AlienFile_WriteOnly);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(AlienFile_read(ac, fd, buf, sizeof buf), -1);
  // The file was opened without truncating, so the byte replaces the first one and the rest stays:
  // "hello" becomes "Jello". The refused read before it has not moved the position.
  EXPECT_EQ(AlienFile_write(ac, fd, "J", 1), 1);
  AlienFile_close(ac, fd);
  EXPECT_EQ(get(path("a")), "Jello");

  // Neither flag: read and write; truncate empties.
  fd = AlienFile_open(ac, path("a").c_str(), AlienFile_Truncate);
  ASSERT_GE(fd, 0);
  // A result of 0, not -1, shows two things at once: the descriptor may read, and the file has
  // been emptied.
  EXPECT_EQ(AlienFile_read(ac, fd, buf, sizeof buf), 0);
  EXPECT_EQ(AlienFile_write(ac, fd, "xy", 2), 2);
  AlienFile_close(ac, fd);
  EXPECT_EQ(get(path("a")), "xy");

  // New files are the owner's only; two leading slashes name the same file.
  struct stat st;
  ASSERT_EQ(stat(path("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The path begins with a slash already, so one more in front gives "//tmp/...".
  EXPECT_EQ(get("/" + path("a")), "xy");
  EXPECT_EQ(AlienFile_exists(ac, ("/" + path("a")).c_str()), 1);
  EXPECT_EQ(AlienFile_exists(ac, path("nothing").c_str()), 0);
}

TEST_F(AlienFileTest, DirectoriesAndSpecialFilesDoNotOpen) {
  // A refusal is reported on standard output, which is captured here so that the message can be
  // checked.
  testing::internal::CaptureStdout();
  EXPECT_EQ(AlienFile_open(ac, dir.c_str(), AlienFile_ReadOnly), -1);
  // A FIFO with no writer neither opens nor blocks.
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits until a writer comes. If that protection were lost,
  // this line would hang instead of failing.
  EXPECT_EQ(AlienFile_open(ac, path("fifo").c_str(), AlienFile_ReadOnly), -1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("alien-file: " + dir + " is not a regular file\n"), std::string::npos);
}

TEST_F(AlienFileTest, SeekAndTruncate) {
  put("s", "0123456789");
  int fd = AlienFile_open(ac, path("s").c_str(), 0);
  ASSERT_GE(fd, 0);

  // An offset is a 64-bit number in two halves, the low one first.
  QuarelFileOffset pos = {4, 0};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, QuarelFileSeekSet), 4);
  pos = {2, 0};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, QuarelFileSeekCur), 6);
  // The new position is also written back into the offset: 4 from the first seek plus 2 makes 6.
  EXPECT_EQ(pos.low, 6u);
  EXPECT_EQ(pos.high, 0);
  // The two halves together are -3 in two's complement, with the sign carried by the high one.
  // Counted from the end of ten bytes this gives 7.
  pos = {(uint32_t)-3, -1};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, QuarelFileSeekEnd), 7);
  char c;
  EXPECT_EQ(AlienFile_read(ac, fd, &c, 1), 1);
  EXPECT_EQ(c, '7');
  // Without an offset, a seek from the current position just reports it: 7 before the read of one
  // byte, 8 after it.
  EXPECT_EQ(AlienFile_seek(ac, fd, nullptr, QuarelFileSeekCur), 8);

  // A high half of 1 stands for 4 GiB. Such a position is refused, although a plain seek may go
  // beyond the end of a file.
  pos = {0, 1};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, QuarelFileSeekSet), -1);
  pos = {0, 0};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, (QuarelFileSeekOrigin)1), -1);
  // Twenty back from the end of ten bytes would be position -10, before the start.
  pos = {(uint32_t)-20, -1};
  EXPECT_EQ(AlienFile_seek(ac, fd, &pos, QuarelFileSeekEnd), -1);

  // The descriptor stands at 8, beyond the new end. The second call asks for 4 GiB and must fail
  // without changing the size, which the 3 below confirms.
  EXPECT_EQ(AlienFile_truncate(ac, fd, QuarelFileSize{3, 0}), 0);
  EXPECT_EQ(AlienFile_truncate(ac, fd, QuarelFileSize{0, 1}), -1);
  EXPECT_EQ(AlienFile_flush(ac, fd), 0);
  AlienFileInfo info;
  ASSERT_EQ(AlienFile_getFileInfo(ac, fd, &info), 0);
  EXPECT_EQ(info.size.low, 3u);
  EXPECT_EQ(info.size.high, 0u);
  AlienFile_close(ac, fd);
  EXPECT_EQ(get(path("s")), "012");
}

// A read at a position leaves the descriptor's own position where it was,
// so that reads and seeks around it go on as before.
TEST_F(AlienFileTest, ReadAtLeavesThePosition) {
  put("r", "0123456789");
  int fd = AlienFile_open(ac, path("r").c_str(), AlienFile_ReadOnly);
  ASSERT_GE(fd, 0);
  char buf[16] = {};
  // Moves the descriptor to 2, so that a positioned read which disturbed it would show in the
  // ordinary read after the loop.
  ASSERT_EQ(AlienFile_read(ac, fd, buf, 2), 2);
  EXPECT_EQ(std::string(buf, 2), "01");
  struct {
    uint32_t at, count;
    int got;
    const char *bytes;
  } reads[] = {{5, 3, 3, "567"}, {8, 5, 2, "89"}, {10, 4, 0, ""}, {40, 4, 0, ""}, {0, 0, 0, ""}};
  for (const auto &r : reads) {
    SCOPED_TRACE(r.at);
    // At 8 only two bytes are left, so five asked for give "89". At the end (10) and beyond it
    // (40) the result is 0 and not an error, as it is for a count of zero.
    EXPECT_EQ(AlienFile_readAt(ac, fd, buf, (int)r.count, QuarelFileSize{r.at, 0}), r.got);
    EXPECT_EQ(std::string(buf, (size_t)(r.got > 0 ? r.got : 0)), r.bytes);
  }
  // Carries on at 2, where the first read stopped, whatever the positioned reads in between did.
  EXPECT_EQ(AlienFile_read(ac, fd, buf, 3), 3);
  EXPECT_EQ(std::string(buf, 3), "234");
  // Refused are a negative count, a missing buffer, and a position whose top bit is set, which
  // would be negative as a signed 64-bit number.
  EXPECT_EQ(AlienFile_readAt(ac, fd, buf, -1, QuarelFileSize{0, 0}), -1);
  EXPECT_EQ(AlienFile_readAt(ac, fd, nullptr, 1, QuarelFileSize{0, 0}), -1);
  EXPECT_EQ(AlienFile_readAt(ac, fd, buf, 1, QuarelFileSize{0, 0x80000000u}), -1);
  // 2 and 3 bytes read in the ordinary way make 5, so the refused calls have not moved the
  // position either.
  EXPECT_EQ(AlienFile_seek(ac, fd, nullptr, QuarelFileSeekCur), 5);
  AlienFile_close(ac, fd);
  // The descriptor is closed and nothing was opened since, so its number is no longer valid.
  EXPECT_EQ(AlienFile_readAt(ac, fd, buf, 1, QuarelFileSize{0, 0}), -1);
}

TEST_F(AlienFileTest, MkdirRenameDelete) {
  EXPECT_EQ(AlienFile_mkdir(ac, path("d").c_str()), 0);
  // A directory that is there already counts as success, so callers need not look first. A regular
  // file of that name does not, as shown below.
  EXPECT_EQ(AlienFile_mkdir(ac, path("d").c_str()), 0);
  struct stat st;
  ASSERT_EQ(stat(path("d").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  put("f", "x");
  EXPECT_EQ(AlienFile_mkdir(ac, path("f").c_str()), -1);
  // Missing parents are not made along the way: with no folder "no" the call fails.
  EXPECT_EQ(AlienFile_mkdir(ac, path("no/such").c_str()), -1);

  EXPECT_EQ(AlienFile_rename(ac, path("f").c_str(), path("g").c_str()), 0);
  EXPECT_EQ(AlienFile_exists(ac, path("f").c_str()), 0);
  EXPECT_EQ(get(path("g")), "x");
  EXPECT_EQ(AlienFile_delete(ac, path("g").c_str()), 0);
  // Deleting a name that is gone is an error, unlike making a directory that exists.
  EXPECT_EQ(AlienFile_delete(ac, path("g").c_str()), -1);
}

TEST_F(AlienFileTest, FileInformation) {
  put("r", "four");
  ASSERT_EQ(chmod(path("r").c_str(), 0400), 0);
  AlienFileInfo info;
  // Filled with a pattern first, so a field the call forgets to set does not pass as zero by
  // chance.
  memset(&info, 0xAB, sizeof info);
  ASSERT_EQ(AlienFile_getFileInfoByPath(ac, path("r").c_str(), &info), 0);
  EXPECT_EQ(info.size.low, 4u);
  EXPECT_EQ(info.attrib, (unsigned)AlienFileAttrib_ReadOnly);
  struct stat st;
  ASSERT_EQ(stat(path("r").c_str(), &st), 0);
  EXPECT_EQ(info.modificationDate, (unsigned)st.st_mtime);
  // The creation date is the system's change time, which also moves when the mode is changed, as
  // the chmod above did.
  EXPECT_EQ(info.creationDate, (unsigned)st.st_ctime);

  ASSERT_EQ(AlienFile_getFileInfoByPath(ac, dir.c_str(), &info), 0);
  // Compared as a whole and not by its bit, so the directory must carry no other attribute.
  EXPECT_EQ(info.attrib, (unsigned)AlienFileAttrib_Dir);

  memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(AlienFile_getFileInfoByPath(ac, path("missing").c_str(), &info), -1);
  AlienFileInfo zero;
  memset(&zero, 0, sizeof zero);
  // A failed query leaves the record all zero. Comparing the bytes covers each field and any gap
  // between them, so none of the pattern may remain.
  EXPECT_EQ(memcmp(&info, &zero, sizeof info), 0);
}

TEST_F(AlienFileTest, Enumeration) {
  // Made in the wrong order deliberately for the check below that the names come back sorted.
  put("b", "bb");
  put("a", "a");
  ASSERT_EQ(AlienFile_mkdir(ac, path("c").c_str()), 0);

  void *find = nullptr;
  char *found = nullptr;
  std::vector<std::string> names;
  // Hands out the first name together with a handle that carries the enumeration on. The handle is
  // ended with AlienFile_findAllDone, each name with AlienFile_findDone.
  QuarelFile_findResult r = AlienFile_findFirst(ac, dir.c_str(), &find, &found);
  ASSERT_NE(find, nullptr);
  AlienFileInfo info;
  while (r == QuarelFile_findOK) {
    names.push_back(found);
    char *again = nullptr;
    // Gives the current name once more without moving on; otherwise the loop would skip entries
    // and the list below would have gaps.
    ASSERT_EQ(AlienFile_findAgain(ac, dir.c_str(), find, &again), QuarelFile_findOK);
    EXPECT_STREQ(again, found);
    ASSERT_EQ(AlienFile_getLastEnumInfo(ac, find, 0, &info), QuarelFile_findOK);
    if (names.back() == "b") {
      EXPECT_EQ(info.size.low, 2u);
    }
    if (names.back() == "c") {
      EXPECT_EQ(info.attrib & AlienFileAttrib_Dir, (unsigned)AlienFileAttrib_Dir);
    }
    // The name was copied into the list above, so it can be given back before the next one is
    // fetched into the same variable.
    AlienFile_findDone(ac, find, found);
    r = AlienFile_findNext(ac, dir.c_str(), find, &found);
  }
  EXPECT_EQ(r, QuarelFile_findAllDone);
  // Unfiltered and sorted: the directory's own entries come first.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b", "c"}));

  // Once the enumeration has ended nothing is returned again.
  found = nullptr;
  // The handle is still valid after the end has been reached. It keeps answering that all is done
  // and leaves the name variable alone.
  EXPECT_EQ(AlienFile_findNext(ac, dir.c_str(), find, &found), QuarelFile_findAllDone);
  EXPECT_EQ(AlienFile_findAgain(ac, dir.c_str(), find, &found), QuarelFile_findAllDone);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(AlienFile_getLastEnumInfo(ac, find, 0, &info), QuarelFile_findImpossible);
  AlienFile_findAllDone(ac, find);
  // Null is accepted, so a caller may end an enumeration that never began.
  AlienFile_findAllDone(ac, nullptr);

  EXPECT_EQ(AlienFile_findFirst(ac, path("a").c_str(), &find, &found),
            QuarelFile_findNotADirectory);
  // The variable still held the ended handle, and the failed start sets it to null, so it cannot
  // be used again by mistake.
  EXPECT_EQ(find, nullptr);
  // A missing path gets the same answer as a regular file.
  EXPECT_EQ(AlienFile_findFirst(ac, path("none").c_str(), &find, &found),
            QuarelFile_findNotADirectory);
}

TEST_F(AlienFileTest, MetaData) {
  put("target", "t");
  ASSERT_EQ(symlink("target", path("link").c_str()), 0);
  AlienFileMetaInfo meta[2];
  memset(meta, 0, sizeof meta);
  meta[0].op = AlienFileMetaOp_NativeFilename;
  meta[1].op = AlienFileMetaOp_PlayTime;
  ASSERT_EQ(AlienFile_getMetaDataByPath(ac, path("link").c_str(), meta, 2),
            AlienFileMetaResult_Success);
  EXPECT_EQ(meta[0].result, AlienFileMetaResult_Success);
  // The text stored in the link is returned, not a full path to what it leads to.
  EXPECT_STREQ(meta[0].buffer, "target");
  // Six letters and the terminating zero.
  EXPECT_EQ(meta[0].bufferLen, 7);
  // Each query carries a result of its own. One that is not supported leaves the call as a whole a
  // success, so callers have to look at both.
  EXPECT_EQ(meta[1].result, AlienFileMetaResult_NotSupported);
  AlienFile_getMetaDataDone(ac, meta, 2);
  // The buffers are released and their pointers cleared, which leaves nothing behind to be freed
  // twice.
  EXPECT_EQ(meta[0].buffer, nullptr);

  // Not a link: the query fails on its own.
  memset(meta, 0, sizeof meta);
  meta[0].op = AlienFileMetaOp_NativeFilename;
  ASSERT_EQ(AlienFile_getMetaDataByPath(ac, path("target").c_str(), meta, 1),
            AlienFileMetaResult_Success);
  EXPECT_EQ(meta[0].result, AlienFileMetaResult_Failure);
  // A call with no queries at all is a failure, not an empty success.
  EXPECT_EQ(AlienFile_getMetaDataByPath(ac, path("target").c_str(), meta, 0),
            AlienFileMetaResult_Failure);
  EXPECT_EQ(AlienFile_getMetaData(ac, 0, meta, 1), AlienFileMetaResult_Failure);

  const char *mime = "keep";
  AlienFile_getMimeType(ac, "png", &mime);
  // No type is given for the extension, and the caller's variable keeps the value it had.
  EXPECT_STREQ(mime, "keep");
}

TEST_F(AlienFileTest, Copy) {
  std::string big(10000, '\0');
  // 7 and 256 have no common factor, so every byte value occurs, zero included. A copy that
  // stopped at a zero byte would be found out at once.
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7);
  put("src", big);
  put("old", "previous");

  EXPECT_EQ(AlienFile_copy(ac, path("src").c_str(), path("dst").c_str()), 0);
  EXPECT_EQ(get(path("dst")), big);
  EXPECT_EQ(AlienFile_copy(ac, path("src").c_str(), path("old").c_str()), 0);
  EXPECT_EQ(get(path("old")), big);

  // Onto itself, directly or through a link: refused, source intact.
  ASSERT_EQ(symlink("src", path("alias").c_str()), 0);
  // Were the destination opened and emptied first, the source would be lost with it, so the check
  // that its content is intact matters as much as the refusal.
  EXPECT_EQ(AlienFile_copy(ac, path("src").c_str(), path("src").c_str()), -1);
  EXPECT_EQ(AlienFile_copy(ac, path("src").c_str(), path("alias").c_str()), -1);
  EXPECT_EQ(get(path("src")), big);

  // A source that is not a regular file or does not exist, or a destination
  // that cannot be replaced, leaves no new file and no temporary behind.
  ASSERT_EQ(AlienFile_mkdir(ac, path("sub").c_str()), 0);
  EXPECT_EQ(AlienFile_copy(ac, path("sub").c_str(), path("fromdir").c_str()), -1);
  EXPECT_EQ(AlienFile_copy(ac, path("missing").c_str(), path("frommissing").c_str()), -1);
  // The source is fine here and the destination is a directory, so the failure comes from the side
  // being replaced.
  EXPECT_EQ(AlienFile_copy(ac, path("src").c_str(), path("sub").c_str()), -1);
  EXPECT_EQ(AlienFile_exists(ac, path("fromdir").c_str()), 0);
  EXPECT_EQ(AlienFile_exists(ac, path("frommissing").c_str()), 0);
  std::vector<std::string> names = listing();
  EXPECT_EQ(names.size(), 7u);  // . .. src old dst alias sub
  // The temporary would lie beside the destination and bear ".copy-" in its name. The count above
  // would also notice one under another name.
  for (const std::string &n : names) EXPECT_EQ(n.find(".copy-"), std::string::npos) << n;
}

// A copy to a new name gets the permissions any new file gets (0666 less
// the umask); one over an existing file keeps that file's.
TEST_F(AlienFileTest, CopiesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  // For a new file 0666 less the umask 027 gives 0640. Where a file exists the umask plays no
  // part: 0664 stays 0664 even under 077, and a read-only 0400 file is replaced and stays 0400.
  const struct {
    mode_t umask;
    int existing; // -1: no file there yet
    mode_t expect;
  } cases[] = {{022, -1, 0644}, {027, -1, 0640}, {077, -1, 0600}, {002, -1, 0664},
               {022, 0600, 0600}, {022, 0640, 0640}, {077, 0664, 0664}, {022, 0400, 0400}};
  put("src", "content");
  // The source gets a mode that differs from most of the expected ones, so a copy that took over
  // the source's permissions would be seen.
  ASSERT_EQ(chmod(path("src").c_str(), 0600), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "umask " << std::oct << c.umask << " existing " << c.existing);
    std::string to = path("to");
    // Each row starts without a destination, so the mode of the row before cannot be taken for
    // this one's.
    unlink(to.c_str());
    if (c.existing >= 0) {
      put("to", "old");
      ASSERT_EQ(chmod(to.c_str(), (mode_t)c.existing), 0);
    }
    mode_t old = umask(c.umask);
    int result = AlienFile_copy(ac, path("src").c_str(), to.c_str());
    // Put back before the result is checked, since a failed ASSERT would leave the test with the
    // changed umask still in force for the whole process.
    umask(old);
    ASSERT_EQ(result, 0);
    struct stat st;
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.expect);
    EXPECT_EQ(get(to), "content");
  }
  EXPECT_EQ(listing().size(), 4u); // . .. src to
}

// Inside the file folder every road resolves the path it really uses and
// refuses it when it leads outside: a link to a file outside, to a folder
// outside (relative and absolute), and a ".." through a link. Links that
// stay inside keep working. Afterwards the outside files are as they were:
// same content, never read (their access time kept), nothing added. All of
// it holds as well on a kernel without openat2, where the host resolves the
// path itself.
class FileFolderLinks : public AlienFileTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    // Comes first because path() builds on the directory made there.
    AlienFileTest::SetUp();
    // A parameter of true leaves openat2 in use, false has the host behave as if the kernel lacked
    // it.
    AlienFile_pretendNoOpenat2(GetParam() ? 0 : 1);
    ASSERT_EQ(mkdir(path("files").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("outside").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(path("files/sub").c_str(), 0700), 0);
    // Written with the system's calls and not with put, so that the set-up does not depend on the
    // rules being tested.
    write(path("outside/secret"), "secret");
    write(path("files/sub/mine"), "mine");
    struct {
      const char *link, *target;
    } links[] = {{"files/toFile", "../outside/secret"},
                 {"files/toFileAbs", nullptr},  // absolute, to outside/secret
                 {"files/toDir", "../outside"},
                 {"files/toDirAbs", nullptr},  // absolute, to outside
                 {"files/sub/up", "../../outside/secret"},
                 {"files/inFile", "sub/mine"},
                 {"files/inDir", "sub"},
                 {"files/inAbs", nullptr}};  // absolute, to files/sub/mine
    // Absolute targets hold the temporary directory's name, known only once it has been made.
    // Their rows carry null and are filled in here; the others are used as they stand.
    for (const auto &l : links) {
      std::string target = l.target != nullptr ? l.target : "";
      if (strcmp(l.link, "files/toFileAbs") == 0) target = path("outside/secret");
      if (strcmp(l.link, "files/toDirAbs") == 0) target = path("outside");
      if (strcmp(l.link, "files/inAbs") == 0) target = path("files/sub/mine");
      ASSERT_EQ(symlink(target.c_str(), path(l.link).c_str()), 0) << l.link;
    }
    // An access time long past: any read would move it.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("outside/secret").c_str(), times, 0), 0);
    // Set last, when the whole tree is in place. From here on the folder's rules apply to the
    // calls under test.
    setenv("KELDA_DIRECTORY", path("files").c_str(), 1);
  }
  void TearDown() override {
    // Left set, it would confine the tests that follow to a folder that no longer exists.
    unsetenv("KELDA_DIRECTORY");
    AlienFile_pretendNoOpenat2(0);
    AlienFileTest::TearDown();
  }
  // This name hides the system's write inside the class, which is why the calls below are marked
  // with "::".
  static void write(const std::string &p, const std::string &content) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), (ssize_t)content.size());
    ::close(fd);
  }
  void expectOutsideUntouched() {
    struct stat st;
    // Asking for the file's status does not read its content, so the check does not move the
    // access time it looks at.
    ASSERT_EQ(stat(path("outside/secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "the outside file was read";
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000) << "the outside file was written";
    std::vector<std::string> names;
    DIR *d = opendir(path("outside").c_str());
    while (struct dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    EXPECT_EQ(names, std::vector<std::string>{"secret"});
  }
};

TEST_P(FileFolderLinks, NoRoadLeadsOutsideTheFolder) {
  // The last entry goes into a real folder and back out before it meets the link, so looking only
  // at the first part of a path is not enough.
  const char *out[] = {"toFile", "toFileAbs", "toDir/secret", "toDirAbs/secret", "sub/up", "sub/../toFile"};
  for (const char *name : out) {
    SCOPED_TRACE(name);
    std::string p = path("files/") + name;
    EXPECT_EQ(AlienFile_open(ac, p.c_str(), AlienFile_ReadOnly), -1);
    // The refusal must come before the truncation. Emptying the file and then failing would show
    // in the modification time checked at the end.
    EXPECT_EQ(AlienFile_open(ac, p.c_str(), AlienFile_WriteOnly | AlienFile_Truncate), -1);
    // The file behind the path does exist, yet the answer is no, so not even its presence is given
    // away.
    EXPECT_EQ(AlienFile_exists(ac, p.c_str()), 0);
    AlienFileInfo info;
    EXPECT_EQ(AlienFile_getFileInfoByPath(ac, p.c_str(), &info), -1);
    EXPECT_EQ(AlienFile_copy(ac, p.c_str(), path("files/copied").c_str()), -1);
    EXPECT_EQ(AlienFile_exists(ac, path("files/copied").c_str()), 0);
  }
  // Through a link to a folder outside: no new file, folder, copy, rename
  // or deletion there; no listing of it.
  for (const char *dir : {"toDir", "toDirAbs"}) {
    SCOPED_TRACE(dir);
    std::string d = path("files/") + dir;
    EXPECT_EQ(AlienFile_open(ac, (d + "/new").c_str(), AlienFile_Create | AlienFile_WriteOnly), -1);
    EXPECT_EQ(AlienFile_mkdir(ac, (d + "/made").c_str()), -1);
    EXPECT_EQ(AlienFile_copy(ac, path("files/sub/mine").c_str(), (d + "/copy").c_str()), -1);
    // The name exists outside, whereas "copy" above does not: neither replacing nor adding is
    // possible through the link.
    EXPECT_EQ(AlienFile_copy(ac, path("files/sub/mine").c_str(), (d + "/secret").c_str()), -1);
    // Renaming is tried in both directions, since either end of it may lie outside.
    EXPECT_EQ(AlienFile_rename(ac, path("files/sub/mine").c_str(), (d + "/moved").c_str()), -1);
    EXPECT_EQ(AlienFile_rename(ac, (d + "/secret").c_str(), path("files/taken").c_str()), -1);
    EXPECT_EQ(AlienFile_delete(ac, (d + "/secret").c_str()), -1);
    void *find = nullptr;
    char *found = nullptr;
    // Any answer but success will do here. Whatever handle was given back is then ended, null
    // included.
    EXPECT_NE(AlienFile_findFirst(ac, d.c_str(), &find, &found), QuarelFile_findOK);
    AlienFile_findAllDone(ac, find);
  }
  // A new file through a dangling link to outside is not made.
  ASSERT_EQ(symlink(path("outside/planted").c_str(), path("files/plant").c_str()), 0);
  // Creating a file follows a dangling link by default and would make the missing target, here
  // "planted" in the outside folder.
  EXPECT_EQ(AlienFile_open(ac, path("files/plant").c_str(), AlienFile_Create | AlienFile_WriteOnly), -1);
  // Copying over a link replaces the link, not what it leads to.
  EXPECT_EQ(AlienFile_copy(ac, path("files/sub/mine").c_str(), path("files/toFile").c_str()), 0);
  // The same name was refused in the loop above. It can be read now because it has become a
  // regular file inside the folder.
  EXPECT_EQ(get(path("files/toFile")), "mine");
  expectOutsideUntouched();
  EXPECT_EQ(get(path("files/sub/mine")), "mine");
}

TEST_P(FileFolderLinks, LinksThatStayInsideKeepWorking) {
  for (const char *name : {"inFile", "inAbs", "inDir/mine", "sub/../inFile"}) {
    SCOPED_TRACE(name);
    std::string p = path("files/") + name;
    EXPECT_EQ(get(p), "mine");
    EXPECT_EQ(AlienFile_exists(ac, p.c_str()), 1);
  }
  put("files/inDir/made", "made");
  // Written through the link and read back through the real folder, so the file did land where the
  // link leads.
  EXPECT_EQ(get(path("files/sub/made")), "made");
  EXPECT_EQ(AlienFile_mkdir(ac, path("files/inDir/deeper").c_str()), 0);
  EXPECT_EQ(AlienFile_copy(ac, path("files/inAbs").c_str(), path("files/inDir/copy").c_str()), 0);
  EXPECT_EQ(get(path("files/sub/copy")), "mine");
  EXPECT_EQ(AlienFile_rename(ac, path("files/inDir/copy").c_str(), path("files/inDir/renamed").c_str()), 0);
  EXPECT_EQ(get(path("files/sub/renamed")), "mine");
  EXPECT_EQ(AlienFile_delete(ac, path("files/inDir/renamed").c_str()), 0);
  EXPECT_EQ(AlienFile_exists(ac, path("files/sub/renamed").c_str()), 0);
  void *find = nullptr;
  char *found = nullptr;
  std::vector<std::string> names;
  // The later calls pass null for the directory, so the handle alone is enough to carry on.
  for (QuarelFile_findResult r = AlienFile_findFirst(ac, path("files/inDir").c_str(), &find, &found);
       r == QuarelFile_findOK; r = AlienFile_findNext(ac, nullptr, find, &found))
    names.push_back(found);
  AlienFile_findAllDone(ac, find);
  // "up" is listed although it leads outside: naming a link does not follow it. The copy was
  // renamed and then deleted, so neither of its names is left.
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "deeper", "made", "mine", "up"}));
  // The folder itself, named through a trailing slash, is a folder.
  EXPECT_EQ(AlienFile_mkdir(ac, (path("files") + "/").c_str()), 0);
  expectOutsideUntouched();
}

// The folder's rules hold whichever way a path is written: through a link
// outside that leads into the folder, and, when the folder is named through
// a link, as the folder's real path.
TEST_P(FileFolderLinks, PathsWrittenAnotherWayKeepTheFoldersRules) {
  ASSERT_EQ(symlink(path("files").c_str(), path("into").c_str()), 0);
  ASSERT_EQ(symlink("files", path("named").c_str()), 0);
  struct {
    // "into/" is a path that starts outside the folder and enters it by a link. With "named" the
    // folder itself is given through a link, so its text differs from the real path although the
    // place is the same.
    const char *folder; // KELDA_DIRECTORY
    const char *prefix; // how the paths are written
  } ways[] = {{"files", "into/"}, {"named", "files/"}, {"named", "into/"}};
  for (const auto &w : ways) {
    SCOPED_TRACE(w.prefix);
    // Takes the place of the value from SetUp for this round. TearDown clears it whichever round
    // came last.
    setenv("KELDA_DIRECTORY", path(w.folder).c_str(), 1);
    std::string p = path(w.prefix);
    for (const char *name : {"toFile", "toDir/secret", "sub/up", "toDirAbs/secret"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(AlienFile_open(ac, (p + name).c_str(), AlienFile_ReadOnly), -1);
      EXPECT_EQ(AlienFile_exists(ac, (p + name).c_str()), 0);
    }
    // Making a file is tried apart from the reads above, because its last part does not exist yet
    // and only the folder before it can be resolved.
    EXPECT_EQ(AlienFile_open(ac, (p + "toDir/new").c_str(), AlienFile_Create | AlienFile_WriteOnly), -1);
    for (const char *name : {"sub/mine", "inFile", "inDir/mine", "inAbs"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(get(p + name), "mine");
    }
    EXPECT_EQ(get(p + "missing/mine"), "<missing>");
  }
  expectOutsideUntouched();
}

INSTANTIATE_TEST_SUITE_P(Kernel, FileFolderLinks, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &i) {
                           // Puts the kernel variant into the test's name, so that a failure tells
                           // which way of resolving paths it belongs to.
                           return std::string(i.param ? "WithOpenat2" : "WithoutOpenat2");
                         });

TEST(AlienFilesys, Volumes) {
  Alien_Context *ac = KeldaTest_host();
  int numRoots = 0;
  // With no array and a size of 0 the call just reports how many roots there are, so a caller can
  // make room before asking again.
  EXPECT_EQ(AlienFilesys_getVolumes(ac, nullptr, 0, &numRoots), QuarelFilesys_Error_NoError);
  EXPECT_EQ(numRoots, 1);
  EXPECT_EQ(AlienFilesys_getVolumes(ac, nullptr, 0, nullptr), QuarelFilesys_Error_BadParameter);
  EXPECT_EQ(AlienFilesys_getVolumes(nullptr, nullptr, 0, &numRoots),
            QuarelFilesys_Error_BadParameter);

  char small[2] = {'x', 'x'};
  // Two bytes are too few for the name. The call still succeeds, leaves the buffer as it was and
  // reports the length needed.
  QuarelFilesys_Root root = {small, 2, 0};
  ASSERT_EQ(AlienFilesys_getVolumes(ac, &root, 1, &numRoots), QuarelFilesys_Error_NoError);
  ASSERT_GT(root.totLen, 1);
  EXPECT_EQ(small[0], 'x');

  std::vector<char> buffer((size_t)root.totLen);
  root = {buffer.data(), (int)buffer.size(), 0};
  ASSERT_EQ(AlienFilesys_getVolumes(ac, &root, 1, &numRoots), QuarelFilesys_Error_NoError);
  // The reported length includes the terminating zero, so a buffer of exactly that size is enough.
  EXPECT_EQ(strlen(buffer.data()) + 1, (size_t)root.totLen);
  EXPECT_EQ(buffer[0], '/');

  char name[12];
  // Each error field starts with a value other than the expected one, so both must really be
  // written. The 12 bytes hold the 11 characters of "File System" and the zero after them.
  QuarelFilesys_Info info[2] = {{QuarelFilesys_InfoType_Name, name, 12, 0, QuarelFilesys_Error_Unspecific},
                                {QuarelFilesys_InfoType_FreeSize, nullptr, 0, 0, QuarelFilesys_Error_NoError}};
  // As with the file queries, the call succeeds though one of its two items is not supported.
  ASSERT_EQ(AlienFilesys_getInfo(ac, buffer.data(), info, 2), QuarelFilesys_Error_NoError);
  EXPECT_EQ(info[0].error, QuarelFilesys_Error_NoError);
  EXPECT_EQ(info[0].totLen, 12);
  EXPECT_STREQ(name, "File System");
  EXPECT_EQ(info[1].error, QuarelFilesys_Error_NotSupported);
  EXPECT_EQ(AlienFilesys_getInfo(ac, nullptr, info, 1), QuarelFilesys_Error_BadParameter);

  AlienFilesys_Registration *reg = nullptr;
  // The answer is that changes cannot be watched, so a caller has to do without notices of them.
  EXPECT_EQ(AlienFilesys_registerChangeCallback(ac, nullptr, nullptr, &reg),
            QuarelFilesys_Error_NotSupported);
}

}  // namespace
