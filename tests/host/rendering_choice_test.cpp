/*
 * Checks decideRendering, which chooses software rendering from display facts: the backend and
 * renderer named in the environment, whether a render node exists, and a callback that asks the X
 * server about direct rendering. Each case records whether the callback ran, so the test fixes
 * both the decision and when X is queried.
 */
#include "host/core/rendering_choice.hpp"

#include <gtest/gtest.h>

namespace nimbora::host {
namespace {

// The X server is asked only when GTK would draw through it and a GPU could be there.
TEST(RenderingChoice, SoftwareOnlyWhereGlWouldBeMesasRasteriser) {
  struct Case {
    const char* what;
    DisplayFacts facts;
    bool xDirect;
    bool software;
    bool asksX;
  };
  // The first entry of GDK_BACKEND picks the path. Going through X without direct rendering means
  // software, while Wayland first with a render node does not. An explicit renderer is kept
  // without asking X.
  const Case cases[] = {
      {"Xvfb on a machine with a GPU", {.x11Display = ":99", .renderNode = true}, false, true, true},
      {"X with DRI3", {.x11Display = ":0", .renderNode = true}, true, false, true},
      {"no render node at all", {.x11Display = ":0", .renderNode = false}, true, true, false},
      {"Wayland with a GPU (X is not asked)",
       {.waylandDisplay = "wayland-0", .x11Display = ":0", .renderNode = true}, false, false, false},
      {"Wayland without a render node", {.waylandDisplay = "wayland-0", .renderNode = false}, true, true, false},
      {"GDK_BACKEND=x11 under Wayland goes through X",
       {.waylandDisplay = "wayland-0", .gdkBackend = "x11", .x11Display = ":0", .renderNode = true}, false, true, true},
      {"GDK_BACKEND=x11,wayland: X first",
       {.waylandDisplay = "wayland-0", .gdkBackend = "x11,wayland", .x11Display = ":0", .renderNode = true}, false,
       true, true},
      {"GDK_BACKEND=wayland,x11: Wayland first",
       {.waylandDisplay = "wayland-0", .gdkBackend = "wayland,x11", .x11Display = ":0", .renderNode = true}, false,
       false, false},
      {"the user's GSK_RENDERER=cairo", {.gskRenderer = "cairo", .x11Display = ":0", .renderNode = true}, true, true,
       false},
      {"the user's GSK_RENDERER=gl on Xvfb is kept", {.gskRenderer = "gl", .x11Display = ":99"}, false, false, false},
  };
  for (const Case& c : cases) {
    bool asked = false;
    DisplayFacts facts = c.facts;
    // Sets asked so the test can see the query runs only when its answer matters.
    facts.x11DirectRendering = [&] {
      asked = true;
      return c.xDirect;
    };
    const Rendering r = decideRendering(facts);
    EXPECT_EQ(r.software, c.software) << c.what << " (" << r.reason << ")";
    EXPECT_EQ(asked, c.asksX) << c.what;
    EXPECT_FALSE(r.reason.empty()) << c.what;
  }
}

}  // namespace
}  // namespace nimbora::host
