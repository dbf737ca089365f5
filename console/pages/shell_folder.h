// One folder of the shell's namespace, which also has folders that are on no disk. COM must be
// initialised on the calling thread.
#pragma once

#include <windows.h>

#include <shlobj.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::console {

class ShellFolder {
public:
    // The folder that holds the drives.
    static std::optional<ShellFolder> Computer();

    // The system's small icons, which the indices below refer to. It is shared: never destroy it.
    static HIMAGELIST SystemImages();

    // In the shell's order, hidden ones included. Empty when the shell fails.
    std::vector<ShellFolder> SubFolders() const;

    const std::wstring& DisplayName() const { return displayName_; }
    // Of a folder on a disk, its full path.
    const std::wstring& ParsingName() const { return parsingName_; }
    bool Has(SFGAOF attribute) const { return (attributes_ & attribute) != 0; }
    bool IsComputer() const;
    bool IsNetwork() const;
    bool IsControlPanel() const;

    int Icon() const;
    int OpenIcon() const;

private:
    struct IdListDeleter {
        void operator()(ITEMIDLIST* list) const { CoTaskMemFree(list); }
    };
    using IdList = std::unique_ptr<ITEMIDLIST, IdListDeleter>;

    IdList idList_;  // absolute; null for the desktop
    std::wstring displayName_;
    std::wstring parsingName_;
    SFGAOF attributes_ = 0;
};

}  // namespace vantrel::console
