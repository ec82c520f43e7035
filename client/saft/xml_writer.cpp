#include "client/saft/xml_writer.hpp"

#include <array>
#include <cstdint>

namespace nimbora::saft {

namespace {

constexpr std::array<bool, 256> kMarkup = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'<', '>', '&', '"', '\''}) t[c] = true;
  return t;
}();

}  // namespace

namespace {

char* escapeByte(char* out, char c) {
  if (!kMarkup[static_cast<unsigned char>(c)]) {
    *out = c;
    return out + 1;
  }
  switch (c) {
    case '<': return put(out, "&lt;", 4);
    case '>': return put(out, "&gt;", 4);
    case '&': return put(out, "&amp;", 5);
    case '"': return put(out, "&quot;", 6);
    default: return put(out, "&apos;", 6);
  }
}

// Nonzero when a byte of x is markup (or '#', which sends those bytes the slow way for nothing).
// `"` `&` `'` all read 0x27 once bits 0x05 are set, `<` `>` read 0x3E once 0x02 is; a byte equal
// to a constant is found by the borrow of subtracting one from each byte of x ^ constant.
std::uint64_t markupIn(std::uint64_t x) {
  constexpr std::uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
  const std::uint64_t quote = (x | ones * 0x05) ^ (ones * 0x27);
  const std::uint64_t angle = (x | ones * 0x02) ^ (ones * 0x3E);
  return (((quote - ones) & ~quote) | ((angle - ones) & ~angle)) & highs;
}

}  // namespace

char* escapeXml(char* out, std::string_view text) {
  const char* p = text.data();
  std::size_t n = text.size();
  // Eight bytes at a time while they are plain, one at a time around markup.
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t x;
    std::memcpy(&x, p, 8);
    if (markupIn(x) == 0) {
      std::memcpy(out, &x, 8);
      out += 8;
    } else {
      for (int i = 0; i < 8; ++i) out = escapeByte(out, p[i]);
    }
  }
  if (n > 0) {
    if (markupIn(loadShort(p, n)) == 0) return put(out, p, n);  // zero bytes are not markup
    for (std::size_t i = 0; i < n; ++i) out = escapeByte(out, p[i]);
  }
  return out;
}

XmlWriter::XmlWriter(std::ostream& out, std::size_t capacity)
    : out_(out), buffer_(new char[capacity]), capacity_(capacity), pos_(buffer_.get()), end_(pos_ + capacity) {
  open_.reserve(16);
}

XmlWriter::~XmlWriter() { flush(); }

void XmlWriter::flush() {
  if (pos_ == buffer_.get()) return;
  out_.write(buffer_.get(), pos_ - buffer_.get());
  pos_ = buffer_.get();
}

void XmlWriter::makeRoom(std::size_t need) {
  flush();
  if (need <= capacity_) return;
  buffer_.reset(new char[need]);
  capacity_ = need;
  pos_ = buffer_.get();
  end_ = pos_ + capacity_;
}

void XmlWriter::declaration() {
  constexpr std::string_view text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (static_cast<std::size_t>(end_ - pos_) < text.size()) makeRoom(text.size());
  std::memcpy(pos_, text.data(), text.size());
  pos_ += text.size();
}

void XmlWriter::open(std::string_view name, std::string_view xmlns) {
  const std::size_t indent = open_.size() * 2;
  const std::size_t need = indent + name.size() + 3 + (xmlns.empty() ? 0 : 9 + xmlns.size() * 6);
  if (static_cast<std::size_t>(end_ - pos_) < need) makeRoom(need);
  char* p = putIndent(pos_, indent);
  *p++ = '<';
  p = put(p, name.data(), name.size());
  if (!xmlns.empty()) {
    std::memcpy(p, " xmlns=\"", 8);
    p = escapeXml(p + 8, xmlns);
    *p++ = '"';
  }
  *p++ = '>';
  *p++ = '\n';
  pos_ = p;
  open_.push_back(name);
}

void XmlWriter::close() {
  if (open_.empty()) return;
  const std::string_view name = open_.back();
  open_.pop_back();
  const std::size_t indent = open_.size() * 2;
  const std::size_t need = indent + name.size() + 4;
  if (static_cast<std::size_t>(end_ - pos_) < need) makeRoom(need);
  char* p = putIndent(pos_, indent);
  *p++ = '<';
  *p++ = '/';
  p = put(p, name.data(), name.size());
  *p++ = '>';
  *p++ = '\n';
  pos_ = p;
}

}  // namespace nimbora::saft
