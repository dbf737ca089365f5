// The library's entry point and exports.
#include "skin/glaseth.h"

#include <vector>

#include "platform/win32/wide.h"
#include "skin/controls/creators.h"
#include "skin/core/thread_skin.h"
#include "skin/frames/alpha_dialog.h"
#include "skin/frames/creators.h"
#include "skin/paint/gdi_backend.h"

namespace vantrel::skin {
namespace {

std::vector<Creator> AllCreators() {
    std::vector<Creator> creators = FrameCreators();
    const std::vector<Creator> controls = ControlCreators();
    creators.insert(creators.end(), controls.begin(), controls.end());
    return creators;
}

struct CGlasethApp {
    WindowRegistry registry{AllCreators(), &CreateAlphaDialog};
    ThreadSkin skin{registry};
};

CGlasethApp& App() {
    static CGlasethApp app;
    return app;
}

// A window that the host subclassed after us calls into this library until it is destroyed.
void StayLoaded() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<const wchar_t*>(ui::ThisModule()), &module);
}

std::vector<int> ListOf(int count, const int* values) {
    return values != nullptr && count > 0 ? std::vector<int>(values, values + count) : std::vector<int>();
}

}  // namespace
}  // namespace vantrel::skin

namespace skin = vantrel::skin;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void* /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH && !skin::RegisterAlphaClasses(module)) {
        skin::ShowLibraryMessage(L"Class Registration Failed\n");
        return FALSE;
    }
    if (reason == DLL_PROCESS_DETACH) {
        skin::AbandonAlphaImages();  // The static objects that hold them go next.
    }
    return TRUE;
}

int SkinLoad(const char* path) {
    if (path == nullptr) {
        return 0;
    }
    skin::StayLoaded();
    return skin::App().skin.Load(vantrel::platform::ToWide(path, CP_ACP)) ? 1 : 0;
}

int SkinUnLoad() {
    skin::App().skin.Unload();
    return 1;
}

void BindRes2CtrlbyID(int resourceId, int controlId) {
    skin::App().registry.Rules().ControlResBindings[controlId] = resourceId;
}

int BindRes2CtrlbyHWND(int resourceId, HWND window) {
    return skin::WindowRegistry::BindDialog(window, resourceId) ? 1 : 0;
}

void BuildUnSkinCtrlType(int count, const int* kinds) {
    skin::App().registry.Rules().NeverSkinKinds = skin::ListOf(count, kinds);
}

void BuildUnSkinCtrlID(int count, const int* ids) {
    skin::App().registry.Rules().NeverSkinIds = skin::ListOf(count, ids);
}

int GetIsSkinOwnerDrawCtrl() {
    return skin::App().registry.Rules().SkinOwnerDrawFlag;
}

void SetSkinOwnerCrawCtrl(int flag) {
    skin::App().registry.Rules().SkinOwnerDrawFlag = flag;
}
