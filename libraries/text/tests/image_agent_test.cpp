// The image document agent over small pictures made by the test: a PNG
// decoded synchronously, GIFs decoded by the image workers (still and
// animated), images switched off, and no callback reaching the agent after
// its translation ended.
#include <gtest/gtest.h>
#include <zlib.h>

#include "libraries/edr/tree/edr_properties.h"
#include "libraries/images/image.h"
#include "libraries/images/image_formats.h"
#include "libraries/images/image_internal.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/rasteriser/bitmap.h"
#include "libraries/edr/style/edr_style_context.h"
#include "libraries/styles/edr_style_ids.h"
#include "libraries/edr/style/edr_style_sheet.h"
#include "libraries/styles/edr_style_values.h"
#include "libraries/text/da_image.h"
#include "libraries/text/tests/text_fixture.h"

using namespace texttest;

namespace {

void be32(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; i--) s += (char)(v >> (8 * i));
}

void chunk(std::string &png, const char *type, const std::string &data) {
  be32(png, (uint32_t)data.size());
  std::string body = std::string(type, 4) + data;
  png += body;
  be32(png, (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size()));
}

// A 2 x 2 red RGB picture.
std::string makePng() {
  std::string png = "\x89PNG\r\n\x1A\n";
  std::string ihdr;
  be32(ihdr, 2);
  be32(ihdr, 2);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  chunk(png, "IHDR", ihdr);
  std::string raw;
  for (int y = 0; y < 2; y++) raw += std::string("\x00\xFF\x00\x00\xFF\x00\x00", 7);
  uLongf size = compressBound(raw.size());
  std::string z(size, '\0');
  compress((Bytef *)z.data(), &size, (const Bytef *)raw.data(), raw.size());
  z.resize(size);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A 1 x 1 GIF; with frames > 1 an animation looping loops times.
std::string makeGif(int frames, int loops) {
  std::string g("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\x00\x00\x00\x00\xFF", 19);
  if (frames > 1) g += std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16) + (char)loops + std::string("\x00\x00", 2);
  for (int f = 0; f < frames; f++) {
    g += std::string("\x21\xF9\x04\x00\x02\x00\x00\x00", 8); // 20 ms
    g += std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
    g += std::string("\x02\x02", 2) + (char)(f & 1 ? 0x4C : 0x44) + std::string("\x01\x00", 2);
  }
  g += ";";
  return g;
}

// The Width and Height lengths the page's style gives it (all its rules
// applied); -1 for a side that is not a length.
void pageSize(Edr *doc, Edr_Obj page, int32_t *width, int32_t *height) {
  Edr_readLockDocument(doc);
  Edr_StyleSheets_lock(doc, nullptr);
  Edr_Style_Context *top = nullptr, *style = nullptr;
  EXPECT_EQ(Edr_Style_Context_create(doc, &top, nullptr, doc->root), 0);
  EXPECT_EQ(Edr_Style_Context_create(doc, &style, top, page), 0);
  const int32_t properties[2] = {Edr_StyleP_Width, Edr_StyleP_Height};
  int32_t *out[2] = {width, height};
  for (int i = 0; i < 2; i++) {
    uint16_t code = 0;
    Edr_Style_Word w[2] = {};
    if (style != nullptr) Edr_Style_getProperty(style, properties[i], &code, w);
    *out[i] = code == Edr_StyleV__Length ? w[0].i : -1;
  }
  Edr_Style_Context_destroy(style);
  Edr_Style_Context_destroy(top);
  Edr_StyleSheets_unlock(doc);
  Edr_readUnlockDocument(doc);
}

