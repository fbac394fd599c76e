// The network layer's questions to the user: a user name and password for
// a site (sub-kinds 0-3) or a server certificate that cannot be trusted
// (4-7). The question becomes a user request that does not block the core
// thread; the host's answer arrives on the user-request worker, is written
// into the question and one of the question's two functions is called.
// The question is kept alive (a reference) and marked as taken until then,
// so that the event that carried it does not cancel it when it goes.
#include "libraries/simple/simple_internal.h"

#include <string.h>

#include "libraries/core/user_request.h"
#include "libraries/network/http_veneer.h"
#include "libraries/platform/event/event.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/time/pal_calendar.h"
#include "libraries/platform/time/time_text.h"
#include "libraries/strings/codepages/uconv.h"
#include "libraries/strings/text/ustring.h"

namespace {

// The question's "taken" mark: the event's clean-up leaves it alone.
const int Question_Taken = 1;

// The text is zeroed up to its terminator before the block is given back, because these strings
// hold user names and passwords. The length comes from strlen, so the text must still be whole
// when it gets here.
void wipeFree(char *text) {
  if (text != nullptr) memset(text, 0, strlen(text));
  Pal_Mem_free(text);
}

// The caller owns the result. Null comes back both for a null input and for a failed conversion,
// so a caller that must tell them apart checks the input first, as authentication does.
char *narrow(Kelda_Context *ctx, const uint16_t *wide) {
  if (wide == nullptr) return nullptr;
  char *text = nullptr;
  if (Uconv_fromUnicode(wide, &text, Uconv_Encoding_Utf8, ctx) == Error_OutOfMemory) Error_setIgnoreErrOom();
  return text;
}

// Must run before the request is made: from then on the callbacks may run at any moment, and the
// destroy function gives back the reference added here.
void take(HttpAuthRequest *q) {
  q->answer = Question_Taken;
  if (q->addRef != nullptr) q->addRef(q);
}

// Cancels only and leaves the reference count alone. It therefore serves both before take, when no
// reference is held, and in the callbacks, where the destroy function releases later.
void fail(HttpAuthRequest *q) {
  if (q->cancel != nullptr) q->cancel(q);
}

// The counterpart of take, called from the two destroy functions, so each taken question is
// released once, when its holder goes.
void release(HttpAuthRequest *q) {
  if (q->releaseRef != nullptr) q->releaseRef(q);
}

/* ---- names and passwords ---------------------------------------------------------------- */

struct AuthHolder {
  // The holder's address is handed to the broker as the request data, so this member has to stay
  // at offset zero for one pointer to serve both as the host's record and as the holder.
  QuarelUserRequest_Authentication host; // first: what the host reads and fills
  Quarel_Context *core;
  // Referenced from take until the destroy function; host.url, host.realm and host.host are plain
  // pointers taken from it.
  HttpAuthRequest *question;
  // Owned by the holder; the host record only points at them, so they live until the destroy
  // function.
  char *userDefault, *passwordDefault;
  char *userAnswer, *passwordAnswer; // copied out of the host's memory
};

// On the answering side: the host's texts copied into engine memory.
void reqAuthenticationCopyFn(void *requestData, QuarelUserRequest_Request *request, void *) {
  auto *h = (AuthHolder *)requestData;
  // Any other result leaves both answers null, and the callback then cancels without looking at
  // them.
  if (h == nullptr || request->result != QuarelUserRequest_Result_Accepted) return;
  bool failed = false;
  if (h->host.username != nullptr) {
    h->userAnswer = Ustring_strdup(h->host.username);
    failed = h->userAnswer == nullptr;
  }
  if (h->host.password != nullptr) {
    h->passwordAnswer = Ustring_strdup(h->host.password);
    failed = failed || h->passwordAnswer == nullptr;
  }
  // A half-copied answer must not reach the site. Turning the result into an error sends the
  // callback down its cancel branch, and the destroy function frees whichever copy did succeed.
  if (failed) {
    Error_setIgnoreErrOom();
    request->result = QuarelUserRequest_Result_Error;
  }
}

// Replaces the 16-bit string *cell points at with text (freeing the old).
int store(Kelda_Context *ctx, uint16_t **cell, const char *text) {
  // No text means no change: a field the host left out keeps what the question already held. A
  // question without a cell for the field is also passed over without an error.
  if (cell == nullptr || text == nullptr) return 0;
  uint16_t *wide = nullptr;
  // The conversion goes into a new block first, so a failure returns with the old string still in
  // place.
  int err = Uconv_toUnicode(text, &wide, Uconv_Encoding_Utf8, ctx);
  if (err != 0) return err;
  // The length is in 16-bit units and is scaled to bytes: 8 units clear 16 bytes. The old value
  // may be a password, hence the wipe before the free.
  if (*cell != nullptr) memset(*cell, 0, (size_t)ustrlen(*cell) * sizeof(uint16_t));
  Pal_Mem_free(*cell);
  *cell = wide;
  return 0;
}

// Ends the question in one of two ways, proceed or cancel. It frees nothing: the holder and the
// reference stay until reqAuthenticationDestroyFn.
void reqAuthenticationCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *h = (AuthHolder *)userData;
  HttpAuthRequest *q = h->question;
  Kelda_Context *ctx = h->core != nullptr ? h->core->keldaContext : nullptr;
  // This also catches an accepted answer that reqAuthenticationCopyFn turned into an error when a
  // copy failed.
  if (request->result != QuarelUserRequest_Result_Accepted) {
    fail(q);
    return;
  }
  // The password is stored only if the user name went in. If the second step fails the name is
  // already replaced, but the question is cancelled, not continued.
  int err = store(ctx, q->userAnswer, h->userAnswer);
  if (err == 0) err = store(ctx, q->passwordAnswer, h->passwordAnswer);
  if (err != 0) {
    if (err == Error_OutOfMemory) Error_setIgnoreErrOom();
    fail(q);
    return;
  }
  if (q->proceed != nullptr) q->proceed(q);
}

