#include "client/saft/xml_writer.hpp"

#include <array>

namespace nimbora::saft {

namespace {

constexpr std::array<bool, 256> kMarkup = [] {
  std::array<bool, 256> t{};
  for (const unsigned char c : {'<', '>', '&', '"', '\''}) t[c] = true;
  return t;
}();

}  // namespace

char* escapeXml(char* out, std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    // Runs of plain bytes go in one copy.
    const char* run = p;
    while (p < end && !kMarkup[static_cast<unsigned char>(*p)]) ++p;
    std::memcpy(out, run, static_cast<std::size_t>(p - run));
    out += p - run;
    if (p == end) break;
    std::string_view entity;
    switch (*p++) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
      default: entity = "&apos;"; break;
    }
    std::memcpy(out, entity.data(), entity.size());
    out += entity.size();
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
  char* p = pos_;
  std::memset(p, ' ', indent);
  p += indent;
  *p++ = '<';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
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
  char* p = pos_;
  std::memset(p, ' ', indent);
  p += indent;
  *p++ = '<';
  *p++ = '/';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = '>';
  *p++ = '\n';
  pos_ = p;
}

}  // namespace nimbora::saft
