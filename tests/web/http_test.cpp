/*
 * Checks the request and response helpers. setTarget splits and percent-decodes a request target,
 * and parseCookieHeader and parseBody fill a request's cookies, form and files. Response builders
 * set the headers for htmx, cookies and downloads. Each parse returns false on malformed input,
 * and the multipart table walks edge cases of boundaries, part headers and quoting.
 */
#include <gtest/gtest.h>

#include "client/web/http.hpp"

namespace web = nimbora::web;

using web::Request;
using namespace std::string_literals;

TEST(Http, ParsesTargetQueryAndCookies) {
  Request r;
  // The path "/clientes/a%20b" decodes to "/clientes/a b". queryString keeps the raw text, while
  // query holds decoded values, where + becomes a space and %26 becomes & inside a value instead
  // of splitting it.
  ASSERT_TRUE(web::setTarget(r, "/clientes/a%20b?q=Ana+Maria&page=2&q=x%26y"));
  EXPECT_EQ(r.path, "/clientes/a b");
  EXPECT_EQ(r.queryString, "q=Ana+Maria&page=2&q=x%26y");
  EXPECT_EQ(r.queryParam("q"), "Ana Maria");  // first value wins
  // query keeps every repeated key, two for q, and queryParam returns the first of them.
  EXPECT_EQ(r.query.count("q"), 2u);
  EXPECT_EQ(r.queryParam("page"), "2");
  // target() is rebuilt from the decoded path and the raw query string.
  EXPECT_EQ(r.target(), "/clientes/a b?q=Ana+Maria&page=2&q=x%26y");

  // Spaces around names and values are trimmed. "bad" has no = and "=x" has an empty name, so both
  // are dropped, leaving two cookies.
  auto c = web::parseCookieHeader(" nimbora_perfil=abc ; tema=dark;bad; =x");
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c["nimbora_perfil"], "abc");
  EXPECT_EQ(c["tema"], "dark");
}

TEST(Http, RejectsMalformedTargetsAndBodies) {
  Request r;
  // Rejected in turn: an empty target, no leading slash, a truncated escape, a non-hex escape, an
  // escape decoding to NUL, and a bad escape in the query.
  for (const char* bad : {"", "clientes", "/a%2", "/a%zz", "/a%00b", "/ok?x=%g1"}) {
    EXPECT_FALSE(web::setTarget(r, bad)) << bad;
  }
  Request form;
  form.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  form.body = "nome=Ana&nif=%ZZ";
  EXPECT_FALSE(web::parseBody(form));

  Request json;
  // The header name is written in lower case and carries a charset parameter, yet the body still
  // goes to the JSON parser and fails there.
  json.headers.emplace("content-type", "application/json; charset=utf-8");
  json.body = "{\"a\": ";
  EXPECT_FALSE(web::parseBody(json));

  Request multipart;
  multipart.headers.emplace("Content-Type", "multipart/form-data; boundary=XYZ");
  // The part never reaches a closing delimiter, so the whole body is refused.
  multipart.body = "--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsem fim";
  EXPECT_FALSE(web::parseBody(multipart));
}

TEST(Http, ParsesUrlEncodedAndMultipartBodies) {
  Request form;
  form.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  form.body = "nome=Jos%C3%A9+Lda&_csrf=t&vazio=";
  ASSERT_TRUE(web::parseBody(form));
  EXPECT_EQ(form.formValue("nome"), "José Lda");
  // An empty value still records the field, so hasForm tells a blank input from a missing one.
  EXPECT_TRUE(form.hasForm("vazio"));

  Request mp;
  // The boundary may be quoted. Each delimiter in the body is "--" plus the boundary, here
  // "------b1".
  mp.headers.emplace("Content-Type", "multipart/form-data; boundary=\"----b1\"");
  mp.body =
      "------b1\r\nContent-Disposition: form-data; name=\"nome\"\r\n\r\nArmazém Sul\r\n"
      "------b1\r\nContent-Disposition: form-data; name=\"ficheiro\"; filename=\"clientes.csv\"\r\n"
      "Content-Type: text/csv\r\n\r\nnome;nif\r\nAna;123\r\n"
      "------b1--\r\n";
  ASSERT_TRUE(web::parseBody(mp));
  EXPECT_EQ(mp.formValue("nome"), "Armazém Sul");
  ASSERT_EQ(mp.files.size(), 1u);
  EXPECT_EQ(mp.files[0].field, "ficheiro");
  EXPECT_EQ(mp.files[0].filename, "clientes.csv");
  EXPECT_EQ(mp.files[0].contentType, "text/csv");
  // The CRLF before the next delimiter belongs to that delimiter, so the content ends at "Ana;123"
  // while the inner CRLF stays.
  EXPECT_EQ(mp.files[0].content, "nome;nif\r\nAna;123");
}