// Frees the holder's own texts, then drops the question, then the holder itself. The question is
// read through the holder, so the holder has to go last.
void reqAuthenticationDestroyFn(void *requestData, void *) {
  auto *h = (AuthHolder *)requestData;
  if (h == nullptr) return;
  wipeFree(h->userDefault);
  wipeFree(h->passwordDefault);
  wipeFree(h->userAnswer);
  wipeFree(h->passwordAnswer);
  release(h->question);
  Pal_Mem_free(h);
}

int authentication(Kelda_Context *ctx, Quarel_Context *core, int kind, HttpAuthRequest *q) {
  auto *h = (AuthHolder *)Pal_Mem_calloc(1, sizeof(AuthHolder));
  if (h == nullptr) {
    // Nothing has been taken yet, so the question is cancelled without a release.
    fail(q);
    return Error_OutOfMemory;
  }
  h->core = core;
  h->question = q;
  // Kind 0 asks for the name only, kind 1 for the password only, and kinds 2 and 3 for both.
  bool wantsUser = kind != 1, wantsPassword = kind != 0;
  bool failed = false;
  if (wantsUser) {
    // The answer cell works in both directions: what it holds now is offered to the host as the
    // default, and store later replaces it.
    const uint16_t *current = q->userAnswer != nullptr ? *q->userAnswer : nullptr;
    // Without a current text a literal is duplicated, so that a null default afterwards can only
    // mean a failure and never a missing value.
    h->userDefault = current != nullptr ? narrow(ctx, current) : Ustring_strdup("");
    failed = h->userDefault == nullptr;
  }
  if (wantsPassword) {
    const uint16_t *current = q->passwordAnswer != nullptr ? *q->passwordAnswer : nullptr;
    h->passwordDefault = current != nullptr ? narrow(ctx, current) : Ustring_strdup("");
    failed = failed || h->passwordDefault == nullptr;
  }
  // The broker has not seen the holder yet, so its destroy function will not run and everything is
  // undone by hand. There is no release, since take has not happened.
  if (failed) {
    Error_setIgnoreErrOom();
    wipeFree(h->userDefault);
    wipeFree(h->passwordDefault);
    Pal_Mem_free(h);
    fail(q);
    return Error_OutOfMemory;
  }
  h->host.fields = kind == 0   ? QuarelUserRequest_Authentication_UserNameOnly
                   : kind == 1 ? QuarelUserRequest_Authentication_PasswordOnly
                               : QuarelUserRequest_Authentication_UserNamePassword;
  h->host.url = q->url;
  h->host.digest = q->digest != 0;
  h->host.usernameDefault = h->userDefault;
  h->host.passwordDefault = h->passwordDefault;
  h->host.realm = q->realm;
  h->host.host = q->host;
  take(q);
  // The holder is passed twice, as the request data for the copy and destroy functions and as the
  // user data for the callback. After this call it belongs to the broker and must not be touched
  // here.
  QuarelUserRequest_Request *r =
      CommonUserRequest_requestNonBlock(core, nullptr, QuarelUserRequest_Type_Authentication, h,
                                        reqAuthenticationCopyFn, reqAuthenticationDestroyFn,
                                        reqAuthenticationCallbackFn, h);
  // Without a request the broker has already answered (Error) and freed.
  return r != nullptr ? 0 : Error_OutOfMemory;
}

/* ---- certificates -------------------------------------------------------------------------- */

struct CertHolder {
  // At offset zero for the same reason as in AuthHolder: the broker is given the holder's address
  // as the host's record.
  QuarelUserRequest_Certificate host; // first
  Quarel_Context *core;
  HttpAuthRequest *question;
  // Separately owned strings, any of which may be null. The host record points into this array,
  // and the destroy function frees each entry once.
  char *texts[7];
  char notBefore[TIME_HTTP_DATE_SIZE];
  char notAfter[TIME_HTTP_DATE_SIZE];
};

