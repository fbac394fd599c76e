// The property store: its file format, escapes, saving and the getters and
// setters.
#include <signal.h>
#include <sys/resource.h>

#include "libraries/platform/memory/pal_mem_test.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/platform/tests/properties_fixture.h"

using namespace props_test;

namespace {

TEST_F(PropertiesTest, ReadsTheExampleFileAndRewritesItNewestFirst) {
  // The blanks after "two words" are there to be trimmed, as the check on b and the rewritten file
  // show.
  spit(file(), le(u"[default]\na=1\nb = two words  \n"));
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(get(store, "a"), u"1");
  EXPECT_EQ(get(store, "b"), u"two words");
  // Clean after reading: saving writes nothing.
  spit(file(), "sentinel");
  // A save with nothing to write reports success. The sentinel text proves that the file was not
  // touched, which comparing equal contents could not.
  EXPECT_EQ(Pal_Properties_save(store), 1);
  EXPECT_EQ(slurp(file()), "sentinel");
  // One persistent set writes every persistent value, newest first.
  set(store, "c", u"3");
  EXPECT_EQ(slurp(file()), le(u"[default]\nc=3\nb=two words\na=1\n"));
  Pal_Properties_finalise(ctx, store);
}

TEST_F(PropertiesTest, WritesTheFileFormatExactly) {
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  set(store, "a", u"1");
  set(store, "b", u"two words");
  set(store, "t", u"transient", 0);
  const std::string bytes = le(u"[default]\nb=two words\na=1\n");
  // The value set with a last argument of 0 is held in memory but left out of the file, so it is
  // gone after the store is reopened.
  EXPECT_EQ(slurp(file()), bytes);
  Pal_Properties_finalise(ctx, store);
  // Read back, each key read is added at the head: a rewrite lists the keys
  // in the order the file gave them, reversed.
  store = open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(get(store, "t"), u"(null)");
  set(store, "a", u"1");
  EXPECT_EQ(slurp(file()), le(u"[default]\na=1\nb=two words\n"));
  Pal_Properties_finalise(ctx, store);
}

// One file content and the value that a single key must have after reading it.
struct ReadCase {
  const char *name;
  std::string bytes;
  const char *key;
  std::u16string value; // "(null)": absent or no value
};

// A line ending in a dash takes in the next one: "abc -" and "def" give "abc def", the blank
// before the dash being kept. Headers are not continued this way, so "[def -" never opens the
// default section. An empty header or a key before any header ends the reading, but what was read
// earlier stays.
TEST_F(PropertiesTest, ReaderRules) {
  const ReadCase cases[] = {
      {"continuation", le(u"[default]\nx=abc -\ndef\n"), "x", u"abc def"},
      {"carriage returns dropped", le(u"[default]\r\nx=a\rb\r\n"), "x", u"ab"},
      {"big-endian", be(u"[default]\nx=big\n"), "x", u"big"},
      {"no mark reads big-endian", be(u"\n[default]\nx=y\n", false), "x", u"y"},
      {"key before header stops", le(u"x=1\n[default]\ny=2\n"), "y", u"(null)"},
      {"empty header stops", le(u"[default]\na=1\n[]\nb=2\n"), "b", u"(null)"},
      {"empty header keeps earlier", le(u"[default]\na=1\n[]\nb=2\n"), "a", u"1"},
      {"line without = ignored", le(u"[default]\nnonsense\nx=1\n"), "x", u"1"},
      {"comments skipped", le(u"# c\n[default]\n; c\nx=1\n"), "x", u"1"},
      {"repeated section replaces", le(u"[default]\nx=1\n[default]\ny=2\n"), "x", u"(null)"},
      {"blank runs in keys", le(u"[default]\nmy \t key = v\n"), "my key", u"v"},
      {"last line without LF", le(u"[default]\nx=end"), "x", u"end"},
      {"old backslashes kept", le(u"[default]\np=C:\\new\\u0041\n"), "p", u"C:\\new\\u0041"},
      {"header continued", le(u"[def -\nault]\nx=1\n"), "x", u"(null)"},
  };
  for (const ReadCase &c : cases) {
    spit(file(), c.bytes);
    Pal_Properties *store = open();
    ASSERT_NE(store, nullptr) << c.name;
    EXPECT_EQ(get(store, c.key), c.value) << c.name;
    Pal_Properties_finalise(ctx, store);
  }
}

// Written as they are, these values would be changed by the reader's rules: a trailing dash would
// join the next line, carriage returns and outer blanks would vanish, and the text after a line
// feed would become a key of its own.
TEST_F(PropertiesTest, ValuesThatNeedEscapesRoundTrip) {
  const std::pair<const char *, std::u16string> values[] = {
      {"dash", u"x-"},
      {"newline", u"line1\nb=injected"},
      {"crlf", u"a\r\nb"},
      {"blanks", u"  padded\t "},
      {"backslash", u"C:\\new"},
      {"only blanks", u"   "},
      {"dash then blanks", u"x -  "},
      {"end of file unit", u"a\xFFFF" u"b"},
  };
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  for (const auto &v : values) set(store, v.first, v.second);
  set(store, "b", u"1");
  Pal_Properties_finalise(ctx, store);

  // A fresh store has to get the values from the file, so this tests the written escapes and not
  // what was in memory.
  store = open();
  ASSERT_NE(store, nullptr);
  for (const auto &v : values) EXPECT_EQ(get(store, v.first), v.second) << v.first;
  // The value of "newline" contains the text "b=injected". It must not turn into a second setting
  // of b.
  EXPECT_EQ(get(store, "b"), u"1");
  EXPECT_EQ(get(store, "injected"), u"(null)");
  Pal_Properties_finalise(ctx, store);
}

// Setting the large value saves at once and fails, then the explicit save fails too and returns 0.
// 20000 units of two bytes are 40000 bytes, well beyond the limit of 8192.
TEST_F(PropertiesTest, AFailedSaveLeavesTheOldFileWhole) {
  const std::string old = le(u"[default]\na=1\n");
  spit(file(), old);
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  // Writes beyond 8 KiB fail part-way through the new file.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the size limit raises SIGXFSZ, whose default action ends the process. With the
  // signal ignored, the write fails with an error instead.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be put
  // back without privileges.
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  set(store, "big", std::u16string(20000, u'x'));
  EXPECT_EQ(Pal_Properties_save(store), 0);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(slurp(file()), old);
  // The new text is built in a file beside the old one, and a failed save must not leave that file
  // behind.
  EXPECT_EQ(slurp(file() + ".tmp"), "(missing)");
  // Still dirty: the next save writes everything.
  EXPECT_EQ(Pal_Properties_save(store), 1);
  Pal_Properties_finalise(ctx, store);
  store = open();
  EXPECT_EQ(get(store, "big"), std::u16string(20000, u'x'));
  EXPECT_EQ(get(store, "a"), u"1");
  Pal_Properties_finalise(ctx, store);
}

// The final save is the last chance to keep the run's settings: when the
// file cannot be written it is said, not lost unseen; a store without a file
// has nothing to say.
TEST_F(PropertiesTest, AFinalSaveThatFailsIsSaid) {
  std::string said;
  // The lambda captures nothing, so it can be passed as a plain function pointer; the string to
  // append to travels through the data argument.
  Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &said);
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  set(store, "big", std::u16string(20000, u'x'));
  // Finalising has to happen while the limit still applies, because its own save is the one that
  // must fail.
  Pal_Properties_finalise(ctx, store);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(said.find("Settings could not be written to "), std::string::npos) << said;
  said.clear();
  // Without HOME the store has no file, so the persistent set and the final save have nowhere to
  // write and must stay silent.
  unsetenv("HOME");
  store = open();
  ASSERT_NE(store, nullptr);
  set(store, "a", u"1");
  Pal_Properties_finalise(ctx, store);
  EXPECT_EQ(said, "");
  // The capture holds a pointer to the local string, so it has to be removed before the test
  // returns.
  Pal_Debug_setCapture(nullptr, nullptr);
}

