// The standard security handler.
#include "libraries/pdf/pdf_encrypt.h"

#include <string.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_doc_tracker.h"
#include "libraries/pdf/pdf_file.h"
#include "libraries/pdf/pdf_lookup.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/streams/estream.h"
#include "libraries/streams/md5.h"
#include "libraries/streams/rc4.h"

namespace {

const unsigned char padding[32] = {0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E,
                                   0x56, 0xFF, 0xFA, 0x01, 0x08, 0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68,
                                   0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

void padded(const unsigned char *password, size_t length, unsigned char out[32]) {
  if (length > 32) length = 32;
  if (length != 0) memcpy(out, password, length);
  memcpy(out + length, padding, 32 - length);
}

void wipe(void *p, size_t n) {
  volatile unsigned char *v = (volatile unsigned char *)p;
  while (n-- > 0) *v++ = 0;
}

int keyBytes(const PDFSecurity *s) { return s->keyBits / 8; }

} // namespace

void make_enc_key(PDFSecurity *s, const unsigned char *password, size_t length, unsigned char key[16]) {
  unsigned char pw[32], digest[16], p[4];
  padded(password, length, pw);
  for (int i = 0; i < 4; i++) p[i] = (unsigned char)((uint32_t)s->permissions >> (8 * i));
  Md5 md5;
  Md5_init(&md5);
  Md5_update(&md5, pw, 32);
  Md5_update(&md5, s->owner, 32);
  Md5_update(&md5, p, 4);
  Md5_update(&md5, s->id, (unsigned)s->idLength);
  Md5_final(digest, &md5);
  int n = keyBytes(s);
  if (s->revision >= 3)
    for (int i = 0; i < 50; i++) Md5_calc(digest, digest, n);
  memcpy(key, digest, 16);
  wipe(pw, sizeof pw);
}

int check_user_password(PDFSecurity *s, const unsigned char *password, size_t length) {
  unsigned char key[16], out[32];
  make_enc_key(s, password, length, key);
  int n = keyBytes(s), ok;
  Rc4 rc4;
  if (s->revision == 2) {
    memcpy(out, padding, 32);
    Rc4_prepareKey(key, 5, &rc4);
    Rc4_block(out, 32, &rc4);
    ok = memcmp(out, s->user, 32) == 0;
  } else {
    Md5 md5;
    Md5_init(&md5);
    Md5_update(&md5, padding, 32);
    Md5_update(&md5, s->id, (unsigned)s->idLength);
    Md5_final(out, &md5);
    for (int pass = 0; pass < 20; pass++) {
      unsigned char k[16];
      for (int i = 0; i < n; i++) k[i] = (unsigned char)(key[i] ^ pass);
      Rc4_prepareKey(k, (unsigned)n, &rc4);
      Rc4_block(out, 16, &rc4);
    }
    ok = memcmp(out, s->user, 16) == 0;
  }
  if (ok) memcpy(s->fileKey, key, 16);
  wipe(key, sizeof key);
  return ok;
}

int check_owner_password(PDFSecurity *s, const unsigned char *password, size_t length) {
  unsigned char pw[32], digest[16], user[32];
  padded(password, length, pw);
  Md5_calc(digest, pw, 32);
  if (s->revision >= 3)
    for (int i = 0; i < 50; i++) Md5_calc(digest, digest, 16);
  int n = s->revision == 2 ? 5 : keyBytes(s);
  memcpy(user, s->owner, 32);
  Rc4 rc4;
  if (s->revision == 2) {
    Rc4_prepareKey(digest, 5, &rc4);
    Rc4_block(user, 32, &rc4);
  } else {
    for (int pass = 19; pass >= 0; pass--) {
      unsigned char k[16];
      for (int i = 0; i < n; i++) k[i] = (unsigned char)(digest[i] ^ pass);
      Rc4_prepareKey(k, (unsigned)n, &rc4);
      Rc4_block(user, 32, &rc4);
    }
  }
  // The result is the user password, padded.
  size_t userLength = 32;
  for (size_t cut = 0; cut <= 32; cut++)
    if (memcmp(user + cut, padding, 32 - cut) == 0) {
      userLength = cut;
      break;
    }
  int ok = check_user_password(s, user, userLength);
  wipe(pw, sizeof pw);
  wipe(user, sizeof user);
  return ok;
}

namespace {

int objectKey(PDFSecurity *s, int32_t number, int32_t generation, unsigned char key[16]) {
  unsigned char buf[21];
  int n = keyBytes(s);
  memcpy(buf, s->fileKey, (size_t)n);
  buf[n] = (unsigned char)number;
  buf[n + 1] = (unsigned char)(number >> 8);
  buf[n + 2] = (unsigned char)(number >> 16);
  buf[n + 3] = (unsigned char)generation;
  buf[n + 4] = (unsigned char)(generation >> 8);
  Md5_calc(key, buf, n + 5);
  wipe(buf, sizeof buf);
  return n + 5 < 16 ? n + 5 : 16;
}

struct DecryptStage {
  EStream head;
  EStream *source;
  Rc4 rc4;
  unsigned char buffer[1024];
};

int decryptNext(EStream *st) {
  DecryptStage *d = (DecryptStage *)st;
  EStream *src = d->source;
  if (src->cursor == src->end && EStream_fillBuffer(src, 0) <= 0) {
    st->lastError = EStream_lastError(src);
    return -1;
  }
  size_t n = (size_t)(src->end - src->cursor);
  if (n > sizeof d->buffer) n = sizeof d->buffer;
  memcpy(d->buffer, src->cursor, n);
  src->cursor += n;
  Rc4_block(d->buffer, (int)n, &d->rc4);
  st->cursor = d->buffer + 1;
  st->end = d->buffer + n;
  return d->buffer[0];
}

int decryptMeta(EStream *st, int key, void *inout) { return EStream_meta(((DecryptStage *)st)->source, key, inout); }
void decryptDestroy(EStream *st) {
  if (st != nullptr) wipe(&((DecryptStage *)st)->rc4, sizeof(Rc4));
  Pal_Mem_free(st);
}

int stringOf(PDFFile *pdf, PDFObject *dict, int32_t key, PDFStringBody **out) {
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, key, dict, &v);
  if (err != 0) return err;
  if (v == nullptr || v->kind != PDFObject_String) return PDF_Error_BadEncryption;
  *out = (PDFStringBody *)v->value.p;
  return 0;
}

int intOf(PDFFile *pdf, PDFObject *dict, int32_t key, int32_t *out) {
  PDFObject *v = nullptr;
  int err = PDFLookup_Dictionary(pdf, key, dict, &v);
  if (err != 0) return err;
  if (v == nullptr || v->kind != PDFObject_Number_int) return PDF_Error_BadEncryption;
  *out = (int32_t)v->value.i;
  return 0;
}

} // namespace

