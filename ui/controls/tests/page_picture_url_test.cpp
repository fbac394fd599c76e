// The Url of a picture the host's picker names: an absolute path names
// exactly that file, whatever '%', '?' or '#' its name holds; other text is
// read as a URL as it stands.
#include "ui/controls/tests/controls_fixture.h"

#include <string>

#include "libraries/files/url.h"
#include "ui/controls/document/page.h"

namespace {

class PagePictureUrl : public ControlsTest {};

// The path the file services read from url (escapes decoded), and whether
// the Url holds a query or a fragment.
std::u16string pathOf(const Url *url, bool *extra) {
  uint16_t *path = nullptr;
  EXPECT_TRUE(Url_extractSegment(url, Url_Path, &path));
  std::u16string out = path != nullptr ? std::u16string((const char16_t *)path) : u"";
  Pal_Mem_free(path);
  *extra = (Url_getSegmentsPresent(url) & (Url_Query | Url_Fragment)) != 0;
  return out;
}

TEST_F(PagePictureUrl, APathNamesItsFileWhateverItHolds) {
  struct {
    const char *text;
    std::u16string path;
  } cases[] = {
      {"/tmp/pictures/50% off#1.png", u"/tmp/pictures/50% off#1.png"},
      {"/tmp/what?size=2#top.png", u"/tmp/what?size=2#top.png"},
      {"/tmp/%41%2Fb%.png", u"/tmp/%41%2Fb%.png"}, // escapes in a name stay as written
      {"/tmp/plain name \xC3\xA9.png", u"/tmp/plain name \u00E9.png"},
      {"file:///tmp/x%20y.png", u"/tmp/x y.png"}, // a URL is read as one
  };
  for (const auto &c : cases) {
    Url *url = nullptr;
    ASSERT_EQ(UIControl_Page_pictureUrl(c.text, &url), 0) << c.text;
    ASSERT_NE(url, nullptr) << c.text;
    EXPECT_EQ(Url_getScheme(url), Url_getSchemeNum((const uint16_t *)u"file", 4)) << c.text;
    bool extra = true;
    EXPECT_EQ(pathOf(url, &extra), c.path) << c.text;
    EXPECT_FALSE(extra) << c.text;
    Url_destroy(url);
  }
  Url *url = (Url *)1;
  EXPECT_EQ(UIControl_Page_pictureUrl(nullptr, &url), 8);
  EXPECT_EQ(url, nullptr);
}

} // namespace
