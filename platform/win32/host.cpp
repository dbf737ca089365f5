#include "platform/host.h"

#include <winsock2.h>
#include <windows.h>

#include <iphlpapi.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32/wide.h"

namespace vantrel::platform {

WindowsVersion GetWindowsVersion() {
    OSVERSIONINFOW version{.dwOSVersionInfoSize = sizeof(version)};
    if (!GetVersionExW(&version)) {
        return {};
    }
    return {version.dwMajorVersion, version.dwMinorVersion, FromWide(version.szCSDVersion)};
}

std::optional<DriverFile> FindTcpDriver() {
    std::wstring path(MAX_PATH, L'\0');
    path.resize(std::min<UINT>(GetSystemDirectoryW(path.data(), MAX_PATH), MAX_PATH));
    path += L"\\drivers\\tcpip.sys";

    std::vector<std::byte> resource(GetFileVersionInfoSizeW(path.c_str(), nullptr));
    void* root = nullptr;
    UINT size = 0;
    if (resource.empty() || !GetFileVersionInfoW(path.c_str(), 0, resource.size(), resource.data()) ||
        !VerQueryValueW(resource.data(), L"\\", &root, &size) || size < sizeof(VS_FIXEDFILEINFO)) {
        return std::nullopt;
    }
    return DriverFile{FromWide(path), LOWORD(static_cast<const VS_FIXEDFILEINFO*>(root)->dwFileVersionLS)};
}

std::optional<MacAddress> GetMacAddress() {
    ULONG size = 0;
    GetAdaptersInfo(nullptr, &size);
    std::vector<IP_ADAPTER_INFO> adapters(size / sizeof(IP_ADAPTER_INFO) + 1);
    if (GetAdaptersInfo(adapters.data(), &size) != NO_ERROR) {
        return std::nullopt;
    }
    for (const IP_ADAPTER_INFO* adapter = adapters.data(); adapter != nullptr; adapter = adapter->Next) {
        MacAddress address{};
        std::copy_n(adapter->Address, address.size(), address.begin());
        if (adapter->AddressLength == address.size() && address != MacAddress{}) {
            return address;
        }
    }
    return std::nullopt;
}

bool ShowNotice(std::string_view caption, std::string_view text) {
    // Nobody ever closes a service's box, and each would keep its thread.
    static std::atomic<bool> showing = false;
    if (showing.exchange(true)) {
        return true;
    }
    try {
        std::thread([title = ToWide(caption), body = ToWide(text)] {
            MessageBoxW(nullptr, body.c_str(), title.c_str(), MB_OK);
            showing = false;
        }).detach();
    } catch (const std::system_error&) {
        // No box is open, so the next notice may try again.
        showing = false;
        return false;
    }
    return true;
}

}  // namespace vantrel::platform
