#include "client/saft/xml_writer.hpp"

namespace nimbora::saft {

namespace {
// Written to the stream in blocks of about this size: a stream write per element costs more
// than the element.
constexpr std::size_t kBlock = 64 * 1024;
}  // namespace

void escapeXml(std::string& out, std::string_view text) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = nullptr;
    switch (text[i]) {
      case '<': entity = "&lt;"; break;
      case '>': entity = "&gt;"; break;
      case '&': entity = "&amp;"; break;
      case '"': entity = "&quot;"; break;
      case '\'': entity = "&apos;"; break;
      default: continue;
    }
    out.append(text.substr(start, i - start));
    out.append(entity);
    start = i + 1;
  }
  out.append(text.substr(start));
}

XmlWriter::XmlWriter(std::ostream& out) : out_(out) { buffer_.reserve(kBlock + 4096); }

XmlWriter::~XmlWriter() { flush(); }

void XmlWriter::flush() {
  if (buffer_.empty()) return;
  out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
  buffer_.clear();
}

void XmlWriter::indent() { buffer_.append(open_.size() * 2, ' '); }

void XmlWriter::declaration() { buffer_.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"); }

void XmlWriter::open(std::string_view name, std::string_view xmlns) {
  indent();
  buffer_.push_back('<');
  buffer_.append(name);
  if (!xmlns.empty()) {
    buffer_.append(" xmlns=\"");
    escapeXml(buffer_, xmlns);
    buffer_.push_back('"');
  }
  buffer_.append(">\n");
  open_.emplace_back(name);
}

void XmlWriter::close() {
  if (open_.empty()) return;
  const std::string name = std::move(open_.back());
  open_.pop_back();
  indent();
  buffer_.append("</");
  buffer_.append(name);
  buffer_.append(">\n");
  if (buffer_.size() >= kBlock) flush();
}

void XmlWriter::leaf(std::string_view name, std::string_view text) {
  indent();
  buffer_.push_back('<');
  buffer_.append(name);
  buffer_.push_back('>');
  escapeXml(buffer_, text);
  buffer_.append("</");
  buffer_.append(name);
  buffer_.append(">\n");
  if (buffer_.size() >= kBlock) flush();
}

}  // namespace nimbora::saft
