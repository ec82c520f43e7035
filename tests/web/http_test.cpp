#include <gtest/gtest.h>

#include "client/web/http.hpp"

namespace web = nimbora::web;

using web::Request;

TEST(Http, ParsesTargetQueryAndCookies) {
  Request r;
  ASSERT_TRUE(web::setTarget(r, "/clientes/a%20b?q=Ana+Maria&page=2&q=x%26y"));
  EXPECT_EQ(r.path, "/clientes/a b");
  EXPECT_EQ(r.queryString, "q=Ana+Maria&page=2&q=x%26y");
  EXPECT_EQ(r.queryParam("q"), "Ana Maria");  // first value wins
  EXPECT_EQ(r.query.count("q"), 2u);
  EXPECT_EQ(r.queryParam("page"), "2");
  EXPECT_EQ(r.target(), "/clientes/a b?q=Ana+Maria&page=2&q=x%26y");

  auto c = web::parseCookieHeader(" nimbora_perfil=abc ; tema=dark;bad; =x");
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c["nimbora_perfil"], "abc");
  EXPECT_EQ(c["tema"], "dark");
}

TEST(Http, RejectsMalformedTargetsAndBodies) {
  Request r;
  for (const char* bad : {"", "clientes", "/a%2", "/a%zz", "/a%00b", "/ok?x=%g1"}) {
    EXPECT_FALSE(web::setTarget(r, bad)) << bad;
  }
  Request form;
  form.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  form.body = "nome=Ana&nif=%ZZ";
  EXPECT_FALSE(web::parseBody(form));

  Request json;
  json.headers.emplace("content-type", "application/json; charset=utf-8");
  json.body = "{\"a\": ";
  EXPECT_FALSE(web::parseBody(json));

  Request multipart;
  multipart.headers.emplace("Content-Type", "multipart/form-data; boundary=XYZ");
  multipart.body = "--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nsem fim";
  EXPECT_FALSE(web::parseBody(multipart));
}

TEST(Http, ParsesUrlEncodedAndMultipartBodies) {
  Request form;
  form.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  form.body = "nome=Jos%C3%A9+Lda&_csrf=t&vazio=";
  ASSERT_TRUE(web::parseBody(form));
  EXPECT_EQ(form.formValue("nome"), "José Lda");
  EXPECT_TRUE(form.hasForm("vazio"));

  Request mp;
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
  EXPECT_EQ(mp.files[0].content, "nome;nif\r\nAna;123");
}

TEST(Http, ResponseHelpersForHtmx) {
  web::Response r = web::Response::html("<p>ok</p>");
  r.hxTrigger("toast", R"({"message":"Guardado","tone":"success"})").hxTrigger("refresh");
  EXPECT_EQ(r.headerValue("hx-trigger"), R"({"refresh":null,"toast":{"message":"Guardado","tone":"success"}})");
  r.hxRedirect("/documentos").hxPushUrl("/documentos?tab=rascunhos");
  EXPECT_EQ(r.headerValue("HX-Redirect"), "/documentos");
  EXPECT_EQ(r.headerValue("HX-Push-Url"), "/documentos?tab=rascunhos");

  web::Cookie c{.name = "nimbora_perfil", .value = "abc", .maxAgeSeconds = 60};
  EXPECT_EQ(c.serialize(), "nimbora_perfil=abc; Path=/; Max-Age=60; HttpOnly; SameSite=Strict");
}
