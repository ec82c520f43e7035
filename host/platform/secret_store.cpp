/*
 * Reads and writes one text secret per service and user pair in the Secret Service through
 * libsecret's synchronous calls, both keyed by the same schema and attributes. Failures come back
 * as text: read reports found, missing or failed, and write returns nothing on success.
 */
#include "host/platform/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace nimbora::host {

namespace {

// Items are found by their two attributes; the schema name keeps them apart from other programs'.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "ao.nimbora.desktop.Credential",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"user", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// Takes ownership of the error and frees it; the fallback text is used when there is no error or
// it has no message.
std::string takeError(GError* error, const char* fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

}  // namespace

CredentialRead SecretServiceStore::read(std::string_view service, std::string_view user) {
  const std::string s(service), u(user);
  GError* error = nullptr;
  // All matches are asked for, not only the first, so a duplicated pair is reported instead of one
  // being picked silently; locked collections are unlocked and the values loaded during the
  // search.
  GList* items = secret_password_search_sync(
      schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
      nullptr, &error, "service", s.c_str(), "user", u.c_str(), nullptr);
  if (error) return {CredentialRead::Status::failed, {}, takeError(error, "Cofre de credenciais indisponível.")};
  const guint count = g_list_length(items);
  CredentialRead result;
  if (count == 0) {
    result.status = CredentialRead::Status::missing;
  } else if (count > 1) {
    result = {CredentialRead::Status::failed, {}, "Há mais de uma credencial para " + u + "."};
  } else {
    // Exactly one item: its value is fetched and must be text to count as found.
    SecretValue* value = secret_retrievable_retrieve_secret_sync(SECRET_RETRIEVABLE(items->data), nullptr, &error);
    if (!value) {
      result = {CredentialRead::Status::failed, {}, takeError(error, "A credencial não pôde ser lida.")};
    } else {
      const gchar* text = secret_value_get_text(value);
      if (text) {
        result = {CredentialRead::Status::found, text, {}};
      } else {
        result = {CredentialRead::Status::failed, {}, "A credencial guardada não é texto."};
      }
      secret_value_unref(value);
    }
  }
  // The list and each item's reference are released on every path past the search.
  g_list_free_full(items, g_object_unref);
  return result;
}

std::optional<std::string> SecretServiceStore::write(std::string_view service, std::string_view user,
                                                     std::string_view secret) {
  const std::string s(service), u(user), value(secret);
  // The label is only what the keyring shows, e.g. service "svc" and user "u1" give "svc (u1)";
  // lookup goes by the attributes, so storing the same pair again replaces the item.
  const std::string label = s + " (" + u + ")";
  GError* error = nullptr;
  gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
                                           &error, "service", s.c_str(), "user", u.c_str(), nullptr);
  if (!ok || error) return takeError(error, "A credencial não pôde ser guardada.");
  return std::nullopt;
}

}  // namespace nimbora::host
