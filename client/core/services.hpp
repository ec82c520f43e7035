#pragma once
// The services chosen for this process. The mode (remote when a publishable key is configured,
// else demo) is fixed at start, and every service is picked once from it: the App adds the
// remote or the local implementation of each, and request code only ever asks by interface.
//   services.add<TenantService>(std::make_shared<LocalTenantService>(store));
//   ctx.services().get<TenantService>().get(ctx, id);
// Filled before the first request and read-only afterwards, so lookups need no lock.
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>

namespace nimbora::core {

class Services {
 public:
  explicit Services(bool remote = false) : remote_(remote) {}

  bool remote() const { return remote_; }

  template <class Interface>
  void add(std::shared_ptr<Interface> service) {
    entries_[std::type_index(typeid(Interface))] = std::shared_ptr<void>(std::move(service));
  }

  template <class Interface>
  Interface* find() const {
    auto it = entries_.find(std::type_index(typeid(Interface)));
    return it == entries_.end() ? nullptr : static_cast<Interface*>(it->second.get());
  }

  template <class Interface>
  Interface& get() const {
    if (auto* s = find<Interface>()) return *s;
    throw std::logic_error(std::string("serviço não registado: ") + typeid(Interface).name());
  }

 private:
  bool remote_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> entries_;
};

}  // namespace nimbora::core
