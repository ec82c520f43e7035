// Share links and the event log over a real store file: one active link per document, revoking,
// opening without a session (views counted, a view event at most every 30 minutes), and the
// refusals that leave nothing behind.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "client/core/app_error.hpp"
#include "client/documents/links.hpp"
#include "tests/documents/inputs.hpp"

using namespace nimbora;
using namespace nimbora::documents;
using namespace std::chrono_literals;
using test::input;

namespace {

// Each test gets a fresh world; the admin context and the link service come from that world and
// stay bound to it for the test.
struct Links : ::testing::Test {
  test::World world{test::documentsAlone()};
  core::Context& ctx = world.admin();
  DocumentLinkService& links = world.services().get<DocumentLinkService>();
  // A visitor of the public page: no session at all.
  test::ProfileContext visitor{world, "visitante"};

  // Passing true issues the document; the same save with false gives the draft that sharing
  // refuses below.
  Document issued() { return world.docs().save(ctx, input(DocumentType::FT, "2026-03-01"), true); }

  // The kinds come in the order history returns its events, which these tests expect newest first
  // (a view ahead of the link it came through).
  std::vector<DocumentEventKind> kinds(const std::string& id) {
    std::vector<DocumentEventKind> out;
    for (const auto& e : links.history(ctx, id).events) out.push_back(e.kind);
    return out;
  }

  // Folds code and message into one string so a test checks both at once; when nothing is thrown
  // the "(nenhuma)" result fails the comparison instead of passing silently, and any other
  // exception type propagates.
  static std::string refusal(const std::function<void()>& f) {
    try {
      f();
    } catch (const core::AppError& e) {
      return e.code() + ": " + e.message();
    }
    return "(nenhuma)";
  }
};

}  // namespace

TEST_F(Links, ShareTwiceGivesOneTokenAndRevokingEndsIt) {
  const auto doc = issued();
  const std::string token = links.share(ctx, doc.id);
  EXPECT_TRUE(wellFormedToken(token)) << token;
  // Sharing again returns the active token and logs nothing more: one link event after two shares.
  EXPECT_EQ(links.share(ctx, doc.id), token);
  EXPECT_EQ(kinds(doc.id), std::vector{DocumentEventKind::link});

  auto history = links.history(ctx, doc.id);
  ASSERT_TRUE(history.link);
  EXPECT_EQ(history.link->token, token);
  EXPECT_EQ(history.link->views, 0);
  EXPECT_FALSE(history.link->lastViewedAt);
  // Opening before revoking proves the token worked, so the later refusal comes from the revoke.
  ASSERT_TRUE(links.open(visitor.ctx, token, true));

  links.revoke(ctx, doc.id);
  EXPECT_FALSE(links.history(ctx, doc.id).link);
  EXPECT_FALSE(links.open(visitor.ctx, token, true));

  // After a revoke, share issues a different token, and the old one stays refused even while a new
  // link is active.
  const std::string renewed = links.share(ctx, doc.id);
  EXPECT_NE(renewed, token);
  EXPECT_FALSE(links.open(visitor.ctx, token, true)) << "a revoked token never comes back";
  ASSERT_TRUE(links.open(visitor.ctx, renewed, true));
  EXPECT_EQ(links.history(ctx, doc.id).link->views, 1) << "a new link starts its own count";
}

// Timeline: shared at kNow, counted and logged at +1 min; at +31 min, thirty minutes after the
// logged view, the open is counted but not logged; the false open adds neither; at +62 min a
// second view event is logged, giving views 3 and three events.
TEST_F(Links, OpeningCountsEveryViewAndLogsOneEveryHalfHour) {
  const auto doc = issued();
  const std::string token = links.share(ctx, doc.id);

  world.clock().set(test::kNow + 1min);
  const auto opened = links.open(visitor.ctx, token, true);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->document.id, doc.id);
  EXPECT_EQ(opened->tenant.id, "t-kianda");
  world.clock().set(test::kNow + 31min);
  links.open(visitor.ctx, token, true);
  links.open(visitor.ctx, token, false);  // the PDF of an opening already counted
  EXPECT_EQ(links.history(ctx, doc.id).link->views, 2);
  EXPECT_EQ(kinds(doc.id), (std::vector{DocumentEventKind::view, DocumentEventKind::link}));

  world.clock().set(test::kNow + 62min);
  links.open(visitor.ctx, token, true);
  const auto history = links.history(ctx, doc.id);
  EXPECT_EQ(history.link->views, 3);
  EXPECT_EQ(history.link->lastViewedAt, core::isoTimestamp(test::kNow + 62min));
  // Newest first: [0] the view at +62 min with no user, [1] the view at +1 min, [2] the link made
  // by the admin "u-1".
  ASSERT_EQ(history.events.size(), 3u);
  EXPECT_EQ(history.events[0].kind, DocumentEventKind::view);
  EXPECT_FALSE(history.events[0].byUser) << "the customer is nobody's user";
  EXPECT_EQ(history.events[2].byUser, "u-1");
}

