#include "netlib/links/link_export.h"

#include "common/link_code.h"
#include "common/path.h"
#include "common/text.h"
#include "netlib/links/rezo.h"
#include "platform/clock.h"
#include "platform/desktop.h"
#include "platform/file.h"

namespace vantrel::netlib {
namespace {

constexpr std::size_t kMaxNameSize = 253;
constexpr int kDrivePrefixLength = 3;
constexpr char16_t kByteOrderMark = 0xFEFF;

std::string_view NamePart(std::string_view path, NameForm form) {
    std::string_view name = CutTo(path, kMaxNameSize);
    switch (form) {
        case NameForm::WithoutDrive:
            for (int i = 0; i < kDrivePrefixLength && !name.empty(); ++i) {
                name.remove_prefix(platform::GbkCharLength(name, 0));
            }
            return name;
        case NameForm::FullPath:
            return name;
        default:
            return FileNameOf(name);
    }
}

std::string ExportFileName() {
    const platform::LocalTime now = platform::LocalNow();
    return Format("exportLink_%04d_%02d_%02d_%02d_%02d_%02d.txt", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
}

}  // namespace

std::string MakeLink(const ExportLinkRecord& record, const LinkStyle& style) {
    const std::string name(NamePart(record.path, style.nameForm));
    const std::string size = std::to_string(record.fileSize);
    const std::string hostAndPort = style.address + ":" + style.port;
    if (style.linkForm == LinkForm::Zelk) {
        const std::string code = MakeLinkCode(UnscrambleLinkHash(record.linkHash), hostAndPort);
        return "ZELK://" + size + "|" + code + "|" + name + "|";
    }
    const std::string task =
        (style.port == "80" ? style.address : hostAndPort) + "/" + size + "/" + HashToHex(record.linkHash);
    if (style.linkForm == LinkForm::Rezo) {
        return "REZO://" + EncodeRezo(task, style.rezoKey) + "|" + name;
    }
    return "HTTP://" + task + "/" + name;
}

NetErrorCode WriteExportFile(const std::string& folder, std::span<const ExportLinkRecord> records,
                             const LinkStyle& style) {
    ByteBuffer content;
    content.AppendU16Le(kByteOrderMark);
    for (const ExportLinkRecord& record : records) {
        for (const char16_t unit : platform::GbkToUtf16(MakeLink(record, style)) + u"\r\n") {
            content.AppendU16Le(unit);
        }
    }
    const std::string exportFolder = JoinPath(folder, "export");
    const std::string path = JoinPath(exportFolder, ExportFileName());
    if (!platform::MakeFolder(exportFolder) ||
        !platform::WriteWholeFile(path, content.View(), platform::Durability::SurviveKill)) {
        return NET_ERR_CREATE_LOCAL_FILE;
    }
    platform::ShowInExplorer(path);
    return NET_OK;
}

}  // namespace vantrel::netlib