// Held saves: sets mark the store dirty and write nothing until the last
// release, which writes every value at once; an explicit save and finalise
// write while held; after the release each set writes at once again.
TEST_F(PropertiesTest, HeldSavesWriteOnceAtTheLastRelease) {
  spit(file(), le(u"[default]\na=1\n"));
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  // Holds are counted: two holds need two releases before anything is written.
  Pal_Properties_holdSaves(store);
  Pal_Properties_holdSaves(store);
  set(store, "b", u"2");
  Pal_Properties_setInt(ctx, store, "c", 3, 1);
  const unsigned char bytes[] = {0xAB};
  Pal_Properties_setData(ctx, store, "d", bytes, 1, 1);
  EXPECT_EQ(slurp(file()), le(u"[default]\na=1\n"));
  // The first release still returns 1, although one hold remains and the file is unchanged.
  EXPECT_EQ(Pal_Properties_releaseSaves(store), 1);
  EXPECT_EQ(slurp(file()), le(u"[default]\na=1\n"));
  EXPECT_EQ(Pal_Properties_releaseSaves(store), 1);
  // One write holds all three changes, newest first, whichever setter made them. The data byte
  // 0xAB appears as the text "ab".
  const std::string all = le(u"[default]\nd=ab\nc=3\nb=2\na=1\n");
  EXPECT_EQ(slurp(file()), all);
  // Released: a set writes at once; an extra release changes nothing.
  set(store, "e", u"5");
  EXPECT_EQ(slurp(file()), le(u"[default]\ne=5\nd=ab\nc=3\nb=2\na=1\n"));
  EXPECT_EQ(Pal_Properties_releaseSaves(store), 1);
  // Held again: an explicit save writes.
  Pal_Properties_holdSaves(store);
  set(store, "f", u"6");
  EXPECT_EQ(Pal_Properties_save(store), 1);
  EXPECT_EQ(get(store, "f"), u"6");
  // le puts a two-byte mark in front of its text. The mark occurs only at the start of a file, so
  // it is cut off before searching in the middle.
  EXPECT_NE(slurp(file()).find(le(u"f=6").substr(2)), std::string::npos);
  // Still held: finalise writes what the last set left.
  set(store, "g", u"7");
  Pal_Properties_finalise(ctx, store);
  store = open();
  ASSERT_NE(store, nullptr);
  for (const auto &kv : {std::pair<const char *, std::u16string>{"a", u"1"}, {"b", u"2"}, {"c", u"3"},
                         {"e", u"5"}, {"f", u"6"}, {"g", u"7"}})
    EXPECT_EQ(get(store, kv.first), kv.second) << kv.first;
  int length = 0;
  // The caller owns the returned bytes and frees them.
  unsigned char *d = Pal_Properties_getData(ctx, store, "d", &length);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(d[0], 0xAB);
  Pal_Mem_free(d);
  Pal_Properties_finalise(ctx, store);
  // Null stores are accepted.
  Pal_Properties_holdSaves(nullptr);
  // Releasing a null store returns 0, unlike the surplus release above on a real store, which
  // returns 1.
  EXPECT_EQ(Pal_Properties_releaseSaves(nullptr), 0);
}