TEST(Http, ResponseHelpersForHtmx) {
  web::Response r = web::Response::html("<p>ok</p>");
  // hxTrigger calls merge into one JSON object keyed by event name, with null for an event without
  // detail. The expected text lists refresh first even though toast was added first.
  r.hxTrigger("toast", R"({"message":"Guardado","tone":"success"})").hxTrigger("refresh");
  // The lower-case name "hx-trigger" finds the header, so header names are compared without regard
  // to case.
  EXPECT_EQ(r.headerValue("hx-trigger"), R"({"refresh":null,"toast":{"message":"Guardado","tone":"success"}})");
  r.hxRedirect("/documentos").hxPushUrl("/documentos?tab=rascunhos");
  EXPECT_EQ(r.headerValue("HX-Redirect"), "/documentos");
  EXPECT_EQ(r.headerValue("HX-Push-Url"), "/documentos?tab=rascunhos");

  web::Cookie c{.name = "nimbora_perfil", .value = "abc", .maxAgeSeconds = 60};
  // Path=/, HttpOnly and SameSite=Strict come by default; Max-Age appears only because it was set.
  EXPECT_EQ(c.serialize(), "nimbora_perfil=abc; Path=/; Max-Age=60; HttpOnly; SameSite=Strict");
}

TEST(Http, MultipartBodiesPartByPart) {
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct File {
    std::string field, filename, type, content;
  };
  // ok says whether parseBody must succeed. fields and files are compared only when it does, and
  // repeated names must arrive in part order.
  struct Case {
    const char* name;
    std::string contentType;
    std::string body;
    bool ok;
    Fields fields;
    std::vector<File> files;
  } cases[] = {
      {"quoted names keep their semicolons and backslashes",
       "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"C:\\dados\\a;b.csv\"\r\n"
       "Content-Type: text/csv\r\n\r\nx\r\n--b--\r\n",
       true, {}, {{"doc", "C:\\dados\\a;b.csv", "text/csv", "x"}}},
      {"unquoted name, lower-case header, preamble and epilogue",
       "Multipart/Form-Data; charset=utf-8; boundary=b",
       "ignorado\r\n--b\r\ncontent-disposition: form-data; name=nome\r\n\r\nAna\r\n--b--\r\nignorado",
       true, {{"nome", "Ana"}}, {}},
      {"a file input left empty is still a file",
       "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"anexo\"; filename=\"\"\r\n"
       "Content-Type: application/octet-stream\r\n\r\n\r\n--b--",
       true, {}, {{"anexo", "", "application/octet-stream", ""}}},
      {"a typed part without a file name is a field",
       "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"notas\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
       "linha 1\r\n--linha 2\r\n--b--",
       true, {{"notas", "linha 1\r\n--linha 2"}}, {}},
      {"empty values, binary content and padding after a delimiter",
       "multipart/form-data; boundary=\"x y\"",
       "--x y  \r\nContent-Disposition: form-data; name=\"vazio\"\r\n\r\n\r\n--x y\r\n"
       "Content-Disposition: form-data; name=\"bin\"; filename=\"a.bin\"\r\n\r\n\0\r\n\xff\r\n--x y--"s,
       true, {{"vazio", ""}}, {{"bin", "a.bin", "", "\0\r\n\xff"s}}},
      {"repeated names all arrive", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"linha\"\r\n\r\n1\r\n"
       "--b\r\nContent-Disposition: form-data; name=\"linha\"\r\n\r\n2\r\n--b--",
       true, {{"linha", "1"}, {"linha", "2"}}, {}},
      {"no boundary", "multipart/form-data", "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--b--", false},
      {"a part without a name", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data\r\n\r\n1\r\n--b--", false},
      {"a part without headers", "multipart/form-data; boundary=b", "--b\r\n\r\n1\r\n--b--", false},
      {"no closing delimiter", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1", false},
      {"bare line feeds", "multipart/form-data; boundary=b",
       "--b\nContent-Disposition: form-data; name=\"a\"\n\n1\n--b--", false},
      {"an unterminated quote", "multipart/form-data; boundary=b",
       "--b\r\nContent-Disposition: form-data; name=\"a\r\n\r\n1\r\n--b--", false},
  };
  // In the "x y" case the quoted boundary holds a space, and padding spaces after the first
  // delimiter are allowed. The empty value is the one CRLF that belongs to the next delimiter. The
  // binary part keeps its NUL, CRLF and 0xFF, since only the CRLF right before "--x y" is removed.
  // "--linha 2" is content, because the boundary there is "b".
  for (const auto& c : cases) {
    Request r;
    r.headers.emplace("Content-Type", c.contentType);
    r.body = c.body;
    ASSERT_EQ(web::parseBody(r), c.ok) << c.name;
    if (!c.ok) continue;
    // The form is copied in its iteration order, so both "linha" values must be present, 1 before
    // 2.
    EXPECT_EQ(Fields(r.form.begin(), r.form.end()), c.fields) << c.name;
    ASSERT_EQ(r.files.size(), c.files.size()) << c.name;
    for (size_t i = 0; i < c.files.size(); ++i) {
      EXPECT_EQ(r.files[i].field, c.files[i].field) << c.name;
      EXPECT_EQ(r.files[i].filename, c.files[i].filename) << c.name;
      EXPECT_EQ(r.files[i].contentType, c.files[i].type) << c.name;
      EXPECT_EQ(r.files[i].content, c.files[i].content) << c.name;
    }
  }
}

// Every generated file leaves as an attachment whose name cannot break the header, point into a
// folder or reach the browser as a page.
TEST(Http, DownloadsAreAttachmentsWithSafeNames) {
  struct Case {
    std::string name;
    std::string disposition;
  };
  const Case cases[] = {
      {"clientes.csv", "attachment; filename=\"clientes.csv\"; filename*=UTF-8''clientes.csv"},
      {"março; \"x\".csv", "attachment; filename=\"mar__o_ _x_.csv\"; filename*=UTF-8''mar%C3%A7o%3B%20%22x%22.csv"},
      {"../../etc/passwd", "attachment; filename=\"passwd\"; filename*=UTF-8''passwd"},
      {"C:\\tmp\\a.csv", "attachment; filename=\"a.csv\"; filename*=UTF-8''a.csv"},
      {"a\r\nSet-Cookie: x=1.csv", "attachment; filename=\"a__Set-Cookie: x=1.csv\"; filename*=UTF-8''a%0D%0ASet-Cookie%3A%20x%3D1.csv"},
      {"..", "attachment; filename=\"ficheiro\""},
      {"", "attachment; filename=\"ficheiro\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = web::Response::download(c.name, "text/csv;charset=utf-8", "a;b");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headerValue("Content-Disposition"), c.disposition);
    EXPECT_EQ(r.headerValue("Content-Type"), "text/csv;charset=utf-8");
    // no-store keeps generated files out of caches.
    EXPECT_EQ(r.headerValue("Cache-Control"), "no-store");
    EXPECT_EQ(r.body, "a;b");
  }
}
