#pragma once

namespace nimbora {

// The command palette's global search over the services the application has: documents now;
// customers and products join as their services land.
void installSearchSources();

}  // namespace nimbora