class ImageAgent : public WholeEngineTest {
protected:
  struct Outcome {
    int result = -1;
    int pages = 0;
    int images = 0;
    int handles = -1; // handles left on the picture's decode instance
    uint32_t status = 0;
    int loop = -1;
    int32_t pageWidth = -1, pageHeight = -1; // the page's Width and Height lengths as styled; -1 when not lengths
  };
  Outcome open(const std::string &bytes, int waitAnim, const int32_t *settings = nullptr) {
    Outcome o;
    run([&] {
      Edr *doc = nullptr;
      Edr_Obj root = nullptr;
      ASSERT_EQ(Edr_create(ctx, &doc, &root), 0);
      DA_Image_Data agent = {waitAnim};
      o.result = DA_Image_process(ctx, &agent, memFile(ctx, bytes), doc, root, settings);
      for (Edr_Obj page = Edr_getGroupData(doc->root)->first; page != nullptr; page = page->next) {
        o.pages++;
        EXPECT_EQ(firstStyle(page), 1);
        pageSize(doc, page, &o.pageWidth, &o.pageHeight);
        for (Edr_Obj g = Edr_getGroupData(page)->first; g != nullptr; g = g->next)
          for (Edr_Obj i = Edr_getGroupData(g)->first; i != nullptr; i = i->next) {
            if (Edr_getObjectType(i) != Edr_ObjectType_Image) continue;
            o.images++;
            Image_Handle *h = Edr_getImageUrlData(i)->image;
            Image_getInfo(h, nullptr, &o.loop, &o.status);
            Image_Imdec *imdec = h->imdec;
            o.handles = 0;
            for (Image_Handle *k = imdec->handles; k != nullptr; k = k->next) o.handles++;
            // A decoder reporting progress after the translation: only the
            // document's own handle hears it.
            Image_Internal_callChangedCallbacks(imdec, 0, 0, 1, 1);
          }
      }
      Edr_Obj_releaseHandle(doc, root);
      Edr_destroy(doc);
    });
    return o;
  }
};

TEST_F(ImageAgent, PngIsDecodedSynchronously) {
  Outcome o = open(makePng(), 0);
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.pages, 1);
  EXPECT_EQ(o.images, 1);
  EXPECT_EQ(o.handles, 1);
}

// The page takes the picture's size (at the display resolution, with the
// page settings' margins around it), so that the page is the picture; a
// GIF's size is known once its decoder has reported. Without the picture
// the page keeps the default size.
TEST_F(ImageAgent, ThePageTakesThePicturesSize) {
  const int32_t inch = 65536;
  struct Case {
    const char *name;
    std::string bytes; // 2 x 2 PNG or 1 x 1 GIF
    int pixels;
    bool settings;
    int32_t dpi;        // the settings' display resolution
    int32_t shownDpi;   // the resolution the page is measured at
  } cases[] = {
      {"PNG at 96 dpi", makePng(), 2, false, 0, 96},
      {"GIF at 96 dpi", makeGif(1, 0), 1, false, 0, 96},
      {"PNG at 48 dpi, margins 1/4 and 1/2 inch", makePng(), 2, true, 48, 48},
      {"PNG at its own resolution (72 dpi, its file gives none)", makePng(), 2, true, 0, 72},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t settings[7] = {0, 0, inch / 4, inch / 2, 0, 0, c.dpi};
    Outcome o = open(c.bytes, 0, c.settings ? settings : nullptr);
    EXPECT_EQ(o.result, 0);
    int32_t side = c.pixels * inch / c.shownDpi;
    EXPECT_EQ(o.pageWidth, side + (c.settings ? inch / 2 : 0));
    EXPECT_EQ(o.pageHeight, side + (c.settings ? inch : 0));
  }
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "EnableImages", 0, 0); });
  Outcome off = open(makePng(), 0);
  EXPECT_EQ(off.result, 0);
  EXPECT_EQ(off.pageWidth, -1);
  EXPECT_EQ(off.pageHeight, -1);
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "EnableImages", 1, 0); });
}

TEST_F(ImageAgent, GifWaitsForTheDecoder) {
  Outcome still = open(makeGif(1, 0), 0);
  EXPECT_EQ(still.result, 0);
  EXPECT_EQ(still.images, 1);
  EXPECT_EQ(still.handles, 1);
  EXPECT_NE(still.status & (Image_Info_Complete | Image_Status_NewFrame), 0u);

  // An animation ends the wait once it is known to animate when the agent
  // does not wait for animations; a still picture ends it by completing
  // when it does.
  Outcome anim = open(makeGif(3, 2), 0);
  EXPECT_EQ(anim.result, 0);
  EXPECT_EQ(anim.handles, 1);
  EXPECT_NE(anim.status & (Image_Info_Animated | Image_Info_Complete), 0u);
  Outcome waiting = open(makeGif(1, 0), 1);
  EXPECT_EQ(waiting.result, 0);
  EXPECT_EQ(waiting.images, 1);
  // Waiting for the animation: a decoded frame, a completed picture or a
  // finished loop ends the wait.
  Outcome looped = open(makeGif(3, 2), 1);
  EXPECT_EQ(looped.result, 0);
  EXPECT_EQ(looped.handles, 1);
  EXPECT_TRUE(looped.loop > 0 || (looped.status & (Image_Info_Complete | Image_Status_NewFrame)) != 0);
}

