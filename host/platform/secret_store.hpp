#pragma once
// The credential store of the desktop session: the Secret Service (gnome-keyring, KWallet)
// through libsecret. A Windows port replaces this file (Credential Manager).
#include "host/core/credential_store.hpp"

namespace nimbora::host {

class SecretServiceStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view user) override;
  std::optional<std::string> write(std::string_view service, std::string_view user,
                                   std::string_view secret) override;
};

}  // namespace nimbora::host
