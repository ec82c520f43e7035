/*
 * Tests the host's command surface: which URLs may be opened, how an Opener launches them or logs
 * them to a file, and how a command table built from a LocalKey and an Opener parses a JSON
 * message, runs the matching command and returns an Outcome. Refusals at any stage come back as ok
 * false with a readable error, and nothing is launched or stored for them.
 */
#include "host/core/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/world.hpp"

namespace nimbora::host {
namespace {

// Only the four schemes pass, in any letter case. http and https need // and a host, mailto needs
// an address, and spaces, control characters, empty input and scheme-relative addresses are
// refused.
TEST(OpenerScope, OnlyMailtoTelHttpAndHttps) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://exemplo.ao/ajuda?x=1#y", true},
      {"http://exemplo.ao", true},
      {"HTTPS://EXEMPLO.AO/", true},
      {"https://user@exemplo.ao/", true},
      {"mailto:apoio@exemplo.ao?subject=Ol%C3%A1", true},
      {"tel:+244923000000", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://exemplo.ao/", false},
      {"nimbora://app/login", false},
      {"https:exemplo.ao", false},
      {"https://", false},
      {"https://:443/", false},
      {"mailto:", false},
      {"//exemplo.ao/", false},
      {"https://exemplo.ao/a b", false},
      {"https://exemplo.ao/\n", false},
      {"", false},
      {"1https://exemplo.ao/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(openerAllows(c.url), c.allowed) << c.url;
}

class OpenerTest : public ::testing::Test {
 protected:
  test::TempDir tmp;
  const std::filesystem::path& dir = tmp.path();
  // Reads a whole file; used to check the opener's log.
  std::string read(const std::filesystem::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// The launcher callback returns either an error text or nothing. A refused URL never reaches it,
// and a launcher error is wrapped with a fixed prefix.
TEST_F(OpenerTest, LaunchesAllowedUrlsAndReportsLauncherErrors) {
  std::vector<std::string> launched;
  Opener opener([&](const std::string& url) -> std::optional<std::string> {
    launched.push_back(url);
    if (url.rfind("tel:", 0) == 0) return "nenhuma aplicação para tel";
    return std::nullopt;
  });
  EXPECT_TRUE(opener.open("https://exemplo.ao/").ok);
  Outcome refused = opener.open("file:///etc/passwd");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error, kOpenerRefused);
  Outcome failed = opener.open("tel:+244923000000");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.error, "Não foi possível abrir o endereço: nenhuma aplicação para tel");
  EXPECT_EQ(launched, (std::vector<std::string>{"https://exemplo.ao/", "tel:+244923000000"}));
}

// Given a log path, the opener appends each allowed URL on its own line instead of launching.
// Refused URLs are not logged, and a log path inside a folder that does not exist makes open fail.
TEST_F(OpenerTest, LogFileReplacesTheLauncher) {
  bool launched = false;
  Opener opener([&](const std::string&) -> std::optional<std::string> {
    launched = true;
    return std::nullopt;
  },
                dir / "abertos.txt");
  EXPECT_TRUE(opener.open("mailto:apoio@exemplo.ao").ok);
  EXPECT_FALSE(opener.open("javascript:alert(1)").ok);
  EXPECT_TRUE(opener.open("https://exemplo.ao/x").ok);
  EXPECT_FALSE(launched);
  EXPECT_EQ(read(dir / "abertos.txt"), "mailto:apoio@exemplo.ao\nhttps://exemplo.ao/x\n");

  Opener broken([](const std::string&) -> std::optional<std::string> { return std::nullopt; },
                dir / "sem-pasta" / "abertos.txt");
  EXPECT_FALSE(broken.open("https://exemplo.ao/").ok);
}

// Builds the table over an in-memory credential store and an opener that logs to the temp folder,
// so no real key store or launcher is touched.
class CommandTableTest : public OpenerTest {
 protected:
  MemoryCredentialStore store;
  LocalKey localKey{store};
  Opener opener{[](const std::string&) -> std::optional<std::string> { return std::nullopt; }, dir / "abertos.txt"};
  CommandTable table = makeCommandTable(localKey, opener);
};

TEST_F(CommandTableTest, ExactlyTwoCommands) {
  EXPECT_TRUE(table.has("local_key"));
  EXPECT_TRUE(table.has("plugin:opener|open_url"));
  // Names match exactly, so case variants and other plugin commands are refused, and the error
  // quotes the name given.
  for (const char* name : {"", "LOCAL_KEY", "plugin:opener|reveal_item_in_dir", "plugin:shell|open", "open_url"}) {
    EXPECT_FALSE(table.has(name)) << name;
    Outcome refused = table.invoke(name, nlohmann::json::object());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Comando não permitido: " + std::string(name) + ".");
  }
}

// A message is a JSON object with cmd and args. A result value comes back as JSON text: a string
// for the key and null for opening.
TEST_F(CommandTableTest, MessagesCarryJsonBothWays) {
  Outcome key = table.handleMessage(R"({"cmd":"local_key","args":{"account":"conta-1"}})");
  ASSERT_TRUE(key.ok) << key.error;
  nlohmann::json value = nlohmann::json::parse(key.value);
  ASSERT_TRUE(value.is_string());
  // The key returned is the one saved under service Nimbora+ and a user made of dados-locais-
  // followed by the account.
  EXPECT_EQ(value.get<std::string>(), store.secret("Nimbora+", "dados-locais-conta-1"));

  Outcome invalid = table.handleMessage(R"({"cmd":"local_key","args":{"account":"conta_1"}})");
  EXPECT_FALSE(invalid.ok);
  // An account with an underscore is refused by the key's own account check.
  EXPECT_EQ(invalid.error, "Conta inválida.");

  Outcome opened = table.handleMessage(R"({"cmd":"plugin:opener|open_url","args":{"url":"tel:+244923000000"}})");
  ASSERT_TRUE(opened.ok) << opened.error;
  EXPECT_EQ(opened.value, "null");
  EXPECT_EQ(read(dir / "abertos.txt"), "tel:+244923000000\n");
}

TEST_F(CommandTableTest, MalformedMessagesAndArgumentsAreRefused) {
  struct Case {
    const char* message;
    const char* error;
  };
  // A message that is not an object with a string cmd fails as a whole. A missing or mistyped
  // argument, or args that are not an object, each get their own text.
  const Case cases[] = {
      {"não é json", "Mensagem inválida."},
      {"[]", "Mensagem inválida."},
      {R"({"args":{}})", "Mensagem inválida."},
      {R"({"cmd":7})", "Mensagem inválida."},
      {R"({"cmd":"local_key"})", "Argumento inválido: «account» em falta ou não é texto."},
      {R"({"cmd":"local_key","args":{"account":12}})", "Argumento inválido: «account» em falta ou não é texto."},
      {R"({"cmd":"local_key","args":["conta"]})", "Argumentos inválidos: é esperado um objeto."},
      {R"({"cmd":"plugin:opener|open_url","args":{"href":"https://exemplo.ao"}})",
       "Argumento inválido: «url» em falta ou não é texto."},
  };
  for (const auto& c : cases) {
    Outcome o = table.handleMessage(c.message);
    EXPECT_FALSE(o.ok) << c.message;
    EXPECT_EQ(o.error, c.error) << c.message;
  }
  // None of the refused messages created a key.
  EXPECT_EQ(store.writes(), 0u);
  // A message longer than kMaxMessageBytes is refused, even when it is only spaces.
  EXPECT_FALSE(table.handleMessage(std::string(kMaxMessageBytes + 1, ' ')).ok);
}

}  // namespace
}  // namespace nimbora::host