// A value that is not a number gives the default without replacing the stored text. An absent key
// is different: its first default is recorded, so the second call returns 42 and ignores the 5.
TEST_F(PropertiesTest, GetIntRecordsDefaultsInMemoryOnly) {
  spit(file(), le(u"[default]\nbad=12a\n"));
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Pal_Properties_getInt(ctx, store, "bad", 7), 7u);
  EXPECT_EQ(get(store, "bad"), u"12a"); // nothing recorded over it
  EXPECT_EQ(Pal_Properties_getInt(ctx, store, "absent", 42), 42u);
  EXPECT_EQ(Pal_Properties_getInt(ctx, store, "absent", 5), 42u);
  Pal_Properties_setInt(ctx, store, "n", 4294967295u, 1);
  EXPECT_EQ(Pal_Properties_getInt(ctx, store, "n", 0), 4294967295u);
  // The recorded default for "absent" is in memory but not in the file, even though a persistent
  // set has just rewritten it.
  EXPECT_EQ(slurp(file()), le(u"[default]\nn=4294967295\nbad=12a\n"));
  // A transient value is not written; a key turned persistent is.
  Pal_Properties_setInt(ctx, store, "t", 1, 0);
  EXPECT_EQ(slurp(file()), le(u"[default]\nn=4294967295\nbad=12a\n"));
  Pal_Properties_setInt(ctx, store, "absent", 9, 1);
  // A changed key keeps its place in the list: "absent" was added before "n", so it is still
  // written after it although it was set last.
  EXPECT_EQ(slurp(file()), le(u"[default]\nn=4294967295\nabsent=9\nbad=12a\n"));
  Pal_Properties_finalise(ctx, store);
}

