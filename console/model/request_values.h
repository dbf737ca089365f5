// The store's values in the form in which the server takes them.
#pragma once

#include <cstdint>
#include <string>

#include "console/model/dir_list.h"
#include "netlib/lintrove.h"

namespace vantrel::console {

// The server matches paths by their start, so a folder's must end with a backslash, or "D:\media"
// would also mean "D:\media2". A listed entry that is gone from the disk is taken for what it was when
// it was listed; a path that is not listed is a folder when its name has no dot.
std::string RequestPath(const DirList& dirs, const std::string& path);

// A limit in KB/s as the server's units of 4 KB/s. The largest saturates; as 0 it would mean "none".
std::uint8_t BandwidthByte(std::uint32_t kilobytesPerSecond);

struct ExportRequest {
    std::string text;  // the folder or the keyword
    std::uint8_t condition = 0;
    netlib::LinkForm linkForm = netlib::LinkForm::Zelk;
    netlib::NameForm nameForm = netlib::NameForm::FileName;
};
ExportRequest MakeExportRequest(const DirList& dirs, const ExportSettingsRecord& choices);

}  // namespace vantrel::console
