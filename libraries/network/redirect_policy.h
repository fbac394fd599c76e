// Whether the HTTP client may follow a redirect.
//
// Property "Quarel_httpRedirectionPolicy" (default 2): 1 asks the user about
// every redirect, 2 about redirects from https to another scheme and those
// that keep a POST body, anything else only about those that keep a POST
// body. The question is a confirmation event of kind 1; a question that no
// one answers "yes" refuses the redirect. Every redirect allowed is
// announced by a notify event of kind 2.
#pragma once

#include "libraries/platform/alien_types.h"

struct Url;

enum { Redirect_DefaultPolicy = 2, Redirect_ConfirmKind = 1, Redirect_NotifyKind = 2 };

// 1 to follow the redirect from → to, 0 to refuse.
int Event_validateRedirection(Kelda_Context *ctx, const struct Url *from, const struct Url *to, int httpStatus,
                              int postData);
