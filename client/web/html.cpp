/*
 * Builds HTML as a tree of Node values and renders it into one string. Factories make element,
 * text and raw nodes, setters add attributes and children, and render walks the tree depth first,
 * escaping text and attribute values as it writes them. A fragment added to a node is spliced into
 * that node's children, so nested fragments flatten. renderDocument builds the head from a
 * DocumentHead and writes the html and body open tags itself, so the caller's body tree is
 * rendered without being copied.
 */
#include "client/web/html.hpp"

#include <algorithm>
#include <cassert>

namespace nimbora::web::html {

namespace {

// render writes no closing tag and no children for these tags.
bool isVoid(std::string_view tag) {
  static constexpr std::string_view voids[] = {"area", "base", "br", "col", "embed", "hr", "img",
                                               "input", "link", "meta", "source", "track", "wbr"};
  return std::find(std::begin(voids), std::end(voids), tag) != std::end(voids);
}

// Names come from the program; a name with markup characters is a bug, not data.
bool validName(std::string_view n) {
  // Only letters, digits and - _ : . @ pass, so a name can never carry a quote, space or angle
  // bracket into a tag.
  if (n.empty()) return false;
  return std::all_of(n.begin(), n.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == ':' || c == '.' || c == '@';
  });
}

}  // namespace

namespace {

// Copies the runs between special characters whole: most text has none.
template <class Entity>
void escapeWith(std::string& out, std::string_view s, std::string_view specials, Entity entity) {
  // start marks the first byte not yet copied. Each special character found writes the run before
  // it and then its entity. Example: "a<b" copies "a", writes "&lt;", and the tail "b" is appended
  // after the loop.
  size_t start = 0;
  for (size_t i = s.find_first_of(specials); i != std::string_view::npos; i = s.find_first_of(specials, start)) {
    out.append(s.data() + start, i - start);
    out += entity(s[i]);
    start = i + 1;
  }
  out.append(s.data() + start, s.size() - start);
}

std::string_view entityOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    // Only the apostrophe reaches the default, since the special sets passed here hold only these
    // five characters.
    default: return "&#39;";
  }
}

}  // namespace

// Quotes are left as they are here, which suits text content but not attribute values.
void escapeText(std::string& out, std::string_view s) { escapeWith(out, s, "&<>", entityOf); }

void escapeAttr(std::string& out, std::string_view s) { escapeWith(out, s, "&<>\"'", entityOf); }

// Uses the attribute set, so the result is fit for text content and for quoted attributes alike.
std::string escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  escapeAttr(out, s);
  return out;
}

Node Node::element(std::string_view tag) {
  assert(validName(tag));
  Node n;
  n.kind_ = Kind::Element;
  // When assertions are compiled out, a bad tag renders as a div.
  n.tag_ = validName(tag) ? std::string(tag) : std::string("div");
  return n;
}

Node Node::textNode(std::string s) {
  Node n;
  n.kind_ = Kind::Text;
  n.text_ = std::move(s);
  return n;
}

Node Node::rawNode(std::string s) {
  Node n;
  n.kind_ = Kind::Raw;
  n.text_ = std::move(s);
  return n;
}

Node& Node::attr(std::string_view name, std::string value) & {
  assert(validName(name));
  // When assertions are compiled out, an invalid name is dropped and the node is returned
  // unchanged.
  if (!validName(name)) return *this;
  for (auto& a : attrs_) {
    if (a.name == name) {
      a.value = std::move(value);
      // Clearing flag turns a former bare attribute into one written with this value.
      a.flag = false;
      return *this;
    }
  }
  attrs_.push_back({std::string(name), std::move(value), false});
  return *this;
}

Node& Node::flag(std::string_view name, bool on) & {
  // Passing on = false adds nothing and does not remove an existing attribute. An attribute
  // already present under this name is kept with its value.
  if (!on || !validName(name)) return *this;
  for (const auto& a : attrs_) {
    if (a.name == name) return *this;
  }
  attrs_.push_back({std::string(name), std::string(), true});
  return *this;
}

Node& Node::cls(std::string_view classes) & {
  if (classes.empty()) return *this;
  for (auto& a : attrs_) {
    if (a.name == "class") {
      // Classes are appended space-separated: cls("a") followed by cls("b") gives class="a b".
      if (!a.value.empty()) a.value += ' ';
      a.value += classes;
      return *this;
    }
  }
  return attr("class", std::string(classes));
}

