/*
 * Minimal versions of the paper functions. derivePaper copies only the full number, and
 * renderPaper shows it in a bare dpaper div and ignores scaling. The QR functions return empty or
 * null results, showsQr is always false, and paperScaler returns its content unwrapped.
 */
#include "client/output/paper.hpp"

namespace nimbora::output {
using namespace web::html;
std::string_view headerStyleCode(HeaderStyle) { return "lines"; }
PaperValues derivePaper(const nlohmann::json&, const PaperData& data, const PaperOptions&) {
  PaperValues v;
  v.fullNumber = data.fullNumber;
  return v;
}
Node renderPaper(const PaperValues& v, bool) { return div().cls("dpaper")(v.fullNumber); }
Node documentPaper(const nlohmann::json& tenant, const PaperData& data, const PaperOptions& options) {
  return renderPaper(derivePaper(tenant, data, options), options.scaled);
}
std::string agtQrContent(std::string_view, std::string_view, std::string_view) { return {}; }
bool showsQr(const PaperData&, bool) { return false; }
std::shared_ptr<const QrMatrix> qrMatrix(const std::string&) { return nullptr; }
Node agtQrCode(std::string_view, std::string_view, std::string_view, int) { return {}; }
Node paperScaler(int, Node content) { return content; }
}  // namespace nimbora::output
