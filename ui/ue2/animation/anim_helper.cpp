#include "ui/ue2/animation/anim_helper.h"

#include "ui/component/ue2/ue2_client.h"
#include "ui/component/ue2_error.h"

namespace {

UE2Error *invalid(UE2Animation **accumulated, UE2Animation **added, const char *text) {
  UE2Animation *any = added != nullptr && *added != nullptr ? *added
                      : accumulated != nullptr          ? *accumulated
                                                        : nullptr;
  return UE2Error_create(any != nullptr ? any->client : nullptr, 0, UE2Error_BadArgument, text, nullptr);
}

typedef UE2Error *(*ComposeFn)(UE2Animation *, UE2Animation *, UE2Animation **);

UE2Error *join(UE2Animation **accumulated, UE2Animation **added, ComposeFn compose, bool addedFirst) {
  UE2Animation *made = nullptr;
  UE2Error *err = addedFirst ? compose(*added, *accumulated, &made) : compose(*accumulated, *added, &made);
  if (err != nullptr) return err;
  UE2Animation_destroy(*accumulated);
  UE2Animation_destroy(*added);
  *added = nullptr;
  *accumulated = made;
  return nullptr;
}

bool bad(UE2Animation **accumulated, UE2Animation **added) {
  return accumulated == nullptr || added == nullptr || *added == nullptr;
}

} // namespace

UE2Error *AnimHelper_concurrentAnim(UE2Animation **accumulated, UE2Animation **added) {
  if (bad(accumulated, added)) return invalid(accumulated, added, "AnimHelper_concurrentAnim invalid parameters");
  return join(accumulated, added, UE2Animation_composeParallel, true);
}

UE2Error *AnimHelper_appendAnim(UE2Animation **accumulated, UE2Animation **added) {
  if (bad(accumulated, added)) return invalid(accumulated, added, "AnimHelper_appendAnim invalid parameters");
  return join(accumulated, added, UE2Animation_composeSequential, false);
}

UE2Error *AnimHelper_prefixAnim(UE2Animation **accumulated, UE2Animation **added) {
  if (bad(accumulated, added)) return invalid(accumulated, added, "AnimHelper_prefixAnim invalid parameters");
  return join(accumulated, added, UE2Animation_composeSequential, true);
}

UE2Error *AnimHelper_addPropertyAnim(void *application, UE2Control *control, int32_t property, int32_t start,
                                     int32_t end, int32_t form, int32_t curve, uint32_t ms, int32_t mode,
                                     UE2Animation **accumulated) {
  if (application == nullptr || control == nullptr || accumulated == nullptr)
    return invalid(accumulated, nullptr, "AnimHelper_addPropertyAnim invalid parameters");
  UE2Animation *made = nullptr;
  UE2Error *err = UE2PropertyAnimation_create(application, nullptr, &made);
  if (err == nullptr) err = UE2PropertyAnimation_addControl(made, control);
  if (err == nullptr) err = UE2PropertyAnimation_addProperty(made, property, start, end);
  if (err == nullptr) err = UE2PropertyAnimation_setType(made, form, curve);
  if (err == nullptr) err = UE2PropertyAnimation_setDuration(made, ms);
  if (err == nullptr) {
    switch (mode) {
    case AnimHelper_Prefix: err = AnimHelper_prefixAnim(accumulated, &made); break;
    case AnimHelper_Append: err = AnimHelper_appendAnim(accumulated, &made); break;
    case AnimHelper_Concurrent: err = AnimHelper_concurrentAnim(accumulated, &made); break;
    default: break;
    }
  }
  UE2Animation_destroy(made); // null once a composition took it over
  return err;
}
