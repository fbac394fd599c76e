// A page's title from its sheet's UTF-8 name: decoded to 16-bit text and
// cut after whole characters (a surrogate pair is one), never inside one.
#include "ui/controls/tests/controls_fixture.h"

#include <string>

#include "ui/controls/document/page.h"

namespace {

class PageTitle : public ControlsTest {};

TEST_F(PageTitle, CutsAfterWholeCharacters) {
  openScreen();
  struct {
    const char *name;
    int32_t maxChars;
    std::u16string want;
  } cases[] = {
      {"Sheet Number One", 8, u"Sheet Nu"},
      {"Sheet1", 24, u"Sheet1"},
      {"\xE8\xA1\xA8\xE4\xB8\x80\xE8\xA1\xA8", 2, u"\u8868\u4E00"},        // CJK: two whole characters
      {"a\xF0\x9F\x98\x80" "b", 2, u"a\U0001F600"},                        // the pair stays whole
      {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 1, u"\U0001F600"},
      {"Sheet1", 0, u""},
      {"Sheet1", -3, u""},
  };
  for (auto &c : cases) {
    uint16_t *title = nullptr;
    ASSERT_EQ(UIControl_Page_titleFromUtf8(c.name, c.maxChars, &title), 0) << c.name;
    EXPECT_EQ(std::u16string((const char16_t *)title), c.want) << c.name << " " << c.maxChars;
    Pal_Mem_free(title);
  }
}

// A page control showing no document has no title.
TEST_F(PageTitle, NoDocumentNoTitle) {
  openScreen();
  UIControl_Page *page = nullptr;
  ASSERT_EQ(UIControl_Page_create(uc, &page), 0);
  uint16_t *title = (uint16_t *)1;
  EXPECT_EQ(UIControl_Page_getTitle(page, 0, 24, &title), 0);
  EXPECT_EQ(title, nullptr);
  UIControl_Object_destroy((UIControl_Object *)page);
}

} // namespace
