/*
 * Hands a client to the prepare hook found in the context's display slot, answering 0 when an
 * argument or the hook is missing.
 */
#include "libraries/display/animation_prepare.h"

#include "libraries/display/display_slot.h"
#include "libraries/platform/kelda_context.h"

int UnidispAnimation_prepareForAnimation(struct Kelda_Context *ctx, struct UnidispClient *client) {
  if (ctx == nullptr || client == nullptr || Display_slot(ctx)->animationHooks == nullptr ||
      Display_slot(ctx)->animationHooks->prepareForAnimation == nullptr)
    return 0;
  return Display_slot(ctx)->animationHooks->prepareForAnimation(ctx, client);
}
