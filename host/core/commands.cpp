/*
 * Dispatches the page's JSON messages to named handlers. handleMessage checks size and shape and
 * passes the name and arguments to invoke. invoke looks the name up in a map and turns a thrown
 * std::exception into a failure Outcome. makeCommandTable registers the local-key and open-URL
 * commands, each capturing a reference to its service and running textArgument before touching it.
 */
#include "host/core/commands.hpp"

#include <nlohmann/json.hpp>

namespace nimbora::host {

namespace {

// Deserialising an argument: a missing or non-text value is the channel's own refusal.
Outcome textArgument(const nlohmann::json& args, const char* name, std::string& out) {
  if (!args.is_object()) return Outcome::failure("Argumentos inválidos: é esperado um objeto.");
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) {
    return Outcome::failure(std::string("Argumento inválido: «") + name + "» em falta ou não é texto.");
  }
  out = it->get<std::string>();
  return Outcome::success({});
}

}  // namespace

void CommandTable::add(std::string name, Handler handler) { handlers_[std::move(name)] = std::move(handler); }

bool CommandTable::has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

Outcome CommandTable::invoke(std::string_view name, const nlohmann::json& args) const {
  auto it = handlers_.find(name);
  // An unregistered name gets a failure that names the command, so anything outside the table is
  // refused rather than ignored.
  if (it == handlers_.end()) return Outcome::failure("Comando não permitido: " + std::string(name) + ".");
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    return Outcome::failure(std::string("Erro no comando ") + std::string(name) + ": " + e.what());
  }
}

Outcome CommandTable::handleMessage(std::string_view message) const {
  // The size cap is checked before parsing, so an oversized message is never parsed.
  if (message.size() > kMaxMessageBytes) return Outcome::failure("Mensagem demasiado grande.");
  // With exceptions off, malformed JSON yields a discarded value, which fails the is_object check
  // below instead of throwing.
  nlohmann::json parsed = nlohmann::json::parse(message, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return Outcome::failure("Mensagem inválida.");
  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string()) return Outcome::failure("Mensagem inválida.");
  auto args = parsed.find("args");
  const nlohmann::json empty = nlohmann::json::object();
  // Missing or null args become an empty object, so textArgument reports the named argument as
  // missing rather than the whole message being refused; `empty` outlives the invoke call, so
  // passing it by reference is sound.
  return invoke(cmd->get<std::string>(), args == parsed.end() || args->is_null() ? empty : *args);
}

CommandTable makeCommandTable(LocalKey& localKey, Opener& opener) {
  CommandTable table;
  // Handlers return JSON text, so the key is serialised as a JSON string rather than returned raw.
  table.add(std::string(kLocalKeyCommand), [&localKey](const nlohmann::json& args) {
    std::string account;
    if (auto check = textArgument(args, "account", account); !check.ok) return check;
    Outcome key = localKey.get(account);
    if (!key.ok) return key;
    // A stored secret goes back unchanged; bytes that are not UTF-8 cannot cross as JSON text.
    return Outcome::success(nlohmann::json(key.value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  });
  table.add(std::string(kOpenUrlCommand), [&opener](const nlohmann::json& args) {
    std::string url;
    if (auto check = textArgument(args, "url", url); !check.ok) return check;
    Outcome opened = opener.open(url);
    if (!opened.ok) return opened;
    // Success still carries JSON text, "null", because the page expects a JSON value and opening
    // returns none.
    return Outcome::success("null");
  });
  return table;
}

}  // namespace nimbora::host
