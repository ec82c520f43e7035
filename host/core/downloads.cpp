/*
 * Splits a Content-Disposition header into ";"-separated parameters and keeps the last usable
 * filename* and the last filename. Any folder part is stripped through baseName. The decoded
 * filename* wins over filename, and "ficheiro" is used when neither is usable.
 */
#include "host/core/downloads.hpp"

#include <cctype>

#include "client/web/http.hpp"

namespace nimbora::host {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A name from the page never chooses the folder.
std::string baseName(std::string name) {
  // Both "/" and "\" count as separators, so "a\b/c.txt" keeps "c.txt".
  const auto slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // A name made only of dots and spaces, such as "..", becomes empty, so the other parameter or
  // the default is used.
  if (name.find_first_not_of(". ") == std::string::npos) return {};
  return name;
}

}  // namespace

std::string attachmentFileName(std::string_view header) {
  std::string plain, exact;
  while (!header.empty()) {
    // One parameter: up to the next ";" outside quotes.
    std::size_t end = 0;
    bool quoted = false;
    for (; end < header.size(); ++end) {
      // Quotes toggle a flag, so a ";" inside `filename="a;b.txt"` does not end the parameter.
      if (header[end] == '"') quoted = !quoted;
      if (header[end] == ';' && !quoted) break;
    }
    const std::string_view part = trim(header.substr(0, end));
    // Skips the ";" itself; at the end of the header nothing remains and the loop stops.
    header.remove_prefix(end < header.size() ? end + 1 : end);
    const auto eq = part.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim(part.substr(0, eq));
    std::string_view value = trim(part.substr(eq + 1));
    if (iequals(key, "filename*")) {
      const auto quote = value.find("''");
      // Only the form UTF-8''text is decoded, with an empty language tag:
      // `filename*=UTF-8''r%C3%A9sum%C3%A9.pdf` gives "résumé.pdf".
      if (quote != std::string_view::npos && iequals(value.substr(0, quote), "UTF-8")) {
        if (auto decoded = web::percentDecode(value.substr(quote + 2), false)) exact = baseName(*decoded);
      }
    } else if (iequals(key, "filename")) {
      // Quotes are removed only when both ends have one; escapes inside are kept as they are.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      plain = baseName(std::string(value));
    }
  }
  if (!exact.empty()) return exact;
  if (!plain.empty()) return plain;
  return "ficheiro";
}

}  // namespace nimbora::host
