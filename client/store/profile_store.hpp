#pragma once
// Profile storage kept in the store: table `profile_storage`, one row per profile and key.
// A light object made per request for the request's profile id.
#include <string>

#include "client/core/profile_storage.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

class ProfileStore final : public core::ProfileStorage {
 public:
  ProfileStore(Store& store, std::string profileId);

  const std::string& profileId() const { return profileId_; }
  // The same profile after it moved to a new id (BrowserProfiles::renew).
  void rebind(std::string profileId) { profileId_ = std::move(profileId); }

  std::optional<std::string> get(std::string_view key) const override;
  void set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys(std::string_view prefix = {}) const override;

 private:
  Store& store_;
  std::string profileId_;
};

}  // namespace nimbora::store
