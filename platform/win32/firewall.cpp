#include <windows.h>

#include <netfw.h>
#include <oleauto.h>

#include <cstdio>
#include <memory>

#include "platform/host.h"
#include "platform/win32/wide.h"

namespace vantrel::platform {
namespace {

template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    ~ComPointer() {
        if (object_ != nullptr) {
            object_->Release();
        }
    }

    HRESULT Create(REFCLSID type) {
        return CoCreateInstance(type, nullptr, CLSCTX_INPROC_SERVER, __uuidof(Interface),
                                reinterpret_cast<void**>(&object_));
    }
    Interface** Receive() { return &object_; }
    Interface* Get() const { return object_; }
    Interface* operator->() const { return object_; }

private:
    Interface* object_ = nullptr;
};

using ComText = std::unique_ptr<OLECHAR, decltype(&SysFreeString)>;

ComText MakeText(std::string_view text) {
    return {SysAllocString(ToWide(text).c_str()), SysFreeString};
}

bool Check(const char* step, HRESULT result) {
    if (FAILED(result)) {
        std::printf("%s failed: 0x%08lx\n", step, result);
    }
    return SUCCEEDED(result);
}

void Report(std::string_view path, const char* state) {
    std::printf("Authorized application %s is %s in the firewall.\n", std::string(path).c_str(), state);
}

class Authorization {
public:
    Authorization(std::string_view path, std::string_view name)
        : path_(path), pathText_(MakeText(path)), nameText_(MakeText(name)) {}

    bool Ensure() {
        if (!Check("CoCreateInstance", manager_.Create(__uuidof(NetFwMgr))) ||
            !Check("get_LocalPolicy", manager_->get_LocalPolicy(policy_.Receive())) ||
            !Check("get_CurrentProfile", policy_->get_CurrentProfile(profile_.Receive()))) {
            return false;
        }
        VARIANT_BOOL enabled = VARIANT_FALSE;
        if (!Check("WindowsFirewallAppIsEnabled", Query(enabled))) {
            return false;
        }
        Report(path_, enabled != VARIANT_FALSE ? "enabled" : "disabled");
        return enabled != VARIANT_FALSE || Add();
    }

private:
    HRESULT Query(VARIANT_BOOL& enabled) {
        HRESULT result = profile_->get_AuthorizedApplications(applications_.Receive());
        if (!Check("get_AuthorizedApplications", result)) {
            return result;
        }
        result = pathText_ && nameText_ ? S_OK : E_OUTOFMEMORY;
        ComPointer<INetFwAuthorizedApplication> known;
        if (Check("SysAllocString", result) &&
            SUCCEEDED(applications_->Item(pathText_.get(), known.Receive()))) {
            result = known->get_Enabled(&enabled);
            Check("get_Enabled", result);
        }
        return result;
    }

    bool Add() {
        ComPointer<INetFwAuthorizedApplication> application;
        const bool added =
            Check("CoCreateInstance", application.Create(__uuidof(NetFwAuthorizedApplication))) &&
            Check("put_ProcessImageFileName", application->put_ProcessImageFileName(pathText_.get())) &&
            Check("put_Name", application->put_Name(nameText_.get())) &&
            Check("Add", applications_->Add(application.Get()));
        if (added) {
            Report(path_, "now enabled");
        }
        return added;
    }

    std::string_view path_;
    ComText pathText_;
    ComText nameText_;
    ComPointer<INetFwMgr> manager_;
    ComPointer<INetFwPolicy> policy_;
    ComPointer<INetFwProfile> profile_;
    ComPointer<INetFwAuthorizedApplications> applications_;
};

}  // namespace

bool AuthorizeInFirewall(std::string_view programPath, std::string_view name) {
    const HRESULT started = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool authorized = Authorization(programPath, name).Ensure();
    if (SUCCEEDED(started)) {
        CoUninitialize();
    }
    return authorized;
}

}  // namespace vantrel::platform
