#include "client/agt/install.hpp"

#include "client/agt/comms.hpp"

namespace nimbora::agt {

void install(store::Setup& setup) {
  setup.services.add<AgtCommsService>(std::make_shared<LocalAgtCommsService>(setup.store));
}

}  // namespace nimbora::agt
