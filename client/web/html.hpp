#pragma once
// View DSL: pages are trees of elements, attributes and text, rendered in one pass into one
// string. Text and attribute values are escaped on output; raw() is only for markup the
// program owns (its own SVG icons and constant snippets), never for data.
//
//   using namespace web::html;
//   auto n = div().cls("card")(h2("Clientes"), p(customer.name), a("/clientes").text("Ver"));
//   std::string out = n.str();
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nimbora::web::html {

void escapeText(std::string& out, std::string_view s);
void escapeAttr(std::string& out, std::string_view s);
std::string escape(std::string_view s);

struct DocumentHead;

class Node {
 public:
  enum class Kind { Fragment, Element, Text, Raw };

  Node() = default;  // an empty fragment
  static Node element(std::string_view tag);
  static Node textNode(std::string s);
  static Node rawNode(std::string s);

  Kind kind() const { return kind_; }
  const std::string& tag() const { return tag_; }

  // Every setter has a form for a temporary that hands the node on as one: a chain such as
  // `div().cls("x")(children…)` then moves its tree into the parent or the return value,
  // where a reference would have it copied whole at every level.
#define NIMBORA_HTML_CHAIN(signature, call)                        \
  Node& signature&;                                                \
  Node&& signature&& { return std::move(static_cast<Node&>(*this).call); }
#define NIMBORA_HTML_CHAIN_INLINE(signature, call, body)           \
  Node& signature& body                                            \
  Node&& signature&& { return std::move(static_cast<Node&>(*this).call); }

  // Sets an attribute (replacing an earlier value of the same name).
  NIMBORA_HTML_CHAIN(attr(std::string_view name, std::string value), attr(name, std::move(value)))
  NIMBORA_HTML_CHAIN_INLINE(attr(std::string_view name, const char* value), attr(name, value),
                            { return attr(name, std::string(value)); })
  NIMBORA_HTML_CHAIN_INLINE(attr(std::string_view name, std::string_view value), attr(name, value),
                            { return attr(name, std::string(value)); })
  NIMBORA_HTML_CHAIN_INLINE(attr(std::string_view name, long long value), attr(name, value),
                            { return attr(name, std::to_string(value)); })
  NIMBORA_HTML_CHAIN_INLINE(attr(std::string_view name, int value), attr(name, value),
                            { return attr(name, std::to_string(value)); })
  // A boolean attribute (`disabled`, `required`), present only when `on`.
  NIMBORA_HTML_CHAIN(flag(std::string_view name, bool on = true), flag(name, on))
  NIMBORA_HTML_CHAIN_INLINE(attrIf(bool cond, std::string_view name, std::string value), attrIf(cond, name, std::move(value)),
                            { return cond ? attr(name, std::move(value)) : *this; })
  // Appends to the class attribute.
  NIMBORA_HTML_CHAIN(cls(std::string_view classes), cls(classes))
  NIMBORA_HTML_CHAIN_INLINE(clsIf(bool cond, std::string_view classes), clsIf(cond, classes),
                            { return cond ? cls(classes) : *this; })
  NIMBORA_HTML_CHAIN_INLINE(id(std::string_view v), id(v), { return attr("id", std::string(v)); })
  const std::string* getAttr(std::string_view name) const;

  NIMBORA_HTML_CHAIN(add(Node child), add(std::move(child)))
  NIMBORA_HTML_CHAIN_INLINE(add(std::string textValue), add(std::move(textValue)),
                            { return add(textNode(std::move(textValue))); })
  NIMBORA_HTML_CHAIN_INLINE(add(const char* textValue), add(textValue), { return add(textNode(textValue)); })
  NIMBORA_HTML_CHAIN(add(std::vector<Node> list), add(std::move(list)))
  NIMBORA_HTML_CHAIN_INLINE(text(std::string textValue), text(std::move(textValue)),
                            { return add(textNode(std::move(textValue))); })
#undef NIMBORA_HTML_CHAIN
#undef NIMBORA_HTML_CHAIN_INLINE

  template <class... C>
  Node& operator()(C&&... children) & {
    (add(std::forward<C>(children)), ...);
    return *this;
  }
  template <class... C>
  Node&& operator()(C&&... children) && {
    (add(std::forward<C>(children)), ...);
    return std::move(*this);
  }

  const std::vector<Node>& children() const { return children_; }
  void render(std::string& out) const;
  std::string str() const;

 private:
  friend std::string renderDocument(const DocumentHead& head, const Node& body);
  void openTag(std::string& out) const;

  Kind kind_ = Kind::Fragment;
  std::string tag_;
  std::string text_;
  struct Attr {
    std::string name;
    std::string value;
    bool flag = false;  // written bare, without a value
  };
  std::vector<Attr> attrs_;
  std::vector<Node> children_;
};

inline Node el(std::string_view tag) { return Node::element(tag); }
inline Node text(std::string s) { return Node::textNode(std::move(s)); }
// Markup owned by the program (constant icons, fixed snippets). Never pass data to raw().
inline Node raw(std::string_view s) { return Node::rawNode(std::string(s)); }
template <class... C>
Node fragment(C&&... children) {
  Node f;
  (f.add(std::forward<C>(children)), ...);
  return f;
}

// Element shorthands. Those that commonly hold only a text accept it directly.
#define NIMBORA_HTML_TAG(fn, tagname)                                                 \
  inline Node fn() { return el(tagname); }                                             \
  inline Node fn(std::string t) { return std::move(el(tagname).add(std::move(t))); }
NIMBORA_HTML_TAG(div, "div")
NIMBORA_HTML_TAG(span, "span")
NIMBORA_HTML_TAG(p, "p")
NIMBORA_HTML_TAG(h1, "h1")
NIMBORA_HTML_TAG(h2, "h2")
NIMBORA_HTML_TAG(h3, "h3")
NIMBORA_HTML_TAG(h4, "h4")
NIMBORA_HTML_TAG(strong, "strong")
NIMBORA_HTML_TAG(em, "em")
NIMBORA_HTML_TAG(small, "small")
NIMBORA_HTML_TAG(li, "li")
NIMBORA_HTML_TAG(td, "td")
NIMBORA_HTML_TAG(th, "th")
NIMBORA_HTML_TAG(button, "button")
NIMBORA_HTML_TAG(label, "label")
NIMBORA_HTML_TAG(option, "option")
NIMBORA_HTML_TAG(textarea, "textarea")
NIMBORA_HTML_TAG(title, "title")
NIMBORA_HTML_TAG(code, "code")
NIMBORA_HTML_TAG(dt, "dt")
NIMBORA_HTML_TAG(dd, "dd")
NIMBORA_HTML_TAG(legend, "legend")
NIMBORA_HTML_TAG(caption, "caption")
#undef NIMBORA_HTML_TAG

inline Node ul() { return el("ul"); }
inline Node ol() { return el("ol"); }
inline Node dl() { return el("dl"); }
inline Node table() { return el("table"); }
inline Node thead() { return el("thead"); }
inline Node tbody() { return el("tbody"); }
inline Node tfoot() { return el("tfoot"); }
inline Node tr() { return el("tr"); }
inline Node form() { return el("form"); }
inline Node fieldset() { return el("fieldset"); }
inline Node select() { return el("select"); }
inline Node section() { return el("section"); }
inline Node header() { return el("header"); }
inline Node footer() { return el("footer"); }
inline Node main() { return el("main"); }
inline Node nav() { return el("nav"); }
inline Node aside() { return el("aside"); }
inline Node article() { return el("article"); }
inline Node br() { return el("br"); }
inline Node hr() { return el("hr"); }
inline Node a(std::string href) { return std::move(el("a").attr("href", std::move(href))); }
inline Node img(std::string src, std::string alt) {
  return std::move(el("img").attr("src", std::move(src)).attr("alt", std::move(alt)));
}
inline Node input(std::string_view type, std::string_view name) {
  return std::move(el("input").attr("type", type).attr("name", name));
}

// A whole HTML document around `body`.
struct DocumentHead {
  std::string title;
  std::string description;
  std::string robots;
  std::string canonical;
  std::string lang = "pt-AO";
  std::string theme;  // "light" or "dark" forces data-theme; empty lets the page decide
  std::string icon;  // the page's icon (an SVG address); empty: none
  std::vector<std::string> stylesheets;
  std::vector<std::string> earlyScripts;  // run before the first paint (not deferred)
  std::vector<std::string> scripts;       // classic scripts, deferred
  std::vector<std::pair<std::string, std::string>> meta;  // extra <meta name content>
  std::vector<std::pair<std::string, std::string>> bodyAttrs;
  // Written as it is: only for text the program builds itself (validated colours), never for
  // data. There is no inline script: the Content-Security-Policy allows the app's files only.
  std::string inlineStyle;
  // Structured data (a JSON text) in a data block of the head, which no browser runs.
  std::string jsonLd;
};
std::string renderDocument(const DocumentHead& head, const Node& body);

}  // namespace nimbora::web::html
