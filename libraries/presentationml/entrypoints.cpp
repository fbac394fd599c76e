// The PresentationML entry: the agent's page slots and the choice of the
// presentation reader by the "OoxmlDirect" setting.
#include "libraries/core/agent_list.h"
#include "libraries/platform/properties/pal_properties.h"
#include "libraries/presentationml/agent/ooxml_agent.h"
#include "libraries/ooxml/ooxml_context.h"
#include "libraries/platform/kelda_context.h"

// Chooses between two presentation readers by one integer property. Start-up fills the agent's
// page slots with the indirect functions and replaces both with the direct ones when the property
// reads non-zero. Document translation reads the property again on each call and dispatches by it,
// so it follows the start-up choice once start-up has stored the value.
int Presentationml_initialise(Kelda_Context *ctx, DocumentAgent *agent) {
  if (ctx == nullptr || agent == nullptr) return Presentationml_Err_MissingArgument;
  agent->translatePage = Presentationml_Indirect_translatePage;
  agent->onDemandCleanup = Presentationml_Indirect_cleanupContext;
  uint32_t direct = Pal_Properties_getInt(ctx, ctx->properties, "OoxmlDirect", 1);
  Pal_Properties_setInt(ctx, ctx->properties, "OoxmlDirect", direct, 0);
  if (Pal_Properties_getInt(ctx, ctx->properties, "OoxmlDirect", 1) != 0) {
    agent->translatePage = Presentationml_Direct_translatePage;
    agent->onDemandCleanup = Presentationml_Direct_cleanupContext;
  }
  return 0;
}

void Presentationml_finalise(void) {}

int Presentationml_translateDoc(Ooxml_Context *ooxml) {
  if (ooxml == nullptr || ooxml->context == nullptr) return Error_MissingArgument;
  Kelda_Context *ctx = ooxml->context;
  // The default here is 0, not start-up's 1: a context whose property was never stored goes to the
  // indirect reader.
  if (Pal_Properties_getInt(ctx, ctx->properties, "OoxmlDirect", 0) != 0)
    return Presentationml_Direct_translateDoc(ooxml);
  return Presentationml_Indirect_translateDoc(ooxml);
}

int Presentationml_Direct_translatePage(void *, int) { return 9; }
void Presentationml_Direct_cleanupContext(void *) {}
