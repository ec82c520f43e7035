/*
 * Checks the HTML builder: escaping of text and attribute values, nesting through element calls,
 * raw markup and fragments, and the page shell that renderDocument builds from a DocumentHead.
 */
#include <gtest/gtest.h>

#include "client/web/html.hpp"

namespace web = nimbora::web;

using namespace web::html;

// Text escapes only <, > and &. Attributes also escape both kinds of quote, so a value cannot
// close its quoted attribute. Non-ASCII UTF-8 passes through unchanged.
TEST(Html, EscapesTextAndAttributes) {
  struct Case {
    std::string input, asText, asAttr;
  } cases[] = {
      {"a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
      {"\"quoted\" 'single'", "\"quoted\" 'single'", "&quot;quoted&quot; &#39;single&#39;"},
      {"Faturação · Luanda — 1 200,50 Kz", "Faturação · Luanda — 1 200,50 Kz", "Faturação · Luanda — 1 200,50 Kz"},
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;", "&lt;script&gt;alert(1)&lt;/script&gt;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(p(c.input).str(), "<p>" + c.asText + "</p>") << c.input;
    EXPECT_EQ(div().attr("title", c.input).str(), "<div title=\"" + c.asAttr + "\"></div>") << c.input;
  }
}

TEST(Html, BuildsNestedElementsInOnePass) {
  // cls calls accumulate into one class attribute separated by spaces, and flag with false adds
  // nothing. input and br are void elements and get no closing tag.
  auto n = div().cls("card").cls("card--wide")(h2("Clientes"), ul()(li("Ana"), li("Bento")),
                                                input("text", "q").flag("required").flag("disabled", false), br());
  EXPECT_EQ(n.str(),
            "<div class=\"card card--wide\"><h2>Clientes</h2><ul><li>Ana</li><li>Bento</li></ul>"
            "<input type=\"text\" name=\"q\" required><br></div>");
}

TEST(Html, RawIsOnlyForOwnMarkupAndFragmentsFlatten) {
  // raw is inserted unescaped, while text inside a fragment is escaped, and the fragment adds no
  // element of its own.
  auto n = span()(raw("<svg><use href=\"#i\"/></svg>"), fragment(text("a"), text("<b>")));
  EXPECT_EQ(n.str(), "<span><svg><use href=\"#i\"/></svg>a&lt;b&gt;</span>");
}

TEST(Html, DocumentCarriesHeadAndForcedTheme) {
  DocumentHead head;
  head.title = "Nimbora+ & co";
  head.robots = "noindex, nofollow";
  head.theme = "light";
  head.scripts = {"/js/app.js?v=1"};
  // Data that tries to end its element stays data.
  head.jsonLd = R"({"name":"</script><script>alert(1)</script>"})";
  std::string out = renderDocument(head, main()(h1("Olá")));
  EXPECT_NE(out.find(R"(<script type="application/ld+json">{"name":"\u003c/script>\u003cscript>alert(1)\u003c/script>"}</script>)"),
            std::string::npos)
      << out;
  // The forced theme goes onto the html element as data-theme, next to the fixed pt-AO language.
  EXPECT_NE(out.find("<html lang=\"pt-AO\" data-theme=\"light\">"), std::string::npos);
  EXPECT_NE(out.find("<title>Nimbora+ &amp; co</title>"), std::string::npos);
  EXPECT_NE(out.find("<meta name=\"robots\" content=\"noindex, nofollow\">"), std::string::npos);
  EXPECT_NE(out.find("<script src=\"/js/app.js?v=1\" defer></script>"), std::string::npos);
  EXPECT_NE(out.find("<body><main><h1>Olá</h1></main></body>"), std::string::npos);
}
