#pragma once
// Build settings (constants of the build) and deployment settings (configuration file and
// environment). Deployment values are never written in code; the few public addresses every
// installation shares come as the program's defaults below, and a deployment may replace them.
#include <map>
#include <string>
#include <string_view>

namespace nimbora::core {

inline constexpr std::string_view productName = "Nimbora+";
inline constexpr std::string_view version = "1.0.0";
inline constexpr std::string_view producerBrand = "Tembuka";
inline constexpr std::string_view applicationId = "ao.nimbora.desktop";
inline constexpr std::string_view genericConsumerNif = "999999999";
inline constexpr std::string_view defaultEstablishment = "SEDE";
inline constexpr std::string_view installerFileName = "Nimbora-Setup.exe";
// Random part added to the demo store's simulated latency (uniform, 0 to this many ms).
inline constexpr int demoDelayJitterMs = 120;

// The program's default for agtLookupUrl, on AGT's taxpayer portal.
inline constexpr std::string_view defaultAgtLookupUrl =
    "https://portaldocontribuinte.minfin.gov.ao/facturacao-eletronica/consultar-fe";

struct Deployment {
  std::string backendUrl;
  std::string backendPublishableKey;
  std::string publicSiteUrl;
  std::string producerLegalName;
  std::string producerNif;
  std::string producerAddress;
  std::string supportEmail;
  std::string supportPhone;
  std::string buildStamp;
  std::string installerUrl;
  std::string installerSizeText = "8 MB";
  // AGT's public e-invoice lookup: the QR code of every reported document opens it.
  std::string agtLookupUrl = std::string(defaultAgtLookupUrl);
  std::string agtKioskUrl;
  std::string agtPortalUrl;
  std::string whatsAppChatUrl;
  std::string softwareValidationNumber;
  std::string demoAccountEmail;
  // A stricter idle limit for signed-in sessions, in minutes (a decimal number such as "15" or
  // "0.5"); empty: the platform policy alone decides.
  std::string sessionIdleMinutes;
  // Demo store latency base in milliseconds ("demoDelayMs", NIMBORA_DEMO_DELAY_MS); 0 switches the
  // simulated latency off (tests, benchmarks, fast browser runs).
  int demoDelayMs = 220;

  // Remote when a publishable key is configured; fixed for the life of the process.
  bool remote() const { return !backendPublishableKey.empty(); }
  // Build stamp (when set), then "Nimbora+ 1.0.0 · Tembuka", joined with " · ".
  std::string softwareIdentification() const;
};

// Reads a JSON object of the keys above (camelCase) from `configPath` when given and present,
// then lets NIMBORA_<UPPER_SNAKE> environment variables override single values.
// A missing file is not an error; a malformed one, or a demoDelayMs that is not a whole number
// from 0 to 60000, throws std::runtime_error.
Deployment loadDeployment(const std::string& configPath,
                          const std::map<std::string, std::string>* environment = nullptr);

}  // namespace nimbora::core
