// URL lists: ordering, secret entries, finding, autocompletion, categories,
// thumbnails and list files, hostile ones included.
#include "libraries/dataproviders/history/url_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libraries/dataproviders/tests/history_fixture.h"
#include "libraries/strings/containers/list.h"

namespace {

// Checks URL lists by changing them through the list calls and then reading back the order, the
// entries or the files left on disk. Each test gets a fresh list, made after the base fixture is
// up and destroyed before it goes down, because both steps use its context. Helpers fill the list,
// flatten its titles into one string for comparison, and encode 32-bit numbers, so that list files
// can be built byte by byte and given wrong lengths on purpose. Tests that read a file back do so
// into a second list, which they destroy themselves.
class UrlLists : public HistoryFiles {
protected:
  void SetUp() override {
    HistoryFiles::SetUp();
    ASSERT_EQ(UrlList_create(ctx, &list, 4, 4, 0), 0);
  }
  void TearDown() override {
    UrlList_destroy(ctx, &list, 1);
    HistoryFiles::TearDown();
  }
  UrlListItem *add(const char *url, const char *title, uint32_t date, uint32_t order = UrlList_Order_Tail) {
    std::u16string t = w(title);
    // The list is handed a copy of the title, since t is gone once this returns.
    return UrlList_add(list, Url_createFromUtf8(url), ustrdup((const uint16_t *)t.c_str()), date, order);
  }
  // Walks from a null start, so titles come in list order, each followed by a space: a, c, b give
  // "a c b ", and expected strings need that last space too. Without an argument it reads the
  // fixture's list.
  std::string titles(UrlList *l = nullptr) {
    if (l == nullptr) l = list;
    std::string out;
    for (UrlListItem *e = UrlList_getNext(l, nullptr); e != nullptr; e = UrlList_getNext(l, e))
      out += narrow(e->title) + " ";
    return out;
  }
  // Low byte first: 5 becomes the bytes 05 00 00 00. The braced list carries its own length, so
  // zero bytes stay in the string instead of ending it.
  std::string le32(uint32_t v) { return std::string({(char)v, (char)(v >> 8), (char)(v >> 16), (char)(v >> 24)}); }
  UrlList *list = nullptr;
};

TEST_F(UrlLists, OrdersHoldWhenFieldsChange) {
  ASSERT_NE(add("http://a/", "b", 3, UrlList_Order_Date), nullptr);
  ASSERT_NE(add("http://b/", "a", 1, UrlList_Order_Date), nullptr);
  UrlListItem *c = add("http://c/", "c", 2, UrlList_Order_Date);
  // The dates are 3, 1 and 2 for b, a and c, so insertion by date gives a, c, b whatever the order
  // of the calls.
  EXPECT_EQ(titles(), "a c b ");
  ASSERT_EQ(UrlList_sortByTitle(list, 1), 0);
  EXPECT_EQ(list->order, (uint32_t)(UrlList_Order_Title | UrlList_Order_Descending));
  EXPECT_EQ(titles(), "c b a ");
  // A changed title moves before the first smaller one; the smallest goes last.
  UrlList_setTitle(list, c, ustrdupchar("aa"), nullptr);
  EXPECT_EQ(titles(), "b aa a ");
  UrlList_setTitle(list, c, ustrdupchar("0"), nullptr);
  EXPECT_EQ(titles(), "b a 0 ");
  UrlList_sortByDate(list, 0);
  // Dates were a=1, this entry=2, b=3; raising 2 to 10 must move the entry behind b without
  // another sort call.
  UrlList_setDate(list, c, 10);
  EXPECT_EQ(titles(), "a b 0 ");
  // Getters accept a null entry and answer with a neutral value, and adding without a URL is
  // refused with null.
  EXPECT_EQ(UrlList_getXpos(nullptr), -1);
  EXPECT_EQ(UrlList_getTitle(nullptr), nullptr);
  EXPECT_EQ(UrlList_add(list, nullptr, ustrdupchar("x"), 1, 0), nullptr);
}

TEST_F(UrlLists, SecretEntriesHideWhileLocked) {
  add("http://a/", "open", 1);
  UrlListItem *s = add("http://s/", "secret", 2);
  UrlList_setFlags(list, s, 1, UrlList_Flag_Secret);
  UrlList_lockSecret(list);
  // Locking hides the entry from access by index and by URL but does not remove it: the size still
  // counts both, so a loop up to the size must expect null entries.
  EXPECT_EQ(UrlList_getByIndex(list, 1), nullptr);
  EXPECT_EQ(UrlList_getSize(list), 2);
  Url *u = Url_createFromUtf8("http://s/");
  EXPECT_EQ(UrlList_findByUrl(list, u, Url_All, nullptr), nullptr);
  UrlList_unlockSecret(list);
  // The same pointer comes back after unlocking, so entry pointers stay valid across a lock.
  EXPECT_EQ(UrlList_findByUrl(list, u, Url_All, nullptr), s);
  Url_destroy(u);
}

TEST_F(UrlLists, FindMultipleAndAutocompletion) {
  for (int i = 0; i < 10; i++) {
    // The sites go in from 9 down to 0, so a sorted result cannot simply be the order of
    // insertion.
    std::string url = "http://www.site" + std::to_string(9 - i) + ".com/page";
    add(url.c_str(), "t", (uint32_t)i);
  }
  add("https://other.org/", "o", 20);
  UrlList *found = nullptr;
  auto complete = [&](const char *typed, int max) {
    // Frees the result of the previous call, as found is shared by all the calls; on the first
    // call it is still null. The last result is freed at the end of the test.
    UrlList_destroy(ctx, &found, 1);
    std::u16string t = w(typed);
    EXPECT_EQ(UrlList_findMultipleSortByUrl(ctx, list, t.c_str(), &found, UrlList_autocompleteSearchFunction, max), 0);
    std::string out;
    for (UrlListItem *e = UrlList_getNext(found, nullptr); e != nullptr; e = UrlList_getNext(found, e)) {
      char *text = Url_toUtf8String(e->url, Url_All);
      out += std::string(text) + " ";
      Pal_Mem_free(text);
    }
    return out;
  };
  EXPECT_EQ(complete("site", 3), "http://www.site0.com/page http://www.site1.com/page http://www.site2.com/page ");
  EXPECT_EQ(complete("www.site9", 10), "http://www.site9.com/page ");
  EXPECT_EQ(complete("HTTPS://OTHER", 10), "https://other.org/ ");
  EXPECT_EQ(complete("http://other", 10), "");
  EXPECT_EQ(complete("site", 0), "");
  UrlList_destroy(ctx, &found, 1);
}

TEST_F(UrlLists, CategoriesFollowTheirLimit) {
  for (int i = 0; i < 16; i++) {
    uint16_t *old = nullptr;
    std::string name = "cat" + std::to_string(i);
    ASSERT_EQ(UrlList_setCategoryName(list, i, ustrdupchar(name.c_str()), &old), 0);
  }
  uint16_t *old = nullptr;
  // Names fill slots 0 to 15; index 16 is refused with 1, and so is an entry's category of 16
  // below.
  EXPECT_EQ(UrlList_setCategoryName(list, 16, ustrdupchar("over"), &old), 1);
  UrlListItem *e = add("http://a/", "a", 1);
  UrlListItem *f = add("http://b/", "b", 1);
  ASSERT_EQ(UrlList_setCategory(list, e, 10), 0);
  ASSERT_EQ(UrlList_setCategory(list, f, 2), 0);
  EXPECT_EQ(UrlList_setCategory(list, f, 16), 1);
  // The limit is lowered after names and categories were stored, so the getters must apply it when
  // they are called. With 4, the valid indexes are 0 to 3: category 10 reads as -1, category 2
  // stays, and name 4 is null although it was set.
  setInt("Quarel_bookmarkMaxCategories", 4);
  int32_t count = 0;
  UrlList_getAllCategoryNames(list, &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(UrlList_getCategory(e), -1);
  EXPECT_EQ(UrlList_getCategory(f), 2);
  EXPECT_EQ(UrlList_getCategoryName(list, 4), nullptr);
}

TEST_F(UrlLists, ListFilesRoundTripAndRefuseWhatTheyCannotHold) {
  uint16_t *old = nullptr;
  UrlList_setCategoryName(list, 1, ustrdupchar("second"), &old);
  UrlListItem *e = add("http://example.com/a?b", "Title \xe9", 5);
  UrlList_setThumbnailUrl(list, e, Url_createFromUtf8("file://localhost/t/1.bmp"), nullptr);
  UrlList_setXpos(list, e, -7);
  UrlList_setFlowMode(list, e, 3);
  UrlList_setWidth(list, e, 640);
  // The second entry has an empty title and no thumbnail, to show that such fields survive the
  // trip without shifting what follows them.
  add("http://example.com/b", "", 6);
  const std::u16string file = w("list.dat");
  // The third argument picks the direction: 0 writes the list to the file, 1 reads the file into
  // the list.
  ASSERT_EQ(UrlList_serialise(list, (const uint16_t *)file.c_str(), 0, ctx), 0);
  UrlList *back = nullptr;
  ASSERT_EQ(UrlList_create(ctx, &back, 4, 4, 0), 0);
  ASSERT_EQ(UrlList_serialise(back, (const uint16_t *)file.c_str(), 1, ctx), 0);
  ASSERT_EQ(UrlList_getSize(back), 2);
  UrlListItem *r = UrlList_getByIndex(back, 0);
  EXPECT_EQ(narrow(r->title), "Title \xe9");
  EXPECT_EQ(r->xpos, -7);
  EXPECT_EQ(r->flowMode, 3);
  EXPECT_EQ(r->width, 640);
  EXPECT_NE(r->thumbnailUrl, nullptr);
  EXPECT_EQ(UrlList_getByIndex(back, 1)->thumbnailUrl, nullptr);
  EXPECT_EQ(narrow(UrlList_getCategoryName(back, 1)), "second");
  // Slot 0 was never named and must come back as null, with the name in slot 1 still in its place.
  EXPECT_EQ(UrlList_getCategoryName(back, 0), nullptr);
  UrlList_destroy(ctx, &back, 1);

  const std::string good = read("list.dat");
  // Four 32-bit words; each case appends the count of category names itself, which makes 20 bytes
  // before the names.
  const std::string header = le32(UrlList_Magic) + le32(UrlList_Version) + le32(7) + le32(8);
  // Builds one entry: URL length and bytes, title length in 16-bit units and the title, three
  // words of which the last is the thumbnail URL's length, then 44 zero bytes. The URL length is
  // passed separately so that it can disagree with the text.
  auto entry = [&](uint32_t urlLength, const std::string &url) {
    return le32(urlLength) + url + le32(1) + std::string("x\0", 2) + le32(1) + le32(2) + le32(0) +
           std::string(44, '\0');
  };
  // Here entries is the number the list must hold after reading. The large numbers are picked at
  // the edge of 32 bits: a URL length of 0xFFFFFFF0 added to its offset 24 wraps to 8, and
  // 0x40000000 names of at least 4 bytes each wrap to 0, so a plain 32-bit sum or product would
  // seem to fit. With twenty names, the four not kept must still be stepped over, or the entry
  // after them would not be found.
  struct Case {
    const char *what;
    std::string bytes;
    int entries;
  } cases[] = {
      {"wrong magic", le32(0x55524C74) + good.substr(4), 0},
      {"wrong version", le32(UrlList_Magic) + le32(0x10008) + good.substr(8), 0},
      {"twenty names, sixteen kept", header + le32(20) + [&] {
         std::string s;
         for (int i = 0; i < 20; i++) s += le32(1) + std::string("n\0", 2);
         return s;
       }() + entry(9, "http://a/"), 1},
      {"a name count past the end", header + le32(0x40000000), 0},
      {"a name length past the end", header + le32(1) + le32(0x7FFFFFFF), 0},
      {"a URL length past the end", header + le32(0) + entry(0xFFFFFFF0u, "http://a/"), 0},
      {"a URL length above the limit", header + le32(0) + le32(70000) + std::string(70000, 'h'), 0},
      {"an entry cut short", header + le32(0) + entry(9, "http://a/").substr(0, 30), 0},
      {"an empty URL ends reading", header + le32(0) + entry(0, "") + entry(9, "http://a/"), 0},
      {"two entries", header + le32(0) + entry(9, "http://a/") + entry(9, "http://b/"), 2},
  };
  for (const Case &c : cases) {
    write("list.dat", c.bytes);
    UrlList *l = nullptr;
    ASSERT_EQ(UrlList_create(ctx, &l, 4, 4, 0), 0);
    // Damaged content is not reported as a failure: the call returns 0 and only the number of
    // entries tells what was accepted.
    EXPECT_EQ(UrlList_serialise(l, (const uint16_t *)file.c_str(), 1, ctx), 0) << c.what;
    EXPECT_EQ(UrlList_getSize(l), c.entries) << c.what;
    int32_t names = 0;
    UrlList_getAllCategoryNames(l, &names);
    EXPECT_LE(names, 16) << c.what;
    if (std::string(c.what) == "wrong magic") EXPECT_EQ(l->maxThumbnails, 0x7fffffff);
    UrlList_destroy(ctx, &l, 1);
  }
}

TEST_F(UrlLists, AFileLimitSkipsWhatDoesNotFit) {
  // This is 102 bytes. The header takes 20 and the first entry 4 + 9 + 4 + 2 + 56 = 75, so 95 fit,
  // while a second entry of even the same size would need 170.
  list->maxFileLength = 20 + 4 + 9 + 4 + 2 + 4 + 56 + 3;
  add("http://a/", "x", 1);
  add("http://longer.example/", "y", 2);
  add("http://b/", "z", 3);
  const std::u16string file = w("limited.dat");
  ASSERT_EQ(UrlList_serialise(list, (const uint16_t *)file.c_str(), 0, ctx), 0);
  UrlList *back = nullptr;
  ASSERT_EQ(UrlList_create(ctx, &back, 4, 4, 0), 0);
  UrlList_serialise(back, (const uint16_t *)file.c_str(), 1, ctx);
  EXPECT_EQ(titles(back), "x ");
  UrlList_destroy(ctx, &back, 1);
  // A limit below the header writes an empty file, which reads as nothing.
  list->maxFileLength = 10;
  // The limit was changed straight in the field, not through a call, so the list is marked as
  // changed by hand before it is written again.
  list->dirty = 1;
  ASSERT_EQ(UrlList_serialise(list, (const uint16_t *)file.c_str(), 0, ctx), 0);
  EXPECT_EQ(read("limited.dat"), "");
}

// Thumbnails are bounded, and their files deleted only inside the list's
// own folder.
TEST_F(UrlLists, ThumbnailsAreBoundedAndDeletedOnlyInTheirFolder) {
  write("thumbs/1.bmp", "one");
  write("thumbs/2.bmp", "two");
  write("outside.bmp", "keep");
  write("thumbs/sub/3.bmp", "keep too");
  const std::u16string folder = w("thumbs");
  ASSERT_EQ(UrlList_setThumbnailFolder(list, (const uint16_t *)folder.c_str()), 0);
  auto thumb = [&](const std::string &name) { return Url_createFromUtf8(("file://localhost/" + name).c_str()); };
  UrlListItem *old = add("http://a/", "a", 1);
  UrlListItem *young = add("http://b/", "b", 2);
  UrlList_setThumbnailUrl(list, old, thumb("thumbs/1.bmp"), nullptr);
  UrlList_setThumbnailUrl(list, young, thumb("thumbs/2.bmp"), nullptr);
  // Two thumbnails against a limit of 1: the entry dated 1 loses its picture and its file, but
  // stays in the list.
  EXPECT_EQ(UrlList_setMaxThumbnails(list, 1), 1);
  EXPECT_FALSE(exists("thumbs/1.bmp"));
  EXPECT_EQ(old->thumbnailUrl, nullptr);
  // At the limit, a thumbnail on the oldest entry goes at once.
  write("thumbs/4.bmp", "four");
  UrlList_setThumbnailUrl(list, old, thumb("thumbs/4.bmp"), nullptr);
  EXPECT_FALSE(exists("thumbs/4.bmp"));
  EXPECT_TRUE(exists("thumbs/2.bmp"));
  // Names that lead outside the folder delete nothing.
  UrlListItem *a = add("http://c/", "c", 3), *b = add("http://d/", "d", 4), *c = add("http://e/", "e", 5);
  // Room for all three, so the thumbnails stay attached until the entries are removed and the
  // removal is what tries to delete the files.
  UrlList_setMaxThumbnails(list, 10);
  // The text begins with the folder's name and still leads out of it, so comparing prefixes is not
  // enough. The file in the subfolder must stay as well: only files directly in the folder may go.
  UrlList_setThumbnailUrl(list, a, thumb("thumbs/../outside.bmp"), nullptr);
  UrlList_setThumbnailUrl(list, b, thumb("outside.bmp"), nullptr);
  UrlList_setThumbnailUrl(list, c, thumb("thumbs/sub/3.bmp"), nullptr);
  UrlList_remove(list, &a);
  UrlList_remove(list, &b);
  UrlList_remove(list, &c);
  EXPECT_TRUE(exists("outside.bmp"));
  EXPECT_TRUE(exists("thumbs/sub/3.bmp"));
  // The same from a list file naming "../x.bmp".
  std::string bytes = "";
  UrlList *l = nullptr;
  ASSERT_EQ(UrlList_create(ctx, &l, 4, 4, 0), 0);
  UrlList_setThumbnailFolder(l, (const uint16_t *)folder.c_str());
  std::string text = "file://localhost/thumbs/../outside.bmp";
  std::string file = le32(UrlList_Magic) + le32(UrlList_Version) + le32(5) + le32(8) + le32(0) + le32(9) +
                     "http://a/" + le32(1) + std::string("x\0", 2) + le32(1) + le32(1) + le32((uint32_t)text.size()) +
                     text + std::string(44, '\0');
  UrlList_readBytes(l, (const unsigned char *)file.data(), (uint32_t)file.size());
  // The entry has to be accepted first, otherwise removing it would prove nothing about the file.
  ASSERT_EQ(UrlList_getSize(l), 1);
  UrlListItem *x = UrlList_getByIndex(l, 0);
  UrlList_remove(l, &x);
  UrlList_destroy(ctx, &l, 1);
  EXPECT_TRUE(exists("outside.bmp"));
}

} // namespace
