/*
 * Builds one summary figure as a label div over a value div, adding a tone modifier class and a
 * data-figure attribute only when each is given.
 */
#include "client/shell/figures.hpp"

namespace nimbora::shell {

using namespace web::html;

Node figure(const std::string& labelText, const std::string& value, std::string_view key, std::string_view tone) {
  Node v = div(value).cls("figure__value");
  if (!tone.empty()) v.cls("figure__value--" + std::string(tone));
  Node f = div().cls("figure")(div(labelText).cls("figure__label"), std::move(v));
  if (!key.empty()) f.attr("data-figure", std::string(key));
  return f;
}

}  // namespace nimbora::shell
