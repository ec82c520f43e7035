/*
 * Tests the SMTP mail sender against the local sink. Two messages are read back by recipient to
 * check the envelope sender, CRLF line endings, a body line starting with a dot and an
 * encoded-word subject. Then composeMessage must refuse header injection and malformed addresses,
 * and sending to a port with no listener must throw runtime_error.
 */
#include "backend/auth/mail.hpp"

#include <gtest/gtest.h>

#include "smtp_sink.hpp"

namespace nimbora::backend::auth {
namespace {

TEST(Mail, SmtpDeliversAWholeUtf8MessageToTheServer) {
  testing::SmtpSink sink;
  SmtpMailSender sender({.url = sink.url(), .from = "nao-responder@nimbora.test"});
  sender.send({.to = "ana@empresa.ao",
               .subject = "Confirme o seu email",
               .text = "Olá Ana,\n.linha com ponto\n\nhttp://localhost/verificar-email?token=abc\n"});
  sender.send({.to = "rui@empresa.ao", .subject = "Recuperação da palavra-passe", .text = "x"});

  // Each message is looked up by recipient, so the check does not depend on the order the sink
  // stored them.
  const auto first = sink.waitFor("ana@empresa.ao");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->from, "nao-responder@nimbora.test");
  EXPECT_NE(first->data.find("Subject: Confirme o seu email\r\n"), std::string::npos);
  EXPECT_NE(first->data.find("\r\n\r\nOlá Ana,\r\n.linha com ponto\r\n\r\nhttp://localhost/verificar-email?token=abc\r\n"),
            std::string::npos)
      << first->data;

  const auto second = sink.waitFor("rui@empresa.ao");
  ASSERT_TRUE(second);
  // Non-ASCII subjects are encoded words ("Recuperação da palavra-passe" in base64).
  EXPECT_NE(second->data.find("Subject: =?UTF-8?B?UmVjdXBlcmHDp8OjbyBkYSBwYWxhdnJhLXBhc3Nl?=\r\n"), std::string::npos)
      << second->data;
}

TEST(Mail, RefusesHeaderInjectionAndReportsAnUnreachableServer) {
  const auto now = std::chrono::system_clock::now();
  // CR LF in the recipient or subject could smuggle in a Bcc header. A display-name form and an
  // address without @ are refused too, all by composeMessage alone with no server involved.
  for (const MailMessage& bad : {MailMessage{"ana@empresa.ao\r\nBcc: x@y.z", "s", "t"},
                                 MailMessage{"ana@empresa.ao", "s\r\nBcc: x@y.z", "t"},
                                 MailMessage{"Ana <ana@empresa.ao>", "s", "t"}, MailMessage{"sem-arroba", "s", "t"}}) {
    EXPECT_THROW(composeMessage(bad, "nao-responder@nimbora.test", now), std::invalid_argument) << bad.to;
  }
  int closedPort = 0;
  {
    testing::SmtpSink gone;
    closedPort = gone.port();
  }
  SmtpMailSender sender({.url = "smtp://127.0.0.1:" + std::to_string(closedPort), .from = "nao-responder@nimbora.test",
                         .timeout = std::chrono::milliseconds(2000)});
  EXPECT_THROW(sender.send({.to = "ana@empresa.ao", .subject = "s", .text = "t"}), std::runtime_error);
}

}  // namespace
}  // namespace nimbora::backend::auth
