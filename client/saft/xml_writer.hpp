#pragma once
// A streaming XML writer: one element per line, two blanks of indent per level, text escaped
// here and nowhere else. It holds only the names of the open elements, so a file of any size is
// written with the memory of its deepest path.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace nimbora::saft {

// `<` `>` `&` `"` `'` as entities, appended to `out`.
void escapeXml(std::string& out, std::string_view text);

class XmlWriter {
 public:
  explicit XmlWriter(std::ostream& out);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;
  // Flushes what is buffered; the caller closes the elements it opened.
  ~XmlWriter();

  void declaration();
  // `<name xmlns="…">` when a namespace is given.
  void open(std::string_view name, std::string_view xmlns = {});
  void close();
  void leaf(std::string_view name, std::string_view text);
  // Nothing at all for an empty text (the optional elements).
  void optionalLeaf(std::string_view name, std::string_view text) {
    if (!text.empty()) leaf(name, text);
  }
  std::size_t depth() const { return open_.size(); }
  // Writes out what is buffered.
  void flush();

 private:
  void indent();
  std::ostream& out_;
  std::vector<std::string> open_;
  std::string buffer_;
};

}  // namespace nimbora::saft
