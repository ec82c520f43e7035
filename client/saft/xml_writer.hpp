#pragma once
// A streaming XML writer: one element per line, two blanks of indent per level, text escaped
// here and nowhere else. Elements are written straight into one buffer that goes to the stream
// in a single write when full, so nothing is built per element; it holds only that buffer and
// the names of the open elements, so a file of any size is written in the same memory.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

namespace nimbora::saft {

// n bytes from `from` to `to`, returning the end: names, indents and texts are mostly short, and
// for those a few overlapping fixed-size moves beat a call to memcpy.
[[gnu::always_inline]] inline char* put(char* to, const char* from, std::size_t n) {
  if (n > 32) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    char a[16], b[16];
    std::memcpy(a, from, 16);
    std::memcpy(b, from + n - 16, 16);
    std::memcpy(to, a, 16);
    std::memcpy(to + n - 16, b, 16);
  } else if (n >= 8) {
    char a[8], b[8];
    std::memcpy(a, from, 8);
    std::memcpy(b, from + n - 8, 8);
    std::memcpy(to, a, 8);
    std::memcpy(to + n - 8, b, 8);
  } else if (n >= 4) {
    char a[4], b[4];
    std::memcpy(a, from, 4);
    std::memcpy(b, from + n - 4, 4);
    std::memcpy(to, a, 4);
    std::memcpy(to + n - 4, b, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
  return to + n;
}

// The first n (at most 8) bytes at `from` as the low bytes of a word, the others zero, without a
// call to memcpy for a length known only at run time.
[[gnu::always_inline]] inline std::uint64_t loadShort(const char* from, std::size_t n) {
  const auto byte = [from](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(from[i])); };
  if (n >= 4) {
    std::uint32_t lo, hi;
    std::memcpy(&lo, from, 4);
    std::memcpy(&hi, from + n - 4, 4);
    return lo | static_cast<std::uint64_t>(hi) << ((n - 4) * 8);
  }
  if (n == 0) return 0;
  return byte(0) | byte(n / 2) << (n / 2 * 8) | byte(n - 1) << ((n - 1) * 8);
}

// `<` `>` `&` `"` `'` as entities, written at `out`, which has room for six bytes per byte of
// `text`. Returns the end of what it wrote.
char* escapeXml(char* out, std::string_view text);

class XmlWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 256 * 1024;

  explicit XmlWriter(std::ostream& out, std::size_t capacity = kDefaultCapacity);
  XmlWriter(const XmlWriter&) = delete;
  XmlWriter& operator=(const XmlWriter&) = delete;
  // Flushes what is buffered; the caller closes the elements it opened.
  ~XmlWriter();

  void declaration();
  // `<name xmlns="…">` when a namespace is given. The name is kept until the element closes, so it
  // must outlive it (the builder's names are literals).
  void open(std::string_view name, std::string_view xmlns = {});
  void close();

  [[gnu::always_inline]] void leaf(std::string_view name, std::string_view text) {
    char* p = start(name, text.size() * 6);
    finish(escapeXml(p, text), name);
  }
  // The two texts one after the other, as one element's text.
  void leaf(std::string_view name, std::string_view text, std::string_view more) {
    char* p = start(name, (text.size() + more.size()) * 6);
    finish(escapeXml(escapeXml(p, text), more), name);
  }
  // A text with nothing to escape: the caller's own constants.
  [[gnu::always_inline]] void plainLeaf(std::string_view name, std::string_view text) {
    finish(put(start(name, text.size()), text.data(), text.size()), name);
  }
  // Nothing at all for an empty text (the optional elements).
  void optionalLeaf(std::string_view name, std::string_view text) {
    if (!text.empty()) leaf(name, text);
  }
  // An element whose text `write(char*) -> char*` puts out unescaped, at most `most` bytes: for
  // numbers, which have nothing to escape.
  template <class Write>
  [[gnu::always_inline]] void leafWith(std::string_view name, std::size_t most, Write&& write) {
    finish(write(start(name, most)), name);
  }

  std::size_t depth() const { return open_.size(); }
  // Writes out what is buffered.
  void flush();

 private:
  // Room for the indent, both tags and `text` bytes; returns where the text goes, after `<name>`.
  [[gnu::always_inline]] char* start(std::string_view name, std::size_t text) {
    const std::size_t indent = open_.size() * 2;
    const std::size_t need = indent + name.size() * 2 + 6 + text;  // <name>, </name> and the line end
    if (static_cast<std::size_t>(end_ - pos_) < need) makeRoom(need);
    char* p = putIndent(pos_, indent);
    *p++ = '<';
    p = put(p, name.data(), name.size());
    *p++ = '>';
    return p;
  }
  [[gnu::always_inline]] void finish(char* p, std::string_view name) {
    *p++ = '<';
    *p++ = '/';
    p = put(p, name.data(), name.size());
    *p++ = '>';
    *p++ = '\n';
    pos_ = p;
  }
  [[gnu::always_inline]] static char* putIndent(char* p, std::size_t n) {
    static constexpr char kBlanks[] = "                                ";
    if (n < sizeof kBlanks) return put(p, kBlanks, n);
    std::memset(p, ' ', n);
    return p + n;
  }
  // Flushes, and grows the buffer when one element needs more than all of it.
  void makeRoom(std::size_t need);

  std::ostream& out_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_;
  char* pos_;
  char* end_;
  std::vector<std::string_view> open_;
};

}  // namespace nimbora::saft
