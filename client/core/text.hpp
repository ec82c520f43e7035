#pragma once
// Text helpers with JavaScript's idea of white space (String.prototype.trim, /\s/), which also
// covers the no-break and other Unicode spaces that pasted text brings along.
#include <string>
#include <string_view>

namespace nimbora::core {

bool isJsSpace(char32_t c);
// Removes leading and trailing white space.
std::string jsTrim(std::string_view text);
// True when the text is empty or only white space.
bool isBlank(std::string_view text);

// A search term safe to embed in the backend's filter syntax: trimmed once, then every comma,
// parenthesis, percent sign, asterisk and backslash replaced by a space and runs of white space
// collapsed to one space (no second trim: "(Luanda)" gives " Luanda "). Empty means no filter.
std::string cleanSearch(std::string_view text);

}  // namespace nimbora::core
