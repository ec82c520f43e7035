#pragma once
// Profile storage kept in the store: table `profile_storage`, one row per profile and key.
// A light object made per request for the request's profile id.
#include <map>
#include <optional>
#include <string>

#include "client/core/profile_storage.hpp"
#include "client/store/store.hpp"

namespace nimbora::store {

class ProfileStore final : public core::ProfileStorage {
 public:
  ProfileStore(Store& store, std::string profileId);

  // For an object that lives one request: a page reads a dozen keys (the session, its marks, the
  // theme, table columns…), so the first read takes the profile's short values in one statement
  // and later reads use them, with this object's own writes. Changes made meanwhile by anyone
  // else are not seen.
  void readOnce() { readOnce_ = true; }

  const std::string& profileId() const { return profileId_; }
  // The same profile after it moved to a new id (BrowserProfiles::renew).
  void rebind(std::string profileId) {
    profileId_ = std::move(profileId);
    loaded_.reset();
  }

  std::optional<std::string> get(std::string_view key) const override;
  void set(std::string_view key, std::string_view value) override;
  void remove(std::string_view key) override;
  std::vector<std::string> keys(std::string_view prefix = {}) const override;

 private:
  // A key's value, or nothing when it is too long to be taken with the others (read on demand).
  using Loaded = std::map<std::string, std::optional<std::string>, std::less<>>;
  const Loaded& loaded() const;
  void remember(std::string_view key, std::optional<std::string> value);

  Store& store_;
  std::string profileId_;
  bool readOnce_ = false;
  mutable std::optional<Loaded> loaded_;
};

}  // namespace nimbora::store