int PDFEncrypt_askThroughEvents(PDFFile *pdf, void *data, char **text, int *accepted) {
  (void)data;
  *text = nullptr;
  *accepted = 0;
  if (pdf->ctx == nullptr || pdf->ctx->events == nullptr) return PDF_Error_PasswordCancelled;
  int answer = 0;
  ConfirmEvent request;
  memset(&request, 0, sizeof request);
  request.kind = 4;
  uint32_t docId = Edr_slot(pdf->ctx)->docTracker != nullptr && pdf->document != nullptr
                       ? DocTracker_getIdFromEdr(Edr_slot(pdf->ctx)->docTracker, 0, pdf->document)
                       : 0;
  request.identifier = (void *)(uintptr_t)docId;
  request.answer = &answer;
  request.word[0] = (void *)text;
  int err = Event_dispatchConfirm(pdf->ctx->events, &request);
  if (err != 0) return err;
  if (answer == 0) return PDF_Error_PasswordCancelled;
  *accepted = answer == 1;
  return 0;
}

int PDFEncrypt_init(PDFFile *pdf, PDFObject *dict) {
  int err = PDFLookup_Indirections(pdf, &dict);
  if (err != 0) return err;
  if (dict == nullptr || dict->kind != PDFObject_Dictionary) return PDF_Error_BadEncryption;
  if (!PDFLookup_checkName(pdf, dict, PDFName_Filter, 0, PDFName_Standard, 0)) return PDF_Error_BadEncryption;
  int32_t v = 0, r = 0, p = 0, bits = 40;
  if ((err = intOf(pdf, dict, PDFName_V, &v)) != 0 || (err = intOf(pdf, dict, PDFName_R, &r)) != 0) return err;
  if ((v != 1 && v != 2) || (r != 2 && r != 3)) return PDF_Error_BadEncryption;
  PDFStringBody *o = nullptr, *u = nullptr;
  if ((err = stringOf(pdf, dict, PDFName_O, &o)) != 0 || (err = stringOf(pdf, dict, PDFName_U, &u)) != 0) return err;
  if (o->length != 32 || u->length != 32) return PDF_Error_BadEncryption;
  if ((err = intOf(pdf, dict, PDFName_P, &p)) != 0) return err;
  PDFObject *ids = nullptr, *first = nullptr;
  if ((err = PDFLookup_Dictionary(pdf, PDFName_ID, pdf->trailer, &ids)) != 0) return err;
  if (ids == nullptr || ids->kind != PDFObject_Array) return PDF_Error_BadEncryption;
  if ((err = PDFLookup_Array(pdf, 0, ids, &first)) != 0) return err;
  if (first == nullptr || first->kind != PDFObject_String) return PDF_Error_BadEncryption;
  if (v == 2 && (err = intOf(pdf, dict, PDFName_Length, &bits)) != 0) return err;
  if (bits < 40 || bits > 128 || bits % 8 != 0) return PDF_Error_BadEncryption;
  PDFSecurity *s = (PDFSecurity *)Pal_Mem_calloc(1, sizeof(PDFSecurity));
  if (s == nullptr) return Error_OutOfMemory;
  memcpy(s->owner, PDFString_bytes(o), 32);
  memcpy(s->user, PDFString_bytes(u), 32);
  s->permissions = p;
  s->keyBits = bits;
  s->revision = r;
  PDFStringBody *idBody = (PDFStringBody *)first->value.p;
  s->idLength = idBody->length < sizeof s->id ? idBody->length : sizeof s->id;
  memcpy(s->id, PDFString_bytes(idBody), s->idLength);
  pdf->security = s;
  if (check_owner_password(s, nullptr, 0) || check_user_password(s, nullptr, 0)) return 0;
  PDFPasswordRequest ask = pdf->passwordRequest != nullptr ? pdf->passwordRequest : PDFEncrypt_askThroughEvents;
  for (;;) {
    char *text = nullptr;
    int accepted = 0;
    err = ask(pdf, pdf->passwordRequestData, &text, &accepted);
    int ok = 0;
    if (err == 0 && accepted && text != nullptr) {
      size_t n = strlen(text);
      ok = check_owner_password(s, (const unsigned char *)text, n) ||
           check_user_password(s, (const unsigned char *)text, n);
    }
    if (text != nullptr) {
      wipe(text, strlen(text));
      Pal_Mem_free(text);
    }
    if (err != 0) break;
    if (ok) return 0;
  }
  PDFEncrypt_fin(pdf);
  return err;
}

