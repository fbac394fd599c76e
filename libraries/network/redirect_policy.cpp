// The redirection policy; see redirect_policy.h.
#include "libraries/network/redirect_policy.h"

#include <stdint.h>

#include "libraries/files/url.h"
#include "libraries/platform/event/event_notify.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/properties/pal_properties.h"

// Decides one redirect from the policy property, the two schemes and whether a POST body is kept,
// asking through a confirm event where needed and announcing an allowed redirect through a notify
// event. Both events share the UTF-8 texts made here, which are freed once dispatch is over.
int Event_validateRedirection(Kelda_Context *ctx, const Url *from, const Url *to, int httpStatus, int postData) {
  if (from == nullptr || to == nullptr) return 0;
  uint32_t policy =
      Pal_Properties_getInt(ctx, ctx->properties, "Quarel_httpRedirectionPolicy", Redirect_DefaultPolicy);
  // Only leaving https counts: https to http gives 1, http to https or http to http gives 0.
  int insecure = Url_getScheme(from) == Url_SchemeHttps && Url_getScheme(to) != Url_SchemeHttps;
  char *source = Url_toUtf8String(from, Url_All);
  char *target = Url_toUtf8String(to, Url_All);
  // If either text could not be made, the redirect is refused without asking.
  int allowed = source != nullptr && target != nullptr;
  if (allowed && (policy == 1 || (policy == 2 && insecure) || postData != 0)) {
    int answer = 0; // unanswered (no one asked the user) refuses
    ConfirmEvent confirm = {};
    confirm.kind = Redirect_ConfirmKind;
    confirm.identifier = Url_getIdentifier(to);
    confirm.answer = &answer;
    confirm.word[0] = source;
    confirm.word[1] = target;
    confirm.word[2] = (void *)(intptr_t)insecure;
    confirm.word[3] = (void *)(intptr_t)httpStatus;
    confirm.word[4] = (void *)(intptr_t)postData;
    // A dispatch error refuses the redirect even if a handler has already stored a yes in answer.
    allowed = Event_dispatchConfirm(ctx->events, &confirm) == 0 && answer != 0;
  }
  if (allowed) {
    NotifyEvent notify = {};
    notify.kind = Redirect_NotifyKind;
    notify.word[0] = Url_getIdentifier(from);
    notify.word[1] = source;
    notify.word[2] = target;
    notify.word[3] = (void *)(intptr_t)insecure;
    notify.word[4] = (void *)(intptr_t)httpStatus;
    notify.word[5] = (void *)(intptr_t)postData;
    Event_dispatchNotify(ctx->events, &notify); // the texts are copied
  }
  Pal_Mem_free(source);
  Pal_Mem_free(target);
  return allowed ? 1 : 0;
}