// The pointer points into attrs_, so adding another attribute may invalidate it.
const std::string* Node::getAttr(std::string_view name) const {
  for (const auto& a : attrs_) {
    if (a.name == name) return &a.value;
  }
  return nullptr;
}

Node& Node::add(Node child) & {
  // A fragment's children are moved in one by one, so a fragment never appears among any node's
  // children.
  if (child.kind_ == Kind::Fragment) {
    for (auto& c : child.children_) children_.push_back(std::move(c));
  } else {
    children_.push_back(std::move(child));
  }
  return *this;
}

Node& Node::add(std::vector<Node> list) & {
  for (auto& c : list) add(std::move(c));
  return *this;
}

void Node::render(std::string& out) const {
  switch (kind_) {
    case Kind::Text: escapeText(out, text_); return;
    // Raw text is written exactly as it is, with no escaping.
    case Kind::Raw: out += text_; return;
    case Kind::Fragment:
      for (const auto& c : children_) c.render(out);
      return;
    case Kind::Element: break;
  }
  openTag(out);
  if (isVoid(tag_)) return;
  for (const auto& c : children_) c.render(out);
  out += "</";
  out += tag_;
  out += '>';
}

void Node::openTag(std::string& out) const {
  out += '<';
  out += tag_;
  for (const auto& a : attrs_) {
    out += ' ';
    out += a.name;
    if (!a.flag) {
      out += "=\"";
      escapeAttr(out, a.value);
      out += '"';
    }
  }
  out += '>';
}

std::string Node::str() const {
  std::string out;
  // 1024 is only the starting capacity; the string grows as rendering needs.
  out.reserve(1024);
  render(out);
  return out;
}

std::string renderDocument(const DocumentHead& head, const Node& body) {
  // The charset meta comes first, ahead of the title and every other head element.
  Node meta = fragment(el("meta").attr("charset", "utf-8"),
                       el("meta").attr("name", "viewport").attr("content", "width=device-width, initial-scale=1"),
                       title(head.title));
  if (!head.description.empty()) meta.add(el("meta").attr("name", "description").attr("content", head.description));
  if (!head.robots.empty()) meta.add(el("meta").attr("name", "robots").attr("content", head.robots));
  if (!head.canonical.empty()) meta.add(el("link").attr("rel", "canonical").attr("href", head.canonical));
  for (const auto& [n, c] : head.meta) meta.add(el("meta").attr("name", n).attr("content", c));
  if (!head.icon.empty()) meta.add(el("link").attr("rel", "icon").attr("type", "image/svg+xml").attr("href", head.icon));
  for (const auto& s : head.stylesheets) meta.add(el("link").attr("rel", "stylesheet").attr("href", s));
  for (const auto& s : head.earlyScripts) meta.add(el("script").attr("src", s));
  // Only these scripts get defer; earlyScripts run while the page is being parsed.
  for (const auto& s : head.scripts) meta.add(el("script").attr("src", s).flag("defer"));
  if (!head.inlineStyle.empty()) meta.add(el("style")(raw(head.inlineStyle)));
  if (!head.jsonLd.empty()) {
    // "<" only ever stands inside a JSON string, where \u003c means the same and cannot end the element.
    std::string data;
    for (char c : head.jsonLd) {
      if (c == '<') data += "\\u003c";
      else data += c;
    }
    meta.add(el("script").attr("type", "application/ld+json")(raw(data)));
  }

  Node html = el("html").attr("lang", head.lang);
  if (!head.theme.empty()) html.attr("data-theme", head.theme);
  Node b = el("body");
  for (const auto& [k, v] : head.bodyAttrs) b.attr(k, v);
  // The body is rendered in place: a page's tree is large, and a copy of it costs more than
  // the rendering.
  std::string out;
  out.reserve(64 * 1024);
  out += "<!doctype html>\n";
  // openTag writes only html's own open tag and attributes. The head is rendered as a whole
  // element, the body's open tag follows, and both closing tags are written literally at the end.
  html.openTag(out);
  el("head")(std::move(meta)).render(out);
  b.openTag(out);
  body.render(out);
  out += "</body></html>";
  return out;
}

}  // namespace nimbora::web::html