void PDFEncrypt_string(PDFFile *pdf, PDFStringBody *string, int32_t number, int32_t generation) {
  if (pdf == nullptr || pdf->security == nullptr || string == nullptr || string->length == 0) return;
  unsigned char key[16];
  int n = objectKey((PDFSecurity *)pdf->security, number, generation, key);
  Rc4 rc4;
  Rc4_prepareKey(key, (unsigned)n, &rc4);
  Rc4_block(PDFString_bytes(string), (int)string->length, &rc4);
  wipe(key, sizeof key);
  wipe(&rc4, sizeof rc4);
}

int PDFEncrypt_makeFilter(EStream **stage, EStream *source, PDFFile *pdf, int32_t number, int32_t generation) {
  *stage = nullptr;
  DecryptStage *d = (DecryptStage *)Pal_Mem_calloc(1, sizeof(DecryptStage));
  if (d == nullptr) return Error_OutOfMemory;
  unsigned char key[16];
  int n = objectKey((PDFSecurity *)pdf->security, number, generation, key);
  Rc4_prepareKey(key, (unsigned)n, &d->rc4);
  wipe(key, sizeof key);
  d->source = source;
  d->head.nextAndFillBuf = decryptNext;
  d->head.destroy = decryptDestroy;
  d->head.meta = decryptMeta;
  d->head.cursor = d->head.end = d->buffer;
  *stage = &d->head;
  return 0;
}

void PDFEncrypt_fin(PDFFile *pdf) {
  if (pdf == nullptr || pdf->security == nullptr) return;
  wipe(pdf->security, sizeof(PDFSecurity));
  Pal_Mem_free(pdf->security);
  pdf->security = nullptr;
}
