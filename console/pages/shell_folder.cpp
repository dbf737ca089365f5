#include "console/pages/shell_folder.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::console {
namespace {

using Microsoft::WRL::ComPtr;

constexpr const wchar_t* kComputerParsingName = L"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";
constexpr const wchar_t* kNetworkParsingName = L"::{208D2C60-3AEA-1069-A2D7-08002B30309D}";
constexpr std::array<std::wstring_view, 4> kComputerNames{L"我的电脑", L"My Computer", L"Computer",
                                                          L"计算机"};

ComPtr<IShellFolder> Bind(const ITEMIDLIST* idList) {
    ComPtr<IShellFolder> desktop;
    if (FAILED(SHGetDesktopFolder(&desktop)) || idList == nullptr) {
        return desktop;
    }
    ComPtr<IShellFolder> folder;
    desktop->BindToObject(idList, nullptr, IID_PPV_ARGS(&folder));
    return folder;
}

std::wstring NameOf(IShellFolder& parent, const ITEMIDLIST* child, SHGDNF form) {
    STRRET name{};
    std::array<wchar_t, MAX_PATH> text{};
    if (SUCCEEDED(parent.GetDisplayNameOf(child, form, &name))) {
        StrRetToBufW(&name, child, text.data(), text.size());
    }
    return text.data();
}

int IconIndex(const ITEMIDLIST* idList, UINT variant) {
    SHFILEINFOW info{};
    SHGetFileInfoW(reinterpret_cast<const wchar_t*>(idList), 0, &info, sizeof info,
                   SHGFI_PIDL | SHGFI_SYSICONINDEX | SHGFI_SMALLICON | variant);
    return info.iIcon;
}

}  // namespace

std::optional<ShellFolder> ShellFolder::Computer() {
    std::vector<ShellFolder> onDesktop = ShellFolder().SubFolders();
    auto computer = std::ranges::find_if(onDesktop, &ShellFolder::IsComputer);
    if (computer == onDesktop.end()) {
        computer = std::ranges::find_first_of(onDesktop, kComputerNames, {}, &ShellFolder::displayName_);
    }
    return computer != onDesktop.end() ? std::optional(std::move(*computer)) : std::nullopt;
}

HIMAGELIST ShellFolder::SystemImages() {
    SHFILEINFOW info{};
    return reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof info,
                       SHGFI_USEFILEATTRIBUTES | SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
}

std::vector<ShellFolder> ShellFolder::SubFolders() const {
    const ComPtr<IShellFolder> folder = Bind(idList_.get());
    ComPtr<IEnumIDList> contents;
    if (!folder || folder->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_INCLUDEHIDDEN, &contents) != S_OK) {
        return {};
    }
    std::vector<ShellFolder> children;
    for (ITEMIDLIST* next = nullptr; contents->Next(1, &next, nullptr) == S_OK;) {
        const IdList owner(next);
        const ITEMIDLIST* relative = next;
        ShellFolder& child = children.emplace_back();
        child.idList_.reset(ILCombine(idList_.get(), relative));
        child.displayName_ = NameOf(*folder.Get(), relative, SHGDN_NORMAL);
        child.parsingName_ = NameOf(*folder.Get(), relative, SHGDN_FORPARSING);
        child.attributes_ = SFGAO_HASSUBFOLDER | SFGAO_FILESYSTEM | SFGAO_SHARE | SFGAO_LINK;
        if (FAILED(folder->GetAttributesOf(1, &relative, &child.attributes_))) {
            child.attributes_ = 0;
        }
    }
    return children;
}

bool ShellFolder::IsComputer() const {
    return lstrcmpiW(parsingName_.c_str(), kComputerParsingName) == 0;
}

bool ShellFolder::IsNetwork() const {
    return lstrcmpiW(parsingName_.c_str(), kNetworkParsingName) == 0;
}

bool ShellFolder::IsControlPanel() const {
    return displayName_ == L"控制面板" && !Has(SFGAO_FILESYSTEM);
}

int ShellFolder::Icon() const {
    return IconIndex(idList_.get(), 0);
}

int ShellFolder::OpenIcon() const {
    return IconIndex(idList_.get(), SHGFI_OPENICON);
}

}  // namespace vantrel::console
