// Interim writer: one page of plain text lines (number, customer, totals). The drawn page replaces it.
#include "client/output/pdf.hpp"

#include <cstdio>
#include <vector>

namespace nimbora::output {

namespace {

std::string pdfText(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    if (c >= 0x80) {
      if ((c & 0xC0) == 0x80) continue;  // continuation bytes of a UTF-8 letter
      c = '?';
    }
    out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

std::string renderPdf(const PaperValues& v) {
  std::vector<std::string> lines{v.typeLabel + " " + v.fullNumber, v.tradeName, v.customerName};
  for (const auto& row : v.totalRows) lines.push_back(row.value.empty() ? row.label : row.label + " " + row.value);
  std::string content = "BT /F1 11 Tf 50 800 Td 14 TL\n";
  for (const auto& l : lines) content += "(" + pdfText(l) + ") '\n";
  content += "ET\n";
  const std::vector<std::string> objects{
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t o : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string pdfFileName(std::string_view fullNumber) {
  std::string name;
  for (char c : fullNumber) {
    const bool safe = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.';
    name += safe ? c : '_';
  }
  if (name.empty()) name = "documento";
  return name + ".pdf";
}

}  // namespace nimbora::output