// The wait's end decided from the picture's state, set on a decoded
// picture by hand: waiting for the animation, an animated picture ends the
// wait only with a positive loop number, a new frame or completion.
TEST_F(ImageAgent, AnimationWaitEndsAtAPositiveLoop) {
  run([&] {
    Image_Handle *image = nullptr;
    ASSERT_EQ(Image_createFromFile(ctx, memFile(ctx, makePng()), nullptr, nullptr, 0, 0, 33309u, &image), 0);
    Image_Imdec *imdec = image->imdec;
    const int state = imdec->state, kind = imdec->animKind, loop = imdec->lastLoop;
    const uint32_t status = imdec->status;
    struct Case {
      const char *name;
      int waitAnim, state, kind;
      uint32_t status;
      int loop;
      int done;
    } cases[] = {
        {"first loop running", 1, Image_State_Decoding, 2, 0, 0, 0},
        {"first loop over", 1, Image_State_Decoding, 2, 0, 1, 1},
        {"third loop", 1, Image_State_Decoding, 2, 0, 3, 1},
        {"not waiting for animations", 0, Image_State_Decoding, 2, 0, 0, 1},
        {"a new frame", 1, Image_State_Decoding, 2, Image_Status_NewFrame, 0, 1},
        {"animation ended", 1, Image_State_AnimEnded, 2, 0, 0, 1},
        {"still picture decoding", 1, Image_State_Decoding, 1, 0, 2, 0},
        {"still picture decoded", 1, Image_State_Idle, 1, 0, 0, 1},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      imdec->state = c.state;
      imdec->animKind = c.kind;
      imdec->status = (status & ~(uint32_t)Image_Status_NewFrame) | c.status;
      imdec->lastLoop = c.loop;
      DA_Image_Data agent = {c.waitAnim};
      DA_Image_Wait wait = {};
      wait.agent = &agent;
      wait.image = image;
      ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &wait.semaphore, 0, 1), 0);
      callback(&wait);
      unsigned value = 9;
      Pal_Thread_semaphoreValue(&wait.semaphore, &value);
      EXPECT_EQ(wait.done, c.done);
      EXPECT_EQ(value, (unsigned)c.done);
      EXPECT_EQ(wait.result, 0);
      Pal_Thread_semaphoreDestroy(&wait.semaphore);
    }
    imdec->state = state;
    imdec->animKind = kind;
    imdec->status = status;
    imdec->lastLoop = loop;
    Image_destroy(image);
  });
}

TEST_F(ImageAgent, ImagesOffAndDamagedPictures) {
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "EnableImages", 0, 0); });
  Outcome off = open(makePng(), 0);
  EXPECT_EQ(off.result, 0);
  EXPECT_EQ(off.pages, 1);
  EXPECT_EQ(off.images, 0);
  run([&] { Pal_Properties_setInt(ctx, ctx->properties, "EnableImages", 1, 0); });
  Outcome bad = open("not a picture at all", 0);
  EXPECT_NE(bad.result, 0);
}

TEST_F(ImageAgent, CallbackAfterTheEndDoesNothing) {
  run([&] {
    DA_Image_Data agent = {0};
    DA_Image_Wait wait = {};
    wait.agent = &agent;
    wait.done = 1;
    ASSERT_EQ(Pal_Thread_semaphoreInit(ctx, &wait.semaphore, 0, 1), 0);
    callback(&wait);
    unsigned value = 9;
    Pal_Thread_semaphoreValue(&wait.semaphore, &value);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(wait.result, 0);
    Pal_Thread_semaphoreDestroy(&wait.semaphore);
  });
}

TEST(ImageAgentMime, Types) {
  struct Case {
    const char16_t *mime;
    int score;
  } cases[] = {{u"image/png", 100}, {u"IMAGE/GIF", 100}, {u"image/vnd.wap.wbmp", 100},
               {u"video/x-msvideo", 100}, {u"image/tiff", 0}, {u"text/plain", 0}};
  for (const Case &c : cases) {
    int s = -1;
    EXPECT_EQ(DA_Image_evaluateMimeType(nullptr, nullptr, (const uint16_t *)c.mime, &s), 0);
    EXPECT_EQ(s, c.score);
  }
}

} // namespace