TEST_F(PropertiesTest, GetStringDefaults) {
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  // The first default is recorded, so the next call returns it and not its own.
  EXPECT_EQ(take(Pal_Properties_getString(ctx, store, "k", (const uint16_t *)u"dflt")), u"dflt");
  EXPECT_EQ(take(Pal_Properties_getString(ctx, store, "k", (const uint16_t *)u"other")), u"dflt");
  set(store, "e", u"");
  // An empty value reads like a missing one through the getter; only Pal_Properties_hasKey tells
  // the two apart.
  EXPECT_EQ(get(store, "e"), u"(null)");
  // An empty value is there all the same; asking records nothing.
  EXPECT_EQ(Pal_Properties_hasKey(ctx, store, "e"), 1);
  EXPECT_EQ(Pal_Properties_hasKey(ctx, store, "absent"), 0);
  // Asked twice because a lookup that recorded the key would answer 1 the second time.
  EXPECT_EQ(Pal_Properties_hasKey(ctx, store, "absent"), 0);
  EXPECT_EQ(take(Pal_Properties_getString(ctx, nullptr, "k", (const uint16_t *)u"d")), u"d");
  Pal_Properties_finalise(ctx, store);
}

TEST_F(PropertiesTest, DataAsHexadecimalText) {
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  const unsigned char bytes[] = {0x01, 0xAB};
  Pal_Properties_setData(ctx, store, "d", bytes, 2, 1);
  // Data is written in lower-case hexadecimal, two digits for each byte; the next read shows that
  // capitals are accepted too.
  EXPECT_EQ(get(store, "d"), u"01ab");
  set(store, "d", u"01AB");
  int length = -1;
  unsigned char *data = Pal_Properties_getData(ctx, store, "d", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(data[0], 0x01);
  EXPECT_EQ(data[1], 0xAB);
  Pal_Mem_free(data);
  set(store, "d", u"1zq9x");
  // Characters that are not hexadecimal digits count as 0: "1z" gives 0x10 and "q9" gives 0x09.
  // The unpaired "x" at the end is dropped.
  data = Pal_Properties_getData(ctx, store, "d", &length);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(data[0], 0x10);
  EXPECT_EQ(data[1], 0x09);
  Pal_Mem_free(data);
  set(store, "d", u"1");
  length = -1;
  // A single digit makes no whole byte, so the result is null and length keeps the -1 it was
  // given.
  EXPECT_EQ(Pal_Properties_getData(ctx, store, "d", &length), nullptr);
  EXPECT_EQ(length, -1);
  Pal_Properties_finalise(ctx, store);
}

TEST_F(PropertiesTest, WithoutHomeTheStoreLivesInMemory) {
  unsetenv("HOME");
  Pal_Properties *store = open();
  ASSERT_NE(store, nullptr);
  set(store, "a", u"1");
  EXPECT_EQ(get(store, "a"), u"1");
  // With no file to write to, an explicit save returns 0, while sets and gets go on working in
  // memory.
  EXPECT_EQ(Pal_Properties_save(store), 0);
  Pal_Properties_finalise(ctx, store);
  EXPECT_EQ(slurp(file()), "(missing)");
}

// Carries the context into the workload, which receives a single untyped pointer.
struct Workload {
  PropertiesTest *test;
  Kelda_Context *ctx;
};

// Takes a store through its whole life: read the file, set, get and finalise with a save. It is
// run again and again with allocations failing, so it makes no assertions about values; a failed
// open is the one case it reports, by returning 1.
int storeWorkload(void *data) {
  Workload *w = (Workload *)data;
  Pal_Properties *store = Pal_Properties_initialise(w->ctx, (const uint16_t *)u"Test");
  if (store == nullptr) return 1;
  // This value ends in a line feed after a dash, so saving it has to go through the escaping code
  // and its failures as well.
  Pal_Properties_setString(w->ctx, store, "s", (const uint16_t *)u"x-\n", 1);
  Pal_Properties_setInt(w->ctx, store, "i", 3, 0);
  uint16_t *v = Pal_Properties_getString(w->ctx, store, "s", nullptr);
  Pal_Mem_free(v);
  Pal_Properties_finalise(w->ctx, store);
  return 0;
}

TEST_F(PropertiesTest, SurvivesEveryAllocationFailure) {
  // The file has two sections, so reading more than one is also exercised under failing
  // allocations.
  spit(file(), le(u"[default]\na=1\n[other]\nb=2\n"));
  Workload w{this, ctx};
  Pal_Mem_Test_Report r;
  // A result of 0 means that no failing allocation broke the workload; otherwise the report names
  // the allocation and the fault.
  EXPECT_EQ(Pal_Mem_Test_everyFailure(storeWorkload, &w, Pal_Mem_Test_AllowRecovery, &r), 0)
      << "allocation " << r.failedAt << " fault " << r.fault;
}

} // namespace
