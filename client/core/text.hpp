#pragma once
// Text helpers with JavaScript's idea of white space (String.prototype.trim, /\s/), which also
// covers the no-break and other Unicode spaces that pasted text brings along.
#include <optional>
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

// A number as a person types it in a form: trimmed, spaces between digit groups dropped, a comma
// or a point as the decimal separator ("1 250,5"). Nothing for blank text, text that is not one
// whole number ("12 Kz", "1.000,50") or a value that is not finite.
std::optional<double> parseNumber(std::string_view typed);

// Upper case by Portuguese rules ("ação" -> "AÇÃO").
std::string upper(std::string_view text);
// The first letter (a whole character) of each of the first two words, upper case:
// "Kianda Comércio" -> "KC", "Óscar" -> "Ó".
std::string initials(std::string_view name);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool validUtf8(std::string_view text);
// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string repairUtf8(std::string_view text);
// Text in Windows-1252 (what spreadsheet programs on Portuguese Windows save as "CSV") as UTF-8.
// The five bytes that code page leaves undefined become U+FFFD.
std::string windows1252ToUtf8(std::string_view text);
// Code points in valid UTF-8 text.
std::size_t utf8Length(std::string_view text);

}  // namespace nimbora::core
