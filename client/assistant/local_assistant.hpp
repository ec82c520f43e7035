#pragma once
#include "client/assistant/assistant.hpp"
#include "client/store/store.hpp"

namespace nimbora::assistant {

const store::MigrationSet& assistantSchema();

// The embedded assistant: the switch and the question log in the store, and answers to the four
// example questions from the dashboard's services; anything else gets the demo text.
class LocalAssistantService final : public AssistantService {
 public:
  explicit LocalAssistantService(store::Store& store) : store_(store) {}
  Status status(core::Context& ctx) override;
  void setEnabled(core::Context& ctx, bool on) override;
  Answer ask(core::Context& ctx, const std::vector<Message>& messages) override;
  std::vector<LoggedQuestion> recent(core::Context& ctx) override;

 private:
  store::Store& store_;
};

}  // namespace nimbora::assistant
