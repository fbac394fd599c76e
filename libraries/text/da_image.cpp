// The image document agent.
#include "libraries/text/da_image.h"

#include "libraries/edr/events/edr_progress.h"
#include "libraries/edr/tree/edr_dict.h"
#include "libraries/edr/events/edr_event.h"
#include "libraries/edr/tree/edr_groupstyle.h"
#include "libraries/edr/tree/edr_image.h"
#include "libraries/edr/tree/edr_primitive.h"
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/files/file.h"
#include "libraries/images/image.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/strings/text/ustrdict.h"
#include "libraries/styles/edr_style.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

int getInt(Kelda_Context *ctx, const char *key, uint32_t def) {
  if (ctx == nullptr || ctx->properties == nullptr) return (int)def;
  return (int)Pal_Properties_getInt(ctx, ctx->properties, key, def);
}

// Folds A to Z in a alone, so b must be given in lower case: "Image/PNG" matches "image/png". If a
// is shorter, its terminator differs from the next character of b and the loop stops before
// reading past it.
int equalsIgnoringCase(const uint16_t *a, const char *b) {
  if (a == nullptr) return 0;
  for (; *b != 0; a++, b++) {
    uint16_t x = *a >= 'A' && *a <= 'Z' ? (uint16_t)(*a + 32) : *a;
    if (x != (uint16_t)(unsigned char)*b) return 0;
  }
  return *a == 0;
}

// Adapts the image notification to callback. The four numbers are dropped because callback asks
// the image for its state itself.
void changed(void *user, int, int, int, int) { callback((DA_Image_Wait *)user); }

// The page: a group of style name 1 ("screensize") on a grey background.
int makePage(Kelda_Context *ctx, Edr *doc, Edr_Obj root, const int32_t *settings, Edr_Obj *page) {
  Ustrdict *dict = Ustrdict_createExt("screensize\0", 0);
  if (dict == nullptr) return Error_OutOfMemory;
  int err = Edr_setStringDictionary(doc, dict);
  if (err != 0) {
    // The dictionary is freed here only when the document refused it; after success it is left to
    // the document.
    Ustrdict_destroy(dict);
    return err;
  }
  Edr_StyleSheet *sheet = nullptr;
  if ((err = Edr_StyleSheet_create(ctx, 0, &sheet)) != 0) return err;
  Edr_StyleRule *rule = nullptr;
  err = Edr_StyleRule_create(&rule);
  if (err == 0) err = Edr_StyleRule_setStyleNameSelector(rule, 1);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyNumber(&p, Edr_StyleP_Width, 1);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    static const uint8_t grey[4] = {128, 128, 128, 255};
    Edr_Style_setPropertyColor(&p, Edr_StyleP_BackgroundColor, grey);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (settings != nullptr) {
    const int32_t types[4] = {Edr_StyleP_MarginTop, Edr_StyleP_MarginBottom, Edr_StyleP_MarginLeft,
                              Edr_StyleP_MarginRight};
    for (int i = 0; i < 4 && err == 0; i++) {
      // The first two types are top and bottom and use settings[3]; left and right use
      // settings[2]. A negative setting adds no margin property, while zero adds an explicit
      // margin of zero.
      int32_t v = i < 2 ? settings[3] : settings[2];
      if (v < 0) continue;
      Edr_Style_setPropertyLength(&p, types[i], v);
      err = Edr_StyleRule_addProperty(rule, &p);
    }
  }
  if (err == 0) err = Edr_StyleSheet_addRule(sheet, &rule);
  // Runs after success and failure alike: addRule receives the address of the pointer, which lets
  // it clear rule when it takes the rule over.
  Edr_StyleRule_destroy(rule);
  if (err != 0) {
    Edr_StyleSheet_destroy(sheet);
    return err;
  }
  if ((err = Edr_addStyleSheetOnly(doc, sheet)) != 0) return err;
  err = Edr_Primitive_group(doc, root, Edr_InsertPosition_LastChild, 0, page);
  // Style name 1 ties the group to the rule built above; without it the margins and the grey
  // background would not apply to the page.
  if (err == 0) err = Edr_Obj_setGroupStyle(doc, *page, 1);
  return err;
}

// One side of the picture in document units (1/65536 inch) at resolution
// dpi, as the image renderer measures its box: pixels beyond 0x8000 are not
// drawn, and a resolution out of range stands for 96 dots per inch.
int64_t pictureSide(int32_t pixels, int32_t dpi) {
  if (pixels > 0x8000) pixels = 0x8000;
  if (dpi <= 0 || dpi >= 0x8000) dpi = 96;
  // For 960 pixels at 96 dpi this gives 655360, or 10 inches. The shift needs 64 bits, since
  // 0x8000 pixels shifted by 16 is already 0x80000000.
  return ((int64_t)pixels << 16) / dpi;
}

