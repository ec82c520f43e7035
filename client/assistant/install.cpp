/*
 * Registers the assistant: its tables are migrated first, then a LocalAssistantService bound to
 * the same store is added.
 */
#include "client/assistant/install.hpp"

#include "client/assistant/local_assistant.hpp"

namespace nimbora::assistant {

void install(store::Setup& setup) {
  setup.store.migrate(assistantSchema());
  setup.services.add<AssistantService>(std::make_shared<LocalAssistantService>(setup.store));
}

}  // namespace nimbora::assistant
