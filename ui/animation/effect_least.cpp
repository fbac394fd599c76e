// The warp effect client is not built
// yet: none can be made (8, not out of memory, which the host would be told
// of), and a control asked for one shows its plain content.
#include "ui/animation/animation_effects.h"

#include "libraries/platform/error.h"

int UnidispEffectWarp_create(Kelda_Context *, UnidispClient *, UnidispClient *, UnidispClient *,
                             UnidispClient **client) {
  if (client != nullptr) *client = nullptr;
  return Error_BadArgument;
}