TEST_F(Links, TokensThatOpenNothing) {
  const auto doc = issued();
  const std::string token = links.share(ctx, doc.id);
  std::string lastDigit = token;
  // A last character of '0' becomes '1' and any other becomes '0', so the copy always differs from
  // the token in exactly one place.
  lastDigit.back() = lastDigit.back() == '0' ? '1' : '0';
  std::string upper = token;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Near misses: case changed, one character short or long, empty, a same-length string of other
  // characters, and a path prefix.
  for (const std::string& t : {lastDigit, upper, token.substr(0, 39), token + "0", std::string(), std::string(40, 'g'),
                               std::string("../") + token.substr(3)}) {
    EXPECT_FALSE(links.open(visitor.ctx, t, true)) << t;
  }
  // None of the refused opens reached the counter.
  EXPECT_EQ(links.history(ctx, doc.id).link->views, 0);
}

TEST_F(Links, RefusalsLeaveNothingBehind) {
  const auto draft = world.docs().save(ctx, input(DocumentType::FT, "2026-03-01"), false);
  EXPECT_EQ(refusal([&] { links.share(ctx, draft.id); }),
            "invalid_state: Um rascunho não se partilha. Emita primeiro o documento.");
  EXPECT_FALSE(links.history(ctx, draft.id).link);
  EXPECT_TRUE(links.history(ctx, draft.id).events.empty());

  // Another company's user reaches none of it, even knowing the id.
  const auto doc = issued();
  const std::string token = links.share(ctx, doc.id);
  // A company's admin for another tenant gets the same not_found as for a missing id, while
  // history answers with no events rather than throwing.
  core::Context& other = world.as("admin", "t-mulemba");
  EXPECT_EQ(refusal([&] { links.share(other, doc.id); }), "not_found: Documento não encontrado.");
  EXPECT_EQ(refusal([&] { links.revoke(other, doc.id); }), "not_found: Documento não encontrado.");
  EXPECT_EQ(refusal([&] { links.log(other, doc.id, DocumentEventKind::email, "x@y.ao"); }),
            "not_found: Documento não encontrado.");
  EXPECT_TRUE(links.history(other, doc.id).events.empty());
  world.clock().set(test::kNow + 1min);
  // The view event being the only addition after the link shows the other tenant's share, revoke
  // and log changed nothing.
  EXPECT_TRUE(links.open(visitor.ctx, token, true)) << "the link still works";
  EXPECT_EQ(kinds(doc.id), (std::vector{DocumentEventKind::view, DocumentEventKind::link}));
}

TEST_F(Links, LoggedSendsKeepTheirRecipient) {
  const auto doc = issued();
  // The recipient is stored trimmed under detail "to"; the later email with no recipient stores no
  // "to" key at all.
  links.log(ctx, doc.id, DocumentEventKind::whatsapp, "  923 456 789 ");
  // The minute apart fixes the order: the email, logged later, comes first.
  world.clock().set(test::kNow + 1min);
  links.log(ctx, doc.id, DocumentEventKind::email, std::nullopt);
  const auto events = links.history(ctx, doc.id).events;
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, DocumentEventKind::email);
  EXPECT_FALSE(events[0].detail.contains("to"));
  EXPECT_EQ(events[1].detail.value("to", ""), "923 456 789");
}

TEST(LinkAddress, JoinsThePublicSiteAndTheToken) {
  // Exactly one slash separates the site from "f/", whether or not the site ends with one.
  EXPECT_EQ(shareLinkUrl("https://nimbora.ao/", "ab"), "https://nimbora.ao/f/ab");
  EXPECT_EQ(shareLinkUrl("https://nimbora.ao", "ab"), "https://nimbora.ao/f/ab");
}
