#pragma once
// The QR image of a TOTP enrolment, for the settings screen to show without a second request.
#include <string>
#include <string_view>

namespace nimbora::backend::auth {

// "data:image/svg+xml;charset=utf-8,…" (the SVG percent-encoded) of `text` as a QR code (level M, a quiet zone of 4
// modules); empty when the text cannot be encoded. Nothing is cached: the text holds a secret.
std::string qrSvgDataUri(std::string_view text);

}  // namespace nimbora::backend::auth