// The answer is a plain yes or no, so there is nothing to copy from the host and the request is
// made without a copy function.
void authCertificateCallbackFn(QuarelUserRequest_Request *request, void *userData, void *) {
  auto *h = (CertHolder *)userData;
  HttpAuthRequest *q = h->question;
  if (request->result == QuarelUserRequest_Result_Accepted) {
    if (q->proceed != nullptr) q->proceed(q);
  } else {
    fail(q);
  }
}

void authCertificateDestroyFn(void *requestData, void *) {
  auto *h = (CertHolder *)requestData;
  if (h == nullptr) return;
  for (char *t : h->texts) Pal_Mem_free(t);
  release(h->question);
  Pal_Mem_free(h);
}

void httpDate(int64_t seconds, char *out) {
  // Dates are clamped to 32 bits before the conversion, not wrapped: 4102444800 becomes
  // 2147483647, so a far expiry stays a late date and does not turn into an early one.
  int32_t t = seconds > INT32_MAX ? INT32_MAX : seconds < INT32_MIN ? INT32_MIN : (int32_t)seconds;
  Pal_tm tm;
  Time_gmtime(t, &tm);
  Time_formatHttpDate(&tm, out);
}

// Unlike authentication, a text that is missing or cannot be converted does not stop the request:
// its pointer stays null and the host is asked with what there is.
int certificate(Kelda_Context *ctx, Quarel_Context *core, int kind, HttpAuthRequest *q) {
  auto *h = (CertHolder *)Pal_Mem_calloc(1, sizeof(CertHolder));
  if (h == nullptr) {
    fail(q);
    return Error_OutOfMemory;
  }
  h->core = core;
  h->question = q;
  static const QuarelUserRequest_CertificateError Errors[4] = {
      QuarelUserRequest_Certificate_HostError, QuarelUserRequest_Certificate_AuthError,
      QuarelUserRequest_Certificate_DateError, QuarelUserRequest_Certificate_CertError};
  // Kinds 4, 5, 6 and 7 pick entries 0 to 3, so kind 6 gives the date error. The range check in
  // SimpleAuth_handleEvent keeps the index inside the table.
  h->host.error = Errors[kind - 4];
  h->texts[0] = narrow(ctx, q->message);
  // For a host error the site's own name is shown, otherwise the certificate's DNS names. Those
  // are then converted a second time for entry 6, so that the two entries never share a block.
  h->texts[1] = kind == 4 ? (q->host != nullptr ? Ustring_strdup(q->host) : nullptr) : narrow(ctx, q->dnsNames);
  h->texts[2] = narrow(ctx, q->subjectCommonName);
  h->texts[3] = narrow(ctx, q->subject);
  h->texts[4] = narrow(ctx, q->issuerCommonName);
  h->texts[5] = narrow(ctx, q->issuer);
  h->texts[6] = narrow(ctx, q->dnsNames);
  httpDate(q->notBefore, h->notBefore);
  httpDate(q->notAfter, h->notAfter);
  h->host.message = h->texts[0];
  h->host.host = h->texts[1];
  h->host.subjectCN = h->texts[2];
  h->host.subject = h->texts[3];
  h->host.issuerCN = h->texts[4];
  h->host.issuer = h->texts[5];
  h->host.dNS = h->texts[6];
  h->host.notBefore = h->notBefore;
  h->host.notAfter = h->notAfter;
  take(q);
  QuarelUserRequest_Request *r =
      CommonUserRequest_requestNonBlock(core, nullptr, QuarelUserRequest_Type_Certificate, h, nullptr,
                                        authCertificateDestroyFn, authCertificateCallbackFn, h);
  return r != nullptr ? 0 : Error_OutOfMemory;
}

} // namespace

// Returns 0 for events that are not its own and for questions already taken or cancelled here; an
// error code means that the question could not be put to the host.
int SimpleAuth_handleEvent(Kelda_Context *engine, Event *event, SimpleLib *lib) {
  if (engine == nullptr || event == nullptr || lib == nullptr || event->type != Event_Type_Authentication ||
      event->payload == nullptr)
    return 0;
  // The payload is two words: the sub-kind as an integer, then the question's address.
  auto **words = (void **)event->payload;
  int kind = (int)(intptr_t)words[0];
  auto *q = (HttpAuthRequest *)words[1];
  // Only a question nobody has taken yet.
  if (q == nullptr || q->self != q || q->answer != 0) return 0;
  if (kind >= 0 && kind <= 3) return authentication(engine, lib->core, kind, q);
  if (kind >= 4 && kind <= 7) return certificate(engine, lib->core, kind, q);
  // A sub-kind outside 0 to 7 cannot be asked, so the question is cancelled at once and whoever
  // waits for it gets an answer.
  fail(q);
  return 0;
}
