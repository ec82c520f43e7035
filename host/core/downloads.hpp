#pragma once
// Files the application hands the user: the name to offer in the save dialog.
#include <string>
#include <string_view>

namespace nimbora::host {

// The file name a Content-Disposition header gives: the UTF-8 `filename*` when present, else
// `filename`, without any folder part; "ficheiro" when there is none.
std::string attachmentFileName(std::string_view contentDisposition);

}  // namespace nimbora::host
