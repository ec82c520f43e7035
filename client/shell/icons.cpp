/*
 * Emits an svg whose <use> points at symbol "i-<name>" in the sprite; the sprite's asset URL is
 * resolved once in a function-local static.
 */
#include "client/shell/icons.hpp"

#include "client/web/assets.hpp"

namespace nimbora::shell {

using namespace web::html;

Node icon(std::string_view name, std::string_view extraClass) {
  static const std::string sprite = web::assets::url("/icons/sprite.svg");
  Node svg = el("svg").cls("icon").attr("aria-hidden", "true").attr("focusable", "false");
  svg.cls(extraClass);
  svg.add(el("use").attr("href", sprite + "#i-" + std::string(name)));
  return svg;
}

}  // namespace nimbora::shell
