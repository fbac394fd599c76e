// The plain-text document agent.
#include "libraries/edr/tree/edr_properties.h"
#include "libraries/files/file.h"
#include "libraries/text/da_common.h"
#include "libraries/text/txt_reader.h"

namespace {

// Folds only the ASCII capitals of a, so b must already be lower case. A null a matches nothing.
int equalsIgnoringCase(const uint16_t *a, const char *b) {
  if (a == nullptr) return 0;
  for (; *b != 0; a++, b++) {
    uint16_t x = *a >= 'A' && *a <= 'Z' ? (uint16_t)(*a + 32) : *a;
    // A shorter a fails here, since its closing 0 differs from the character in b, so the loop
    // does not run past its end.
    if (x != (uint16_t)(unsigned char)*b) return 0;
  }
  // Rejects a longer a: "text/plain;x" passes the loop but stops at ';' and gives 0.
  return *a == 0;
}

} // namespace

int DA_Txt_evaluateMimeType(Kelda_Context *, DocumentAgent *, const uint16_t *mime, int *score) {
  *score = equalsIgnoringCase(mime, "text/plain") ? 100 : 0;
  return 0;
}

int DA_Txt_evaluateContent(Kelda_Context *ctx, DocumentAgent *, File *file, int *score, uint32_t *fileType) {
  *score = 0;
  const unsigned char *d = nullptr;
  size_t n = 0;
  int err = File_read(file, 1024, &d, &n);
  if (err != 0) return err;
  if (n > 1024) n = 1024;
  // Judged before File_readDone, while the bytes d points to are still on loan from the file.
  int text = DA_Common_isTextData(ctx, d, n);
  (void)File_readDone(file, 0);
  // For other data fileType keeps the caller's value, so it means something only with a score
  // above 0.
  if (text) {
    *score = 50;
    *fileType = 29;
  }
  return 0;
}

int DA_Txt_translate(Kelda_Context *ctx, DocumentAgent *, void *pageSettings, File *file, void *docWord,
                     void *rootGroup) {
  Edr *doc = (Edr *)docWord;
  (void)File_setContentCheck(file, 1);
  int err = Edr_Class_set(doc, Edr_Class_Paged | Edr_Class_OnDemand | Edr_Class_Atomic);
  if (err != 0) {
    (void)File_close(file); // read only: nothing to tell
    return err;
  }
  // From here on this function leaves the file alone, whether parsing succeeds or fails; it closes
  // it only on the early return above.
  err = Txt_Parse(ctx, file, doc, (Edr_Obj)rootGroup, (const int32_t *)pageSettings);
  if (err == 0) err = Edr_Class_set(doc, Edr_Class_Reflowable | Edr_Class_ReflowableAlt);
  return err;
}

int DA_Txt_translatePage(void *doc, int page) {
  if (doc == nullptr) return Error_MissingArgument;
  return Txt_Parse_translatePage((Txt_Context *)Edr_getAgentContext((Edr *)doc), page);
}

int DA_Txt_findPages(void *doc, int wanted, int *more) {
  *more = 0;
  if (doc == nullptr) return Error_MissingArgument;
  Txt_Context *c = (Txt_Context *)Edr_getAgentContext((Edr *)doc);
  // Without a context there is nothing to find, which counts as success with more left at 0.
  return c != nullptr ? Txt_Parse_findPages(c, wanted, more) : 0;
}

void DA_Txt_finaliseContext(void *doc) {
  if (doc == nullptr) return;
  Txt_Parse_finaliseContext((Txt_Context *)Edr_getAgentContext((Edr *)doc));
  // Cleared so that a later DA_Txt_findPages meets null and not the finalised context.
  Edr_setAgentContext((Edr *)doc, nullptr);
}

void DA_Txt_finalise(Kelda_Context *, DocumentAgent *) {}

int DA_Txt_initialise(Kelda_Context *, DocumentAgent *agent) {
  agent->evaluateMimeType = DA_Txt_evaluateMimeType;
  agent->evaluateContent = DA_Txt_evaluateContent;
  agent->translate = DA_Txt_translate;
  agent->translatePage = DA_Txt_translatePage;
  agent->findPages = DA_Txt_findPages;
  agent->onDemandCleanup = DA_Txt_finaliseContext;
  agent->finalise = DA_Txt_finalise;
  agent->data = nullptr;
  agent->enabled = 1;
  return 0;
}