// Gives the page the picture's own size: its Width and Height become the
// picture's box plus the page's margins, so that the page is the picture
// and the view fits it as it fits any page. A picture whose size is not
// known keeps the page as it was.
int sizePage(Edr *doc, Edr_Obj page, Image_Handle *image, const int32_t *settings) {
  Image_Info info = {};
  int dpi = 0;
  if (Image_getInfo(image, &info, nullptr, nullptr) != 0 || info.width <= 0 || info.height <= 0 ||
      Image_getDispRes(image, &dpi) != 0)
    return 0;
  int64_t w = pictureSide(info.width, dpi), h = pictureSide(info.height, dpi);
  // Both margins of a direction count, so the value is doubled: a 10 inch picture with margins of
  // 0x8000 (half an inch) gives a page of 11 inches. Negative settings are left out, just as
  // makePage sets no margin for them.
  if (settings != nullptr) {
    if (settings[2] > 0) w += 2 * (int64_t)settings[2];
    if (settings[3] > 0) h += 2 * (int64_t)settings[3];
  }
  // Lengths are stored in 32 bits. A picture of 0x8000 pixels at 1 dpi would need 0x80000000, so
  // the page keeps its former size and no error is raised.
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return 0;
  Edr_StyleRule *rule = nullptr;
  int err = Edr_StyleRule_create(&rule);
  Edr_Style_Property p = {};
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Width, (int32_t)w);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err == 0) {
    Edr_Style_setPropertyLength(&p, Edr_StyleP_Height, (int32_t)h);
    err = Edr_StyleRule_addProperty(rule, &p);
  }
  if (err != 0) {
    Edr_StyleRule_destroy(rule);
    return err;
  }
  return Edr_Obj_setGroupInlineStyleRule(doc, page, rule); // the rule is taken over
}

} // namespace

// Decides whether the picture has got far enough for the page to be finished. It is called
// directly for local files and through changed for asynchronous ones; once done is set, further
// calls return at once.
void callback(DA_Image_Wait *w) {
  if (w == nullptr || w->done) return;
  int loop = 0;
  uint32_t flags = 0;
  int err = Image_getInfo(w->image, nullptr, &loop, &flags);
  int done = 0;
  if (err != 0) {
    w->result = err;
    done = 1;
  } else {
    // A complete picture or a new frame ends the wait. An animated one also ends it straight away,
    // unless the agent has waitAnim set, in which case the loop count must first rise above 0.
    done = (flags & (Image_Info_Complete | Image_Status_NewFrame)) != 0 ||
           ((flags & Image_Info_Animated) && (!w->agent->waitAnim || loop > 0));
    if (done) {
      // The wait can end on a picture that failed, so the fatal error is fetched here and becomes
      // the result of the whole process.
      int fatal = Image_getLastFatalError(w->image);
      if (fatal != 0) w->result = fatal;
    }
    Progress *progress = w->doc != nullptr ? Edr_getProgress(w->doc) : nullptr;
    if (progress != nullptr) {
      int32_t have = 0, total = 0;
      // Copies the state of progress entry 4 to entry 0, the maximum before the value so that the
      // value is set against its new range. A failure here ends the wait as well.
      Progress_get(progress, 4, &have, &total);
      int e = Progress_setMax(progress, 0, total);
      if (e == 0) e = Progress_set(progress, 0, have);
      if (e != 0) {
        w->result = e;
        done = 1;
      }
    }
  }
  if (done) {
    // done is set before the signal because the woken thread tests it in its loop and would
    // otherwise go back to waiting.
    w->done = 1;
    Pal_Thread_semaphoreSignal(&w->semaphore);
  }
}

