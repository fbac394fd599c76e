#include "libraries/display/animation_prepare.h"

#include "libraries/platform/kelda_context.h"

int UnidispAnimation_prepareForAnimation(struct Kelda_Context *ctx, struct UnidispClient *client) {
  if (ctx == nullptr || client == nullptr || ctx->animationHooks == nullptr ||
      ctx->animationHooks->prepareForAnimation == nullptr)
    return 0;
  return ctx->animationHooks->prepareForAnimation(ctx, client);
}
