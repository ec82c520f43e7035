/*
 * Checks the embedded asset table from outside: how a request path maps to an entry, which content
 * type each extension gets, that embedded entries decompress to the files they were built from,
 * and how serve sets validators, caching and encoding. The lookup case uses a small hand-built
 * table. The other cases use the generated table through all, find and url.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/web/assets.hpp"

namespace web = nimbora::web;

namespace assets = web::assets;

TEST(Assets, LookupTriesPathThenHtmlThenIndex) {
  // The entries only need some data pointer; this case compares paths alone, so the bytes never
  // matter.
  static const unsigned char none[] = {0};
  // Sorted, as the generated table is.
  const assets::AssetEntry table[] = {
      {"/ajuda.html", none, 1, 1, "a"},
      {"/ajuda/index.html", none, 1, 1, "b"},
      {"/css/app.css", none, 1, 1, "c"},
      {"/index.html", none, 1, 1, "d"},
      {"/termos/index.html", none, 1, 1, "e"},
  };
  // Each case pairs a request path with the table path lookup should reach. For example, "/ajuda"
  // has no exact entry, so "/ajuda.html" is tried and found before "/ajuda/index.html". "/termos"
  // has no .html entry and ends at "/termos/index.html".
  struct Case {
    const char* path;
    const char* expected;  // nullptr: falls through to the router
  } cases[] = {
      {"/css/app.css", "/css/app.css"}, {"/ajuda", "/ajuda.html"},         {"/ajuda/", "/ajuda.html"},
      {"/termos", "/termos/index.html"}, {"/termos/", "/termos/index.html"}, {"", "/index.html"},
      {"/", "/index.html"},             {"/clientes/abc", nullptr},          {"/css", nullptr},
  };
  for (const auto& c : cases) {
    const auto* e = assets::lookup(table, c.path);
    // "/css" matches none of "/css", "/css.html" or "/css/index.html", so lookup returns null even
    // though entries under /css/ exist.
    if (!c.expected) {
      EXPECT_EQ(e, nullptr) << c.path;
    } else {
      // ASSERT ends the test before e->path could be read through a null pointer.
      ASSERT_NE(e, nullptr) << c.path;
      EXPECT_STREQ(e->path, c.expected) << c.path;
    }
  }
}

// The extension is matched without regard to case, so "/FOTO.JPG" gets image/jpeg. The dot in the
// folder "/pasta.v2" does not count, so that path has no extension and gets the octet-stream
// fallback.
TEST(Assets, ContentTypesByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},  {"/assets/app.js", "text/javascript; charset=utf-8"},
      {"/css/app.css", "text/css; charset=utf-8"},  {"/manifest.json", "application/json"},
      {"/i.svg", "image/svg+xml"},                  {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/v.mp4", "video/mp4"},                      {"/modelo.csv", "text/csv"},
      {"/brand/emblema.png", "image/png"},          {"/f.woff2", "font/woff2"},
      {"/FOTO.JPG", "image/jpeg"},                  {"/sem-extensao", "application/octet-stream"},
      {"/pasta.v2/ficheiro", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(assets::contentTypeFor(c.path), c.type) << c.path;
}

TEST(Assets, EmbeddedFilesDecompressToTheirSources) {
  // Requiring more than five entries catches an empty or nearly empty generated table before the
  // file comparisons run.
  ASSERT_GT(assets::all().size(), 5u);
  for (const char* p : {"/robots.txt", "/js/links.js", "/css/app.css", "/brand/emblema.png", "/agt/emblema.png"}) {
    const auto* e = assets::find(p);
    ASSERT_NE(e, nullptr) << p;
    // The embedded bytes must equal the source file under client/assets exactly; binary mode keeps
    // line endings unchanged.
    std::ifstream in(std::string(NIMBORA_SOURCE_DIR) + "/client/assets" + p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(assets::decompress(*e), ss.str()) << p;
  }
  const auto* robots = assets::find("/robots.txt");
  EXPECT_NE(assets::decompress(*robots).find("Disallow: /f/"), std::string::npos);
  EXPECT_NE(assets::find("/vendor/htmx.min.js"), nullptr);

  // The sprite is checked as built rather than against a source file. It must start with one svg
  // root whose first child is an i- symbol, contain no comments, and have no second <svg, so each
  // icon's own root has been turned into a symbol.
  const std::string sprite = assets::decompress(*assets::find("/icons/sprite.svg"));
  EXPECT_EQ(sprite.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"><symbol id=\"i-", 0), 0u);
  EXPECT_NE(sprite.find("<symbol id=\"i-house\" viewBox=\"0 0 24 24\"><path"), std::string::npos);
  EXPECT_EQ(sprite.find("<!--"), std::string::npos);
  EXPECT_EQ(sprite.find("<svg", 1), std::string::npos) << "icon roots are unwrapped";
}

// The unversioned path gets no-cache plus an ETag, so the browser revalidates. The address that
// url builds gets a year-long immutable lifetime instead.
TEST(Assets, ServesWithValidatorsAndLongCachingForVersionedAddresses) {
  web::Request req;
  ASSERT_TRUE(web::setTarget(req, "/js/links.js"));
  auto r = assets::serve(req, false);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->headerValue("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(r->headerValue("Cache-Control"), "no-cache");
  const std::string etag = r->headerValue("ETag");
  ASSERT_FALSE(etag.empty());

  // Sending the same ETag back in If-None-Match yields 304 with an empty body.
  req.headers.emplace("If-None-Match", etag);
  auto notModified = assets::serve(req, false);
  EXPECT_EQ(notModified->status, 304);
  EXPECT_TRUE(notModified->body.empty());

  web::Request versioned;
  ASSERT_TRUE(web::setTarget(versioned, assets::url("/js/links.js")));
  auto v = assets::serve(versioned, true);
  EXPECT_EQ(v->headerValue("Cache-Control"), "public, max-age=31536000, immutable");
  EXPECT_EQ(v->headerValue("Content-Encoding"), "br");
  // The body length equals the entry's compressedSize, so the stored Brotli bytes go out without
  // being decoded.
  EXPECT_EQ(v->body.size(), assets::find("/js/links.js")->compressedSize);

  web::Request post;
  post.method = "POST";
  ASSERT_TRUE(web::setTarget(post, "/js/links.js"));
  // A POST gets an empty result rather than an asset response.
  EXPECT_FALSE(assets::serve(post, false));
}