int DA_Image_process(Kelda_Context *ctx, DA_Image_Data *agent, File *file, Edr *doc, Edr_Obj root,
                     const int32_t *settings) {
  (void)Edr_Event_dispatchInfoActual(ctx, 20, doc, 0);
  int err = Edr_setSourceProperties(doc, file);
  // settings[6] carries the resolution of the display; without settings 96 dots per inch is used.
  int32_t dispRes = settings != nullptr ? settings[6] : 96;
  Edr_Obj page = nullptr;
  if (err == 0 && getInt(ctx, "EnableImages", 1) == 0) {
    // Images off: the file is not read; the page stays empty.
    if (File_close(file) == Error_OutOfMemory) Error_setIgnoreErrOom();
    err = makePage(ctx, doc, root, settings, &page);
    Edr_Obj_releaseHandle(doc, page);
    return err;
  }
  int score = 0, fileType = 0;
  if (err == 0) err = Image_recogniseFile(ctx, file, &score, &fileType);
  if (err != 0) {
    (void)File_close(file); // read only: nothing to tell
    return err;
  }
  const Url *url = nullptr;
  (void)File_getUrl(file, &url);
  // Remote files and file type 10 are loaded asynchronously, and the code below then waits for
  // notifications. A file without a URL counts as local unless it has that type.
  int async = (url != nullptr && File_isRemoteUrl(ctx, url)) || fileType == 10;
  Image_Handle *image = nullptr;
  err = Image_createFromFile(ctx, file, nullptr, nullptr, 0, 0, async ? 33308u : 33309u, &image);
  if (err != 0) return err; // the image framework closed the file
  // The resolution is set before the second handle is made and the page is measured, because
  // sizePage reads it back to turn pixels into inches.
  Image_setDispRes(image, dispRes);

  // From here on a failure does not return early: later steps are skipped while err is set, and
  // the releases at the end run on every path. That is why the handles start out null and wait
  // starts zeroed.
  err = makePage(ctx, doc, root, settings, &page);
  Edr_Obj imageGroup = nullptr;
  if (err == 0) err = Edr_Primitive_group(doc, page, Edr_InsertPosition_LastChild, 0, &imageGroup);
  DA_Image_Wait wait = {};
  wait.agent = agent;
  wait.doc = doc;
  if (err == 0) err = Pal_Thread_semaphoreInit(ctx, &wait.semaphore, 0, 1);
  // The document takes over the first handle below, so a second one to the same picture is kept
  // for following the load and reading the size.
  if (err == 0) err = Image_createFromImage(image, &wait.image);
  if (err == 0) {
    err = Edr_Primitive_imageHandle(doc, imageGroup, Edr_InsertPosition_LastChild, &wait.imageObject, image);
    image = nullptr; // taken over, also on failure
  }
  if (err == 0) {
    if (!async) {
      // A local file needs no waiting: one direct call picks up its error and progress.
      callback(&wait);
    } else {
      // Registered last, when agent, doc, image and semaphore in wait are all filled in, since a
      // notification may use them at once.
      Image_setCallBackFunctions(wait.image, changed, nullptr, &wait);
      while (!wait.done && err == 0) err = Pal_Thread_semaphoreWaitInterruptible(&wait.semaphore);
      // No callback may reach the wait state once this frame is gone.
      wait.done = 1;
      Image_setCallBackFunctions(wait.image, nullptr, nullptr, nullptr);
    }
  }
  // The size is read after the load step, because for an asynchronous picture it may not be known
  // earlier. A failed load leaves the page as makePage built it.
  if (err == 0 && wait.result == 0) err = sizePage(doc, page, wait.image, settings);
  Image_destroy(image);
  Image_destroy(wait.image);
  Edr_Obj_releaseHandle(doc, wait.imageObject);
  Pal_Thread_semaphoreDestroy(&wait.semaphore);
  Edr_Obj_releaseHandle(doc, imageGroup);
  Edr_Obj_releaseHandle(doc, page);
  // An error from the steps above takes precedence; the result of the load is reported only if
  // there was none.
  if (err == 0) err = wait.result;
  return err;
}

// The whole type must match, apart from case, so "image/png" scores 100 but "image/png;q=1" scores
// 0. A null type also scores 0, and neither case is an error.
int DA_Image_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  static const char *const types[] = {"image/gif",          "image/jpeg", "image/x-jps",
                                      "image/pjpeg",        "image/png",  "image/bmp",
                                      "image/vnd.wap.wbmp", "image/x-ms-bmp", "video/x-msvideo"};
  *score = 0;
  for (const char *t : types)
    if (equalsIgnoringCase(mime, t)) *score = 100;
  return 0;
}

int DA_Image_evaluateContent(Kelda_Context *ctx, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  int s = 0, type = 0;
  int err = Image_recogniseFile(ctx, file, &s, &type);
  *score = err == 0 ? s : 0;
  // fileType is written only for recognised content; otherwise the caller's value stays as it was.
  if (err == 0 && s > 0) *fileType = (uint32_t)type;
  return err;
}

int DA_Image_translate(Kelda_Context *ctx, DocumentAgent *agent, void *pageSettings, File *file, void *doc,
                       void *rootGroup) {
  return DA_Image_process(ctx, (DA_Image_Data *)agent->data, file, (Edr *)doc, (Edr_Obj)rootGroup,
                          (const int32_t *)pageSettings);
}

void DA_Image_finalise(Kelda_Context *, DocumentAgent *agent) {
  Pal_Mem_free(agent->data);
  agent->data = nullptr;
}

int DA_Image_initialise(Kelda_Context *ctx, DocumentAgent *agent) {
  DA_Image_Data *data = (DA_Image_Data *)Pal_Mem_calloc(1, sizeof *data);
  if (data == nullptr) return Error_OutOfMemory;
  // Read once at start-up and kept in the agent's data, where callback looks it up for animated
  // pictures. By default the agent does not wait for a loop to finish.
  data->waitAnim = getInt(ctx, "ImageDA_WaitAnim", 0) != 0;
  agent->evaluateMimeType = DA_Image_evaluateMimeType;
  agent->evaluateContent = DA_Image_evaluateContent;
  agent->translate = DA_Image_translate;
  agent->finalise = DA_Image_finalise;
  agent->data = data;
  agent->enabled = 1;
  return 0;
}
