/*
 * Exercises loadDeployment, which builds a Deployment from an optional JSON file path and an
 * injected environment map. Environment values override the file, and the file overrides the
 * built-in defaults. The tests write small JSON files to the system temp directory through
 * writeConfig and pass maps instead of reading the real process environment. They cover the demo
 * delay's checks, the remote switch and software identification text, the rule that a publishable
 * key needs an http(s) backend address, and the replaceable lookup address.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <vector>

#include "client/core/settings.hpp"

using namespace nimbora::core;

namespace {

// Each call names its file after the case, so cases do not read each other's config, and a rerun
// overwrites the old file.
std::string writeConfig(const std::string& name, const std::string& text) {
  const auto path = std::filesystem::temp_directory_path() / ("nimbora-settings-" + name + ".json");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the path is returned.
  std::ofstream(path) << text;
  return path.string();
}

}  // namespace

TEST(Settings, DemoDelayFromFileThenEnvironment) {
  const std::map<std::string, std::string> none;
  // An empty path means no file, and the built-in delay of 220 applies.
  EXPECT_EQ(loadDeployment("", &none).demoDelayMs, 220);

  const auto file = writeConfig("delay", R"({"demoDelayMs": 40, "supportEmail": "apoio@x.example"})");
  EXPECT_EQ(loadDeployment(file, &none).demoDelayMs, 40);
  const std::map<std::string, std::string> off = {{"NIMBORA_DEMO_DELAY_MS", "0"}};
  // The environment's "0" overrides the file's 40, while supportEmail, which the environment
  // leaves unset, still comes from the file.
  auto d = loadDeployment(file, &off);
  EXPECT_EQ(d.demoDelayMs, 0);
  EXPECT_EQ(d.supportEmail, "apoio@x.example");

  // Each value must be rejected: negative, non-numeric, empty, 60001 and a fraction. So only whole
  // numbers are read, and 60001 lies above the upper bound.
  for (const char* bad : {"-1", "abc", "", "60001", "1.5"}) {
    const std::map<std::string, std::string> env = {{"NIMBORA_DEMO_DELAY_MS", bad}};
    EXPECT_THROW(loadDeployment("", &env), std::runtime_error) << bad;
  }
  // A JSON boolean where a number is expected is an error and is not converted to 1.
  EXPECT_THROW(loadDeployment(writeConfig("bad-delay", R"({"demoDelayMs": true})"), &none), std::runtime_error);
}

TEST(Settings, ModeAndSoftwareIdentification) {
  Deployment d;
  // A default Deployment is not remote. After the key and stamp are set it is remote, and the
  // non-empty build stamp is put in front of the identification with a " · " separator.
  EXPECT_FALSE(d.remote());
  EXPECT_EQ(d.softwareIdentification(), "Nimbora+ 1.0.0 · Tembuka");
  d.buildStamp = "Build 2026.03";
  d.backendPublishableKey = "pk";
  EXPECT_TRUE(d.remote());
  EXPECT_EQ(d.softwareIdentification(), "Build 2026.03 · Nimbora+ 1.0.0 · Tembuka");
}

TEST(Settings, PublishableKeyNeedsABackendAddress) {
  struct Case {
    std::map<std::string, std::string> env;
    bool accepted;
  };
  // Accepted: no settings; an address without a key; a key with an https address or a loopback
  // http address. Refused: a key with no address, an address with no scheme, and a non-http
  // scheme.
  const std::vector<Case> cases = {
      {{}, true},
      {{{"NIMBORA_BACKEND_URL", "https://api.nimbora.example"}}, true},  // an address alone stays demo
      {{{"NIMBORA_BACKEND_PUBLISHABLE_KEY", "pk"}, {"NIMBORA_BACKEND_URL", "https://api.nimbora.example"}}, true},
      {{{"NIMBORA_BACKEND_PUBLISHABLE_KEY", "pk"}, {"NIMBORA_BACKEND_URL", "http://127.0.0.1:54321"}}, true},
      {{{"NIMBORA_BACKEND_PUBLISHABLE_KEY", "pk"}}, false},
      {{{"NIMBORA_BACKEND_PUBLISHABLE_KEY", "pk"}, {"NIMBORA_BACKEND_URL", "api.nimbora.example"}}, false},
      {{{"NIMBORA_BACKEND_PUBLISHABLE_KEY", "pk"}, {"NIMBORA_BACKEND_URL", "file:///etc/passwd"}}, false},
  };
  for (const auto& c : cases) {
    // url only labels the failure message.
    const auto url = c.env.count("NIMBORA_BACKEND_URL") ? c.env.at("NIMBORA_BACKEND_URL") : "(none)";
    if (c.accepted) {
      EXPECT_NO_THROW(loadDeployment("", &c.env)) << url;
    } else {
      EXPECT_THROW(loadDeployment("", &c.env), std::runtime_error) << url;
    }
  }
}

// Out of the box the QR code has somewhere to point; a deployment may point it elsewhere or
// switch it off with an empty value.
TEST(Settings, AgtLookupAddressDefaultsToAgtAndCanBeReplaced) {
  const std::map<std::string, std::string> none;
  const std::string agt = "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe";
  EXPECT_EQ(loadDeployment("", &none).agtLookupUrl, agt);
  EXPECT_EQ(Deployment{}.agtLookupUrl, agt);
  // A file that lacks the key still yields the default address.
  EXPECT_EQ(loadDeployment(writeConfig("lookup-missing", R"({"supportEmail": "a@x.example"})"), &none).agtLookupUrl, agt);

  const auto file = writeConfig("lookup", R"({"agtLookupUrl": "https://agt.example/facturacao-eletronica/consultar-fe"})");
  EXPECT_EQ(loadDeployment(file, &none).agtLookupUrl, "https://agt.example/facturacao-eletronica/consultar-fe");
  const std::map<std::string, std::string> env = {{"NIMBORA_AGT_LOOKUP_URL", "https://teste.example/consultar-fe"}};
  // The environment variable overrides the address that the file sets.
  EXPECT_EQ(loadDeployment(file, &env).agtLookupUrl, "https://teste.example/consultar-fe");
  // An explicit empty string in the file survives loading instead of falling back to the default.
  EXPECT_EQ(loadDeployment(writeConfig("lookup-off", R"({"agtLookupUrl": ""})"), &none).agtLookupUrl, "");
}
