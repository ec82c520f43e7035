/*
 * Builds a Deployment in a fixed order: struct defaults, then the optional JSON file, then
 * environment overrides, then a remote-mode check. One table of JSON key and string-member pairs
 * drives both the file pass and the environment pass, and envName derives each variable name from
 * its key. demoDelayMs is the one integer setting, so it is read separately and validated by
 * parseDemoDelay in both passes.
 */
#include "client/core/settings.hpp"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nimbora::core {

namespace {

// Every listed member is a std::string, so one loop assigns any of them through d.*member.
struct Field {
  const char* key;
  std::string Deployment::*member;
};

// The function-local static is built once, on the first call.
const std::vector<Field>& fields() {
  static const std::vector<Field> list = {
      {"backendUrl", &Deployment::backendUrl},
      {"backendPublishableKey", &Deployment::backendPublishableKey},
      {"publicSiteUrl", &Deployment::publicSiteUrl},
      {"producerLegalName", &Deployment::producerLegalName},
      {"producerNif", &Deployment::producerNif},
      {"producerAddress", &Deployment::producerAddress},
      {"supportEmail", &Deployment::supportEmail},
      {"supportPhone", &Deployment::supportPhone},
      {"buildStamp", &Deployment::buildStamp},
      {"installerUrl", &Deployment::installerUrl},
      {"installerSizeText", &Deployment::installerSizeText},
      {"agtLookupUrl", &Deployment::agtLookupUrl},
      {"agtKioskUrl", &Deployment::agtKioskUrl},
      {"agtPortalUrl", &Deployment::agtPortalUrl},
      {"whatsAppChatUrl", &Deployment::whatsAppChatUrl},
      {"softwareValidationNumber", &Deployment::softwareValidationNumber},
      {"demoAccountEmail", &Deployment::demoAccountEmail},
      {"sessionIdleMinutes", &Deployment::sessionIdleMinutes},
  };
  return list;
}

// "backendPublishableKey" -> "NIMBORA_BACKEND_PUBLISHABLE_KEY"
std::string envName(std::string_view key) {
  // An underscore goes before each capital, so "agtLookupUrl" becomes "NIMBORA_AGT_LOOKUP_URL".
  std::string out = "NIMBORA_";
  for (char c : key) {
    if (std::isupper(static_cast<unsigned char>(c))) out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

constexpr const char* kDemoDelayKey = "demoDelayMs";
constexpr int kDemoDelayMax = 60000;

int parseDemoDelay(const std::string& text, const std::string& where) {
  int value = 0;
  // At most five digits keeps std::stoi within int range; "99999" passes this check and then fails
  // the maximum. Signs and decimals fail, for example "-1" and "1.5".
  bool ok = !text.empty() && text.size() <= 5;
  for (char c : text) {
    if (c < '0' || c > '9') ok = false;
  }
  if (ok) value = std::stoi(text);
  // `where` names the config path or the variable, so the message points at the source.
  if (!ok || value > kDemoDelayMax) {
    throw std::runtime_error("configuração inválida em " + where + ": " + kDemoDelayKey +
                             " tem de ser um número inteiro de 0 a 60000");
  }
  return value;
}

}  // namespace

std::string Deployment::softwareIdentification() const {
  std::string line = std::string(productName) + " " + std::string(version) + " · " + std::string(producerBrand);
  if (buildStamp.empty()) return line;
  return buildStamp + " · " + line;
}

Deployment loadDeployment(const std::string& configPath, const std::map<std::string, std::string>* environment) {
  Deployment d;
  // An empty path or a file that cannot be opened is skipped silently; only a parse failure or a
  // non-object throws.
  if (!configPath.empty()) {
    std::ifstream in(configPath);
    if (in) {
      nlohmann::json j;
      try {
        in >> j;
      } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error("configuração inválida em " + configPath + ": " + e.what());
      }
      if (!j.is_object()) throw std::runtime_error("configuração inválida em " + configPath);
      for (const auto& f : fields()) {
        auto it = j.find(f.key);
        // A non-string value keeps the default, so "sessionIdleMinutes": 15 is ignored.
        if (it != j.end() && it->is_string()) d.*(f.member) = it->get<std::string>();
      }
      if (auto it = j.find(kDemoDelayKey); it != j.end()) {
        // An integer goes through dump to get the same text check, so 300 becomes "300". Any other
        // type becomes "?", which fails.
        std::string text = it->is_string() ? it->get<std::string>() : it->is_number_integer() ? it->dump() : "?";
        d.demoDelayMs = parseDemoDelay(text, configPath);
      }
    }
  }
  for (const auto& f : fields()) {
    const std::string name = envName(f.key);
    // A supplied map fully replaces the process environment. A present but empty value still
    // overrides; an empty NIMBORA_BACKEND_PUBLISHABLE_KEY turns remote mode off.
    if (environment) {
      auto it = environment->find(name);
      if (it != environment->end()) d.*(f.member) = it->second;
    } else if (const char* v = std::getenv(name.c_str())) {
      d.*(f.member) = v;
    }
  }
  const std::string delayName = envName(kDemoDelayKey);
  if (environment) {
    auto it = environment->find(delayName);
    if (it != environment->end()) d.demoDelayMs = parseDemoDelay(it->second, delayName);
  } else if (const char* v = std::getenv(delayName.c_str())) {
    d.demoDelayMs = parseDemoDelay(v, delayName);
  }
  // A key decides remote mode; without an address to go with it every request would fail later.
  const std::string_view url = d.backendUrl;
  // Runs after both sources, so a key from the environment is checked against a URL from the file.
  if (d.remote() && !url.starts_with("https://") && !url.starts_with("http://")) {
    throw std::runtime_error("configuração inválida: backendPublishableKey está definida, backendUrl (" +
                             envName("backendUrl") + ") tem de ser um endereço http:// ou https://");
  }
  return d;
}

}  // namespace nimbora::core
