// The presentation container: the current user atom, the edit chain and
// persist table, the fixed atoms, and opening whole files (crafted ones and
// the corpus's, the latter beside an independent decode in ppt_walker.py).
#include <gtest/gtest.h>

#include <dirent.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/print/pal_debug.h"
#include "libraries/powerpoint/ppt_file.h"
#include "libraries/powerpoint/tests/escher_records.h"
#include "libraries/word/tests/ole_test_util.h"

namespace {

// The helpers build the records of a presentation, and the tests feed them to the readers, first
// atom by atom and then as whole files. Records refer to each other by stream offset: the current
// user atom names the newest edit, each edit names its persist directory and the previous edit,
// and the directory maps ids to offsets. A target is therefore laid out before the record that
// names it, or its offset worked out by hand. Whole files are written as compound files by the
// PptOpen fixture, and the corpus test compares results with a separate decoder.
Bytes userEdit(uint32_t lastEdit, uint32_t directory, uint32_t docRef, uint32_t seed, uint32_t length = 28) {
  Bytes b = words({0x100, 0x03000000u | 0});
  b[4] = 0; // version
  b[5] = 0;
  b[6] = 0; // minor
  b[7] = 3; // major
  put32(b, lastEdit);
  put32(b, directory);
  put32(b, docRef);
  put32(b, seed);
  put16(b, 1);
  put16(b, 0);
  // The fields above fill 28 bytes. A length of 26 cuts off the last 16-bit word and 32 appends
  // zeros; the record header then states the resulting size.
  b.resize(length, 0);
  return record(PPT_RT_UserEditAtom, 0, b);
}

// Entries of (first id, offsets...).
Bytes persistDirectory(std::initializer_list<std::vector<uint32_t>> entries) {
  Bytes b;
  for (const auto &e : entries) {
    // The first id sits in the low 20 bits and the number of offsets above it: {1, 100, 200, 300}
    // starts with 0x00300001 and covers ids 1 to 3.
    put32(b, e[0] | (uint32_t)(e.size() - 1) << 20);
    for (size_t i = 1; i < e.size(); i++) put32(b, e[i]);
  }
  return record(PPT_RT_PersistDirectoryAtom, 0, b);
}

// The fixed part is 20 bytes. The name follows as single bytes without a terminator, so a reader
// can find relVersion behind it only through the name length stored earlier.
Bytes currentUser(uint32_t token, uint32_t offset, uint32_t relVersion = 8, const char *name = "me") {
  Bytes b = words({20, token, offset});
  put16(b, (uint32_t)strlen(name));
  put16(b, PPT_DocFileVersion);
  put16(b, 3);
  put16(b, 0);
  b.insert(b.end(), name, name + strlen(name));
  put32(b, relVersion);
  return record(PPT_RT_CurrentUserAtom, 0, b);
}

// The slide id is the fourth word, after the persist id, the flags and the text count.
Bytes slidePersist(uint32_t persistId, uint32_t slideId, uint32_t texts = 0) {
  return record(PPT_RT_SlidePersistAtom, 0, words({persistId, 0, texts, slideId, 0}));
}

// A stream of parts at known offsets; offsets of each part by index.
struct Layout {
  Bytes bytes;
  // Offsets in the order of the add calls, for tests that did not keep the return value.
  std::vector<uint32_t> at;
  // Returns where the part starts, so the next record can name it.
  uint32_t add(const Bytes &part) {
    at.push_back((uint32_t)bytes.size());
    bytes.insert(bytes.end(), part.begin(), part.end());
    return at.back();
  }
};

// Every slot starts at -1, meaning no offset, so the result shows which ids the walk really set.
// The table is returned even on failure, since entries read before the error must survive.
std::vector<int32_t> readTable(const Bytes &stream, const PPT_UserEdit &newest, uint32_t count, int *err) {
  std::vector<int32_t> table(count, -1);
  Escher_stream s;
  Escher_stream_from_memory(&s, stream.data(), (uint32_t)stream.size());
  *err = PPT_readPsrTable(&newest, &s, table.data(), count);
  return table;
}

// Reads the header and then the atom, as the atom reader expects the stream to stand just behind
// the header. EXPECT is used because this function returns a value, which ASSERT does not allow.
PPT_UserEdit decodeEdit(const Bytes &stream, uint32_t at) {
  Escher_stream s;
  Escher_stream_from_memory(&s, stream.data(), (uint32_t)stream.size());
  Escher_RecordHeader h;
  PPT_UserEdit e{};
  EXPECT_EQ(Escher_stream_seek(&s, at, 0), 0);
  EXPECT_EQ(Escher_readRecordHeader(&s, &h), 0);
  EXPECT_EQ(PPT_readUserEditAtom(&s, &h, &e), 0);
  return e;
}

TEST(PptPersist, NewestEditWinsAndIdsBeyondTheSeedAreSkipped) {
  Layout l;
  // The older edit lists ids 1..3 and 5; the newest lists 5 again, then an
  // entry with ids 9..10 beyond the seed, then id 4: that last entry must
  // still be decoded.
  uint32_t oldDir = l.add(persistDirectory({{1, 100, 200, 300}, {5, 500}}));
  uint32_t oldEdit = l.add(userEdit(0, oldDir, 1, 5));
  uint32_t newDir = l.add(persistDirectory({{5, 555}, {9, 900, 1000}, {4, 444}}));
  // The seed of 6 makes 7 slots, ids 0 to 6, so 9 and 10 fall outside.
  uint32_t newEdit = l.add(userEdit(oldEdit, newDir, 1, 6));
  PPT_UserEdit newest = decodeEdit(l.bytes, newEdit);
  EXPECT_EQ(newest.persistIdSeed, 6u);
  EXPECT_EQ(newest.offsetLastEdit, oldEdit);
  int err = -1;
  std::vector<int32_t> table = readTable(l.bytes, newest, 7, &err);
  EXPECT_EQ(err, 0);
  // Id 5 keeps 555 from the newest edit although the older one lists 500, ids 1 to 3 come from the
  // older edit, and 0 and 6 were never listed.
  EXPECT_EQ(table, (std::vector<int32_t>{-1, 100, 200, 300, 444, 555, -1}));
}

TEST(PptPersist, HostileChains) {
  // A chain that loops back on itself keeps what it read.
  {
    Layout l;
    uint32_t dirA = l.add(persistDirectory({{1, 11}}));
    uint32_t dirB = l.add(persistDirectory({{2, 22}}));
    uint32_t editA = (uint32_t)l.bytes.size();
    // An edit record is 8 bytes of header and 28 of body, so the second one starts 36 bytes on.
    // Its offset is needed before it exists, because the first edit points forward to it.
    uint32_t editB = editA + 36;
    l.add(userEdit(editB, dirA, 1, 3));
    l.add(userEdit(editA, dirB, 1, 3));
    int err = -1;
    // The walk reads B, then A, then meets B again and has to stop there. That is no error, and
    // both directories count.
    std::vector<int32_t> table = readTable(l.bytes, decodeEdit(l.bytes, editB), 4, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(table, (std::vector<int32_t>{-1, 11, 22, -1}));
  }
  // An edit naming itself as the previous one.
  {
    Layout l;
    uint32_t dir = l.add(persistDirectory({{1, 11}}));
    uint32_t edit = (uint32_t)l.bytes.size();
    l.add(userEdit(edit, dir, 1, 1));
    int err = -1;
    std::vector<int32_t> table = readTable(l.bytes, decodeEdit(l.bytes, edit), 2, &err);
    EXPECT_EQ(err, 0);
    // The directory was read before the walk noticed that the chain leads back to the same edit.
    EXPECT_EQ(table[1], 11);
  }
  // A directory past the stream, an older edit past the stream or of the
  // wrong type, a directory claiming more than the stream holds (its
  // entries that fit still count), a count running past the body.
  {
    Layout l;
    uint32_t dir = l.add(persistDirectory({{1, 11}}));
    // The offset is positive as a signed 32-bit number, so only a check against the stream's size
    // can reject it.
    l.add(userEdit(0, 0x7FFFFFF0u, 1, 1));
    int err = 0;
    readTable(l.bytes, decodeEdit(l.bytes, l.at[1]), 2, &err);
    EXPECT_NE(err, 0) << "directory past the stream";

    Layout m;
    dir = m.add(persistDirectory({{1, 11}}));
    m.add(userEdit(0x7FFFFFF0u, dir, 1, 1));
    std::vector<int32_t> table = readTable(m.bytes, decodeEdit(m.bytes, m.at[1]), 2, &err);
    EXPECT_NE(err, 0) << "older edit past the stream";
    EXPECT_EQ(table[1], 11) << "what was read before the failure stays";

    Layout n;
    n.add(Bytes(4, 0)); // offset 0 would end the chain
    dir = n.add(persistDirectory({{1, 11}}));
    // The directory's own offset is given as the previous edit, so the walk finds a real record
    // there, but of another type.
    n.add(userEdit(dir, dir, 1, 1));
    readTable(n.bytes, decodeEdit(n.bytes, n.at[2]), 2, &err);
    EXPECT_EQ(err, PPT_Err_Damaged) << "older edit of the wrong type";

    Bytes claim = persistDirectory({{1, 11}, {2, 22, 33}});
    // These are the low length bytes, making the claim 65535 instead of 20. Both entries lie
    // complete in the stream, so all three offsets must still arrive.
    claim[4] = 0xFF; // the body claims far more than the stream holds
    claim[5] = 0xFF;
    // The edit comes first so that the directory ends the stream.
    Layout p;
    // 36 is the size of this edit, so the directory added next starts exactly there.
    uint32_t editAt = p.add(userEdit(0, 36, 1, 3));
    p.add(claim);
    table = readTable(p.bytes, decodeEdit(p.bytes, editAt), 4, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(table, (std::vector<int32_t>{-1, 11, 22, 33}));

    Layout q;
    Bytes overrun = persistDirectory({{1, 11}});
    overrun[8 + 3] = 0x00;
    // The count is in the top 12 bits of the entry's first word, so 0x50 in its third byte turns
    // 0x00100001 into 0x00500001.
    overrun[8 + 2] = 0x50; // count 5 with one offset
    uint32_t qd = q.add(overrun);
    uint32_t qe = q.add(userEdit(0, qd, 1, 3));
    table = readTable(q.bytes, decodeEdit(q.bytes, qe), 4, &err);
    EXPECT_EQ(err, 0);
    // An entry that does not fit is dropped whole: even id 1, whose offset is present, stays
    // unset, and the walk still returns 0.
    EXPECT_EQ(table, (std::vector<int32_t>{-1, -1, -1, -1}));
  }
}

TEST(PptPersist, OverlappingDirectoriesEndTheWalk) {
  // The newest directory claims the rest of the stream, which covers the
  // older directory: together they claim more than the stream holds, so
  // the older one is not read. With an honest length it is.
  for (bool honest : {false, true}) {
    Layout l;
    l.add(Bytes(4, 0));
    Bytes newestDir = persistDirectory({{1, 11}});
    if (!honest) newestDir[5] = 0x10; // 1 MiB and more
    uint32_t d1 = l.add(newestDir);
    uint32_t d2 = l.add(persistDirectory({{2, 22, 33, 44}}));
    uint32_t older = l.add(userEdit(0, d2, 1, 3));
    uint32_t newest = l.add(userEdit(older, d1, 1, 3));
    int err = -1;
    // The altered length is 0x1008, or 4104 bytes, against a stream of 116. The newest directory's
    // one entry is still read, but nothing is left for the older one. Stopping for this reason is
    // not an error.
    std::vector<int32_t> table = readTable(l.bytes, decodeEdit(l.bytes, newest), 5, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(table, honest ? (std::vector<int32_t>{-1, 11, 22, 33, 44}) : (std::vector<int32_t>{-1, 11, -1, -1, -1}));
  }
}

TEST(PptAtoms, UserEditSizesAndCurrentUserVersions) {
  struct EditCase {
    uint32_t length;
    int expect;
  } edits[] = {{26, 0}, {28, 0}, {27, PPT_Err_Damaged}, {32, PPT_Err_Damaged}, {0, PPT_Err_Damaged}};
  for (const EditCase &c : edits) {
    Bytes r = userEdit(7, 8, 9, 10, c.length);
    Escher_stream s;
    Escher_stream_from_memory(&s, r.data(), (uint32_t)r.size());
    Escher_RecordHeader h;
    ASSERT_EQ(Escher_readRecordHeader(&s, &h), 0);
    PPT_UserEdit e{};
    // A marker value: if the atom is rejected it must still be there, which shows that nothing was
    // written.
    e.persistIdSeed = 0xDEAD;
    EXPECT_EQ(PPT_readUserEditAtom(&s, &h, &e), c.expect) << c.length;
    EXPECT_EQ(e.persistIdSeed, c.expect == 0 ? 10u : 0xDEADu) << c.length;
    if (c.expect == 0) {
      EXPECT_EQ(e.majorVersion, 3u);
    }
  }
  // A truncated 28-byte atom is a stream error, and nothing is written.
  Bytes r = userEdit(7, 8, 9, 10, 28);
  // The header still claims 28 bytes, so the size check passes and the read itself has to fail.
  r.resize(r.size() - 3);
  Escher_stream s;
  Escher_stream_from_memory(&s, r.data(), (uint32_t)r.size());
  Escher_RecordHeader h;
  ASSERT_EQ(Escher_readRecordHeader(&s, &h), 0);
  PPT_UserEdit e{};
  EXPECT_NE(PPT_readUserEditAtom(&s, &h, &e), 0);
  EXPECT_EQ(PPT_readUserEditAtom(nullptr, &h, &e), 16);

  struct UserCase {
    uint32_t rel;
    int expect;
  } users[] = {{8, 0}, {10, 0}, {7, PPT_Err_Damaged}, {11, PPT_Err_Damaged}};
  for (const UserCase &c : users) {
    Bytes b = currentUser(PPT_HeaderToken_Plain, 1234, c.rel, "someone");
    // The stream starts behind the 8-byte header because this reader takes the body alone.
    Escher_stream cs;
    Escher_stream_from_memory(&cs, b.data() + 8, (uint32_t)b.size() - 8);
    PPT_CurrentUser *u = nullptr;
    std::string printed;
    // The lambda captures nothing, so it converts to a plain function pointer, and the string
    // reaches it through the data argument. The capture has to be removed before printed goes out
    // of scope.
    Pal_Debug_setCapture([](const char *text, void *data) { *(std::string *)data += text; }, &printed);
    EXPECT_EQ(PPT_readCurrentUserAtom(&cs, &u), c.expect) << c.rel;
    Pal_Debug_setCapture(nullptr, nullptr);
    if (c.rel == 11) {
      // A version above the accepted 8 to 10 is also reported as eight hex digits.
      EXPECT_EQ(printed, "\nVersion 0000000b\n");
    }
    if (c.expect == 0) {
      ASSERT_NE(u, nullptr);
      EXPECT_STREQ(u->userName, "someone");
      EXPECT_EQ(u->offsetToCurrentEdit, 1234u);
      EXPECT_EQ(u->relVersion, c.rel);
      // The name is part of the same allocation as far as the caller is concerned: one free
      // releases the whole user record.
      Pal_Mem_free(u);
    } else {
      EXPECT_EQ(u, nullptr);
    }
  }
  // A name running past the stream.
  Bytes b = currentUser(PPT_HeaderToken_Plain, 0, 8, "someone");
  Escher_stream cs;
  // 24 bytes hold the fixed 20 and only four of the seven letters in the name.
  Escher_stream_from_memory(&cs, b.data() + 8, 24);
  PPT_CurrentUser *u = nullptr;
  EXPECT_NE(PPT_readCurrentUserAtom(&cs, &u), 0);
  EXPECT_EQ(u, nullptr);
}

TEST(PptAtoms, TransitionsMapping) {
  // Inputs come first, then the expected kind, variant and speed. Speeds 0 to 5 pass unchanged,
  // while 6 and 9 become 1. The kind is often the type itself, but 13 becomes 12 and 26 becomes
  // 22, so the two numberings must not be mixed.
  struct Case {
    unsigned type, direction, speed;
    uint32_t kind, variant, outSpeed;
  } cases[] = {
      {0, 1, 0, 15, 32, 0},  {0, 0, 2, 15, 0, 2},    {2, 0, 3, 2, 16, 3},   {2, 1, 4, 2, 15, 4},
      {3, 1, 5, 3, 16, 5},   {4, 7, 6, 4, 8, 1},     {4, 8, 1, 4, 1, 1},    {7, 3, 9, 7, 4, 1},
      {9, 5, 0, 9, 6, 0},    {9, 2, 0, 9, 5, 0},     {10, 3, 0, 10, 4, 0},  {10, 4, 0, 10, 1, 0},
      {11, 1, 0, 11, 14, 0}, {13, 2, 0, 12, 22, 0},  {13, 9, 0, 12, 20, 0}, {20, 1, 0, 20, 2, 0},
      {21, 1, 0, 14, 16, 0}, {26, 8, 0, 22, 31, 0},  {26, 2, 0, 22, 28, 0}, {26, 5, 0, 22, 30, 0},
      {27, 0, 0, 13, 0, 0},  {19, 0, 0, 21, 0, 0},   {12, 1, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    unsigned char body[16] = {0};
    body[0] = 10; // slide time
    // In the 16-byte body the direction comes before the type. Bytes 10 and 11 form the
    // little-endian flags 0x1234, and the speed is byte 12.
    body[8] = (unsigned char)c.direction;
    body[9] = (unsigned char)c.type;
    body[10] = 0x34;
    body[11] = 0x12;
    body[12] = (unsigned char)c.speed;
    Escher_stream s;
    Escher_stream_from_memory(&s, body, sizeof body);
    PPT_Transition t{};
    ASSERT_EQ(PPT_readSSSlideInfoAtom(&s, &t), 0);
    EXPECT_EQ(t.kind, c.kind) << c.type << "/" << c.direction;
    EXPECT_EQ(t.variant, c.variant) << c.type << "/" << c.direction;
    EXPECT_EQ(t.speed, c.outSpeed) << c.speed;
    EXPECT_EQ(t.flags, 0x1234u);
    EXPECT_EQ(t.slideTime, 10u);
  }
  // An unknown effect leaves the variant as it was.
  PPT_Transition t{};
  t.variant = 7;
  // Type 12 has no counterpart: the kind becomes 0, and a caller that reuses the struct keeps its
  // old variant.
  PPT_translateTransition(12, 1, 1, &t);
  EXPECT_EQ(t.kind, 0u);
  EXPECT_EQ(t.variant, 7u);
}

TEST(PptAtoms, FixedLayoutsAndNames) {
  // The second and third words are eight placeholder bytes, lowest first: 0x0E0D0100 gives 0, 1,
  // 13 and 14, and the next word starts with 0x13.
  Bytes slide = words({16, 0x0E0D0100u, 0x00000013u, 0x80000004u, 0x101});
  put16(slide, 0x5);
  put16(slide, 0);
  Escher_stream s;
  Escher_stream_from_memory(&s, slide.data(), (uint32_t)slide.size());
  PPT_SlideAtom a{};
  ASSERT_EQ(PPT_readSlideAtom(&s, &a), 0);
  EXPECT_EQ(a.geom, 16u);
  EXPECT_EQ(a.placeholders[0], 0u);
  EXPECT_EQ(a.placeholders[1], 1u);
  EXPECT_EQ(a.placeholders[2], 13u);
  EXPECT_EQ(a.placeholders[3], 14u);
  EXPECT_EQ(a.placeholders[4], 0x13u);
  EXPECT_EQ(a.masterIdRef, 0x80000004u);
  EXPECT_EQ(a.notesIdRef, 0x101u);
  // The flag word 5 has bits 0 and 2 set, so the master's objects and background are followed but
  // not its scheme.
  EXPECT_EQ(a.fMasterObjects + a.fMasterScheme * 2 + a.fMasterBackground * 4, 5u);

  Bytes document = words({5760, 4320, 4320, 5760, 1, 2, 7, 0});
  // The slide number is signed 16-bit; read as unsigned it would be 65535.
  put16(document, 0xFFFF); // first slide number -1
  put16(document, 3);
  document.insert(document.end(), {1, 0, 1, 0});
  Escher_stream_from_memory(&s, document.data(), (uint32_t)document.size());
  PPT_DocumentAtom d{};
  ASSERT_EQ(PPT_readDocumentAtom(&s, &d), 0);
  EXPECT_EQ(d.slideWidth, 5760);
  EXPECT_EQ(d.notesMasterPersistIdRef, 7u);
  EXPECT_EQ(d.firstSlideNumber, -1);
  EXPECT_EQ(d.slideSizeType, 3u);
  EXPECT_EQ(d.fRightToLeft, 1u);
  // The whole atom takes 40 bytes, so a single missing byte must fail the read.
  Escher_stream_from_memory(&s, document.data(), 39);
  EXPECT_NE(PPT_readDocumentAtom(&s, &d), 0) << "truncated";

  Bytes scheme = words({0x00112233, 0x7F445566, 0, 0, 0, 0, 0, 0xFFFFFFFF});
  Escher_stream_from_memory(&s, scheme.data(), (uint32_t)scheme.size());
  unsigned char colours[32];
  ASSERT_EQ(PPT_readColorSchemeAtom(&s, colours), 0);
  EXPECT_EQ(colours[0], 0x33);
  // The fourth byte of each colour is set to 255 whatever the record holds, here 0x00 for the
  // first colour and 0x7F for the second.
  EXPECT_EQ(colours[3], 255);
  EXPECT_EQ(colours[7], 255);

  EXPECT_STREQ(PPT_placeholderIDName(0), "None");
  EXPECT_STREQ(PPT_placeholderIDName(24), "MediaClip");
  EXPECT_STREQ(PPT_placeholderIDName(25), "Invalid");
  EXPECT_STREQ(PPT_SSSlideLayoutFlagName(18), "VTitleOnRight_BodyOnLeftSplitIn2Rows");
  EXPECT_STREQ(PPT_SSSlideLayoutFlagName(19), "Invalid SSSlideLayoutFlag");
  // Placeholder kinds 12 to 18 are the text ones. The loop goes on past 24, the last named kind,
  // so unknown ones must answer no.
  for (uint32_t k = 0; k < 30; k++) EXPECT_EQ(PPT_placeholder_is_text(k), k >= 12 && k <= 18) << k;
}

Bytes cstring(uint32_t instance, const char16_t *text) {
  Bytes b;
  // The text is stored as UTF-16 units without a terminator; its length follows from the record's
  // size.
  for (const char16_t *p = text; *p != 0; p++) put16(b, *p);
  return record(PPT_RT_CString, instance, b);
}

// Turns a missing string into visible text, so a comparison fails with a readable message instead
// of reading through null.
std::u16string str(const uint16_t *s) { return s == nullptr ? u"<null>" : std::u16string((const char16_t *)s); }

TEST(PptAtoms, HeadersFootersAndFonts) {
  struct Case {
    const char *name;
    Bytes body;
    int expect;
  };
  // Format 2 and flags 0x2B, that is 1 + 2 + 8 + 32: date, today's date, slide number and footer.
  // The bits for user date and header are clear, yet their strings below must still be stored.
  Bytes atom = record(4058, 0, Bytes{2, 0, 0x2B, 0});
  Case cases[] = {
      {"atom and strings", join({atom, cstring(0, u"day"), cstring(2, u"foot"), cstring(1, u"head"), cstring(2, u"ft")}),
       0},
      {"atom of 5 bytes", record(4058, 0, Bytes{2, 0, 0x2B, 0, 0}), PPT_Err_Damaged},
      {"child not a string", join({atom, record(4058, 0, Bytes{1, 2, 3, 4})}), PPT_Err_Damaged},
  };
  for (Case &c : cases) {
    PPT_HeadersFooters hf{};
    // Set beforehand so that only a successful read clears it; after a failure it must still be 1.
    hf.unread = 1;
    Escher_stream s;
    Escher_stream_from_memory(&s, c.body.data(), (uint32_t)c.body.size());
    EXPECT_EQ(PPT_headersFooters_read(&hf, &s, (uint32_t)c.body.size()), c.expect) << c.name;
    EXPECT_EQ(hf.unread, c.expect == 0 ? 0u : 1u) << c.name;
    if (c.expect == 0) {
      EXPECT_EQ(hf.formatId, 2u);
      EXPECT_EQ(hf.fHasDate + hf.fHasTodayDate * 2 + hf.fHasUserDate * 4 + hf.fHasSlideNumber * 8 +
                    hf.fHasHeader * 16 + hf.fHasFooter * 32,
                0x2Bu);
      EXPECT_EQ(str(hf.userDate), u"day");
      EXPECT_EQ(str(hf.footer), u"ft") << "a later string replaces an earlier one";
      EXPECT_EQ(str(hf.header), u"head");
    }
    // Needed after a failed read as well, because strings may have been stored before the damaged
    // child was met.
    PPT_headersFooters_finalise(&hf);
  }
  // A container claiming more than its children hold stops at the stream.
  Bytes body = join({atom, cstring(0, u"day")});
  PPT_HeadersFooters hf{};
  hf.unread = 1;
  Escher_stream s;
  Escher_stream_from_memory(&s, body.data(), (uint32_t)body.size());
  EXPECT_NE(PPT_headersFooters_read(&hf, &s, (uint32_t)body.size() + 100), 0);
  PPT_headersFooters_finalise(&hf);

  // The name fills 32 UTF-16 units, zero padded, and four single bytes follow, which makes 68. In
  // pitchFamily the low four bits are the pitch and the high four the family: 0x12 is pitch 2,
  // family 1.
  auto entity = [](uint32_t instance, const char16_t *name, uint8_t pitchFamily, uint32_t length = 68) {
    Bytes b;
    size_t n = std::char_traits<char16_t>::length(name);
    for (size_t i = 0; i < 32; i++) put16(b, i < n ? name[i] : 0);
    b.push_back(2);
    b.push_back(0);
    b.push_back(4);
    b.push_back(pitchFamily);
    b.resize(length, 0);
    return record(PPT_RT_FontEntityAtom, instance, b);
  };
  // Instance 5 has no slot; a record running past the body ends it.
  Bytes collection = join({entity(1, u"Symbol", 0x12), entity(0, u"Arial", 0x22), entity(5, u"Lost", 0),
                           record(4024, 0, Bytes{1, 2})});
  Bytes cut = collection;
  Bytes tail = entity(0, u"Tail", 0);
  // Leaves the last record 10 bytes short, so neither its font nor its claim on slot 0 may count.
  cut.insert(cut.end(), tail.begin(), tail.end() - 10);
  PPT_FontEntity *fonts = nullptr;
  uint32_t count = 99;
  ASSERT_EQ(PPT_parseFontEntities(cut.data(), (uint32_t)cut.size(), &fonts, &count), 0);
  // Three whole font atoms give three slots, 0 to 2. The instance picks the slot, so the atoms may
  // come in any order, and instance 5 lies outside.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(str(fonts[0].name), u"Arial");
  EXPECT_EQ(str(fonts[1].name), u"Symbol");
  EXPECT_EQ(fonts[0].family, 2u);
  EXPECT_EQ(fonts[1].pitch, 2u);
  EXPECT_EQ(fonts[1].charSet, 2u);
  EXPECT_EQ(str(fonts[2].name), u"") << "the slot of the lost instance stays empty";
  // A second parse replaces (and frees) the first table.
  ASSERT_EQ(PPT_parseFontEntities(collection.data(), 0, &fonts, &count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(fonts, nullptr);
}

// ---- Whole files.

class PptOpen : public MemFsTest {
protected:
  // Builds a compound file in the memory file service with one stream per pair. Tests omit a
  // stream or damage its bytes to get broken files.
  void write(const std::string &name, const std::vector<std::pair<const char *, Bytes>> &streams) {
    Url *url = MemFs_url(name);
    Ole_docFile *doc = nullptr;
    ASSERT_EQ(Ole_docFile_create(url, &doc, ctx), 0);
    Url_destroy(url);
    for (const auto &st : streams) {
      Ole_stream *s = nullptr;
      std::u16string n = U(st.first);
      ASSERT_EQ(Ole_stream_createByName(doc, &s, 0, W(n)), 0);
      // An empty entry still creates its stream; only the write is left out.
      if (!st.second.empty()) {
        ASSERT_EQ(Ole_stream_writeGeneric(s, st.second.data(), (uint32_t)st.second.size()), 0);
      }
      ASSERT_EQ(Ole_stream_close(&s), 0);
    }
    ASSERT_EQ(Ole_docFile_sync(doc), 0);
    ASSERT_EQ(Ole_docFile_close(&doc), 0);
  }
  // Opens name as a presentation; the compound file stays open in doc.
  int open(const std::string &name, PPT_File *file) {
    // Leaves the compound file in the fixture because the presentation goes on reading from it, so
    // close the PPT_File first.
    Url *url = MemFs_url(name);
    EXPECT_EQ(Ole_docFile_open(url, &doc, ctx), 0);
    Url_destroy(url);
    return doc == nullptr ? -1 : PPT_File_open(doc, file);
  }
  void TearDown() override {
    // Done before the base class cleans up, while the context the file was opened with still
    // exists.
    if (doc != nullptr) Ole_docFile_close(&doc);
    MemFsTest::TearDown();
  }
  Ole_docFile *doc = nullptr;
};

// A presentation of two slides and one master; its newest edit offset.
Bytes presentation(uint32_t *newest, uint32_t docRef = 1, uint32_t seed = 4) {
  Layout l;
  // The text header between the two persist atoms is there to be passed over when the list is
  // read.
  Bytes slides = container(PPT_RT_SlideListWithText,
                           {slidePersist(3, 256, 1), record(PPT_RT_TextHeaderAtom, 0, words({1})), slidePersist(4, 257)});
  // Instance 1 marks the list of masters; the slides use instance 0.
  Bytes masters = container(PPT_RT_SlideListWithText, {slidePersist(2, 0x80000001u)}, 1);
  uint32_t document = l.add(container(PPT_RT_Document, {record(PPT_RT_DocumentAtom, 0, Bytes(40, 0)), masters, slides}));
  uint32_t slide = l.add(container(PPT_RT_Slide, {}));
  // One entry covers ids 1 to 4: the document, then the same empty slide container three times.
  // The slides and the master can share it because the tests never look inside.
  uint32_t dir = l.add(persistDirectory({{1, document, slide, slide, slide}}));
  *newest = l.add(userEdit(0, dir, docRef, seed));
  return l.bytes;
}

TEST_F(PptOpen, FindsTheDocumentAndItsSlideLists) {
  uint32_t newest = 0;
  Bytes stream = presentation(&newest);
  write("good.ppt", {{"Current User", currentUser(PPT_HeaderToken_Plain, newest)}, {"PowerPoint Document", stream}});
  PPT_File f;
  ASSERT_EQ(open("good.ppt", &f), 0);
  EXPECT_EQ(f.documentOffset, 0u);
  EXPECT_EQ(f.documentHeader.type, PPT_RT_Document);
  // The seed of 4 plus the unused id 0.
  EXPECT_EQ(f.persistCount, 5u);
  EXPECT_STREQ(f.user->userName, "me");
  PPT_SlidePersist *list = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(PPT_File_slideList(&f, 0, &list, &count), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(list[0].persistIdRef, 3u);
  EXPECT_EQ(list[0].cTexts, 1u);
  EXPECT_EQ(list[1].slideId, 257u);
  // The caller owns each returned list and frees it apart from the file.
  Pal_Mem_free(list);
  ASSERT_EQ(PPT_File_slideList(&f, 1, &list, &count), 0);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0].slideId, 0x80000001u);
  Pal_Mem_free(list);
  // The document has no list with instance 2, which is an empty result and not an error.
  ASSERT_EQ(PPT_File_slideList(&f, 2, &list, &count), 0);
  EXPECT_EQ(count, 0u);
  uint32_t offset = 0;
  // Id 0 is inside the table but was never given an offset; 5 is the first id past its end. Both
  // are damage to the caller.
  EXPECT_EQ(PPT_File_resolve(&f, 0, &offset), PPT_Err_Damaged);
  EXPECT_EQ(PPT_File_resolve(&f, 5, &offset), PPT_Err_Damaged);
  PPT_File_close(&f);
}

TEST_F(PptOpen, DamagedFilesEndWithTheirCodes) {
  uint32_t newest = 0;
  Bytes stream = presentation(&newest);
  uint32_t unsetNewest = 0, beyondNewest = 0, hugeNewest = 0;
  Bytes unset = presentation(&unsetNewest, 0);             // id 0 never set
  Bytes beyond = presentation(&beyondNewest, 9, 4);         // past the table
  Bytes huge = presentation(&hugeNewest, 1, 0xFFFFFFFFu);   // a seed far past the stream
  Bytes wrongType = currentUser(PPT_HeaderToken_Plain, newest);
  // Changes the low byte of the record type and leaves the length and body intact.
  wrongType[2] = 0x01;
  Bytes badToken = currentUser(0x12345678u, newest);
  Bytes shortUser = currentUser(PPT_HeaderToken_Plain, newest);
  // Keeps the header and 12 bytes of the body, so the read ends inside the fixed fields.
  shortUser.resize(20);
  struct Case {
    const char *name;
    std::vector<std::pair<const char *, Bytes>> streams;
    int expect; // -2: any failure
  } cases[] = {
      {"encrypted", {{"Current User", currentUser(PPT_HeaderToken_Encrypted, newest)}, {"PowerPoint Document", stream}},
       PPT_Err_Encrypted},
      {"no current user", {{"PowerPoint Document", stream}}, PPT_Err_NoCurrentUser},
      {"no document", {{"Current User", currentUser(PPT_HeaderToken_Plain, newest)}}, PPT_Err_NoDocumentStream},
      {"current user type", {{"Current User", wrongType}, {"PowerPoint Document", stream}}, PPT_Err_Damaged},
      // Before PowerPoint 97 the stream held the user's name behind its length.
      {"a name only, as before 97", {{"Current User", Bytes{11, 0, 0, 0, 'D', 'a', 'n', 'i', 'e', 'l', ' ', 'N', 'o', 'l', 'l'}},
                                     {"PowerPoint Document", stream}},
       PPT_Err_NoCurrentUser},
      {"header token", {{"Current User", badToken}, {"PowerPoint Document", stream}}, PPT_Err_Damaged},
      {"short current user", {{"Current User", shortUser}, {"PowerPoint Document", stream}}, -2},
      {"edit offset not an edit", {{"Current User", currentUser(PPT_HeaderToken_Plain, 0)}, {"PowerPoint Document", stream}},
       PPT_Err_Damaged},
      {"edit offset past the stream",
       {{"Current User", currentUser(PPT_HeaderToken_Plain, 0x40000000u)}, {"PowerPoint Document", stream}}, -2},
      {"document id unset", {{"Current User", currentUser(PPT_HeaderToken_Plain, unsetNewest)}, {"PowerPoint Document", unset}},
       PPT_Err_Damaged},
      {"document id past the table",
       {{"Current User", currentUser(PPT_HeaderToken_Plain, beyondNewest)}, {"PowerPoint Document", beyond}},
       PPT_Err_Damaged},
  };
  int i = 0;
  for (Case &c : cases) {
    // Each row gets its own file name, so no row can see streams left by another.
    std::string name = "bad" + std::to_string(i++) + ".ppt";
    write(name, c.streams);
    PPT_File f;
    int err = open(name, &f);
    if (c.expect == -2) {
      EXPECT_NE(err, 0) << c.name;
    } else {
      EXPECT_EQ(err, c.expect) << c.name;
    }
    // A failed open must leave nothing behind, which is why the loop closes only the compound file
    // and not f.
    EXPECT_EQ(f.persist, nullptr) << c.name;
    Ole_docFile_close(&doc);
  }
  // A seed far beyond the stream is bounded by the stream's size.
  write("huge.ppt", {{"Current User", currentUser(PPT_HeaderToken_Plain, hugeNewest)}, {"PowerPoint Document", huge}});
  PPT_File f;
  ASSERT_EQ(open("huge.ppt", &f), 0);
  // The stream is 240 bytes, so the table gets 30 slots. Seed plus one, used elsewhere, would wrap
  // to 0 in 32 bits for this seed.
  EXPECT_EQ(f.persistCount, (uint32_t)huge.size() / 8);
  PPT_File_close(&f);
}

// ---- The corpus, beside the independent decode.

std::vector<std::string> corpusPresentations() {
  std::vector<std::string> out;
  std::string dir = std::string(KELDA_CORPUS_DIR) + "/ppt";
  DIR *d = opendir(dir.c_str());
  // A missing corpus folder gives an empty list, which the test takes as a reason to skip, not to
  // fail.
  if (d == nullptr) return out;
  while (dirent *e = readdir(d)) {
    std::string name = e->d_name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".ppt") out.push_back(dir + "/" + name);
  }
  closedir(d);
  // readdir promises no order, so sorting keeps runs comparable.
  std::sort(out.begin(), out.end());
  return out;
}

std::map<std::string, std::vector<std::string>> walkerLines(const std::vector<std::string> &files) {
  std::map<std::string, std::vector<std::string>> out;
  std::string command =
      std::string("/usr/bin/python3 ") + KELDA_SOURCE_DIR + "/libraries/powerpoint/tests/ppt_walker.py";
  // All files go to one Python process. The quotes keep a path with spaces in one argument.
  for (const std::string &f : files) command += " '" + f + "'";
  FILE *p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char line[4096];
  std::string current;
  while (fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line starting with FILE switches the key, and the lines up to the next one belong to that
    // path. The key is the full path as passed in, which the lookup in the test relies on.
    if (s.rfind("FILE ", 0) == 0)
      current = s.substr(5);
    else
      out[current].push_back(s);
  }
  pclose(p);
  return out;
}

TEST_F(PptOpen, CorpusAgreesWithAnIndependentDecode) {
  std::vector<std::string> files = corpusPresentations();
  if (files.empty()) GTEST_SKIP() << "no corpus";
  std::map<std::string, std::vector<std::string>> expected = walkerLines(files);
  // No output at all means that the script could not run, so there is nothing to compare with.
  if (expected.empty()) GTEST_SKIP() << "python3-olefile not available";
  int opened = 0;
  for (const std::string &path : files) {
    std::string name = path.substr(path.rfind('/') + 1);
    // Copies the file into the memory file service under its bare name, so it is opened the same
    // way as the crafted ones.
    MemFs_files()[name].data = ReadFileBytes(path);
    Url *url = MemFs_url(name);
    int oleErr = Ole_docFile_open(url, &doc, ctx);
    Url_destroy(url);
    const std::vector<std::string> &want = expected[path];
    ASSERT_FALSE(want.empty()) << name;
    if (oleErr != 0) {
      // If the compound file itself cannot be opened, the other decoder must have failed on it
      // too.
      EXPECT_EQ(want[0].rfind("ERROR", 0), 0u) << name << ": olefile read what we could not";
      continue;
    }
    PPT_File f;
    int err = PPT_File_open(doc, &f);
    // Both sides have to refuse the same files; only for encryption is the reason compared as
    // well.
    if (want[0].rfind("ERROR", 0) == 0) {
      EXPECT_NE(err, 0) << name << " " << want[0];
      if (want[0] == "ERROR encrypted") {
        EXPECT_EQ(err, PPT_Err_Encrypted) << name;
      }
    } else {
      ASSERT_EQ(err, 0) << name;
      opened++;
      std::vector<std::string> got;
      // The lines have to match the script's in format and order: the document, persist entries by
      // rising id, then slides for instances 0, 1 and 2.
      got.push_back("DOC " + std::to_string(f.documentOffset));
      // Slots holding -1 have no offset and are left out. Offsets are stored signed but printed as
      // unsigned, so one above 2 GiB does not turn negative.
      for (uint32_t id = 0; id < f.persistCount; id++)
        if (f.persist[id] != -1) got.push_back("PERSIST " + std::to_string(id) + " " + std::to_string((uint32_t)f.persist[id]));
      for (uint32_t instance = 0; instance < 3; instance++) {
        PPT_SlidePersist *list = nullptr;
        uint32_t count = 0;
        ASSERT_EQ(PPT_File_slideList(&f, instance, &list, &count), 0) << name;
        for (uint32_t i = 0; i < count; i++) {
          std::ostringstream line;
          line << "SLIDE " << instance << " " << list[i].persistIdRef << " " << list[i].flags << " " << list[i].cTexts
               << " " << list[i].slideId;
          got.push_back(line.str());
        }
        Pal_Mem_free(list);
      }
      EXPECT_EQ(got, want) << name;
      PPT_File_close(&f);
    }
    Ole_docFile_close(&doc);
  }
  // Files that both decoders refuse count as agreement, so this makes sure enough were really
  // opened and compared.
  EXPECT_GT(opened, 10);
}

} // namespace
