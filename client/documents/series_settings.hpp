#pragma once
// The company settings section "Séries e documentos" (path "documentos").

namespace nimbora::documents {

// Adds the section to the settings screen's registry, in place of the frame's stand-in.
void addSeriesSettingsSection();

}  // namespace nimbora::documents
