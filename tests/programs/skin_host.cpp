// A host for Glaseth that a test steers: it calls any function of the skinning library or the system on its
// GUI thread, and reports what its windows receive. tests/kit/skin_host.py is the other end.
//
//   request   <number> <function> <argument>...    an argument is an integer, or "x" and a buffer in hex
//   answer    <number> <result> <buffer>...        the buffers as the function left them
//   event     0 <window> <message> <wParam> <lParam>; for WM_NOTIFY the code stands in for lParam
//
// Requests arrive as posted messages, so they are served inside modal loops too.
#include <windows.h>

#include <commctrl.h>

#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "common/text.h"
#include "skin/glaseth.h"
#include "ui/window.h"
#include "ui/window_info.h"

namespace vantrel {
namespace {

constexpr UINT kSelectMenuItem = 0x01E5;

void Print(const std::string& line) {
    std::cout << line << std::endl;
}

void Report(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_NOTIFY:
            lParam = static_cast<int>(reinterpret_cast<const NMHDR*>(lParam)->code);
            [[fallthrough]];
        case WM_COMMAND:
        case WM_SYSCOMMAND:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_DRAWITEM:
        case WM_DESTROY:
        case kSelectMenuItem:
            Print(Format("0 %lld %u %llu %lld", reinterpret_cast<LPARAM>(window), message, wParam, lParam));
            break;
        default:
            break;
    }
}

// OK and Cancel end the dialog, unless it has the property "Refuses".
INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    Report(dialog, message, wParam, lParam);
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL) &&
        GetPropW(dialog, L"Refuses") == nullptr) {
        EndDialog(dialog, static_cast<INT_PTR>(wParam));
    }
    return message == WM_INITDIALOG;
}

// Serves plain windows, MDI main frames and MDI children.
LRESULT CALLBACK FrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Report(window, message, wParam, lParam);
    if ((ui::ExStyle(window) & WS_EX_MDICHILD) != 0) {
        return DefMDIChildProcW(window, message, wParam, lParam);
    }
    return DefFrameProcW(window, FindWindowExW(window, nullptr, L"MDIClient", nullptr), message, wParam,
                         lParam);
}

// Subclasses a window as any host might, and answers WM_APP + 1 itself.
LRESULT AddSubclass(HWND window) {
    static WNDPROC previous;
    const WNDPROC own = [](HWND target, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        return message == WM_APP + 1 ? 1 : CallWindowProcW(previous, target, message, wParam, lParam);
    };
    previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own)));
    return 1;
}

// Wine's GetGuiResources counts nothing, but its GDI accepts the index of a handle for the handle.
LRESULT CountGdiObjects() {
    LRESULT count = 0;
    for (ULONG_PTR index = 1; index <= 0xFFFF; ++index) {
        count += GetObjectType(reinterpret_cast<HGDIOBJ>(index)) != 0 ? 1 : 0;
    }
    return count;
}

void* FindFunction(const std::string& name) {
    static const std::map<std::string, void*> own{
        {"DialogProc", reinterpret_cast<void*>(+[] { return &DialogProc; })},
        {"FrameProc", reinterpret_cast<void*>(+[] { return &FrameProc; })},
        {"AddSubclass", reinterpret_cast<void*>(&AddSubclass)},
        {"CountGdiObjects", reinterpret_cast<void*>(&CountGdiObjects)},
        {"SkinLoad", reinterpret_cast<void*>(&SkinLoad)},  // which makes this program import the library
    };
    if (const auto found = own.find(name); found != own.end()) {
        return found->second;
    }
    for (const wchar_t* library : {L"Glaseth", L"user32", L"gdi32", L"comctl32", L"kernel32"}) {
        if (const FARPROC function = GetProcAddress(GetModuleHandleW(library), name.c_str())) {
            return reinterpret_cast<void*>(function);
        }
    }
    return nullptr;
}

// On x86-64 a function ignores the arguments that it does not take.
template <class... Words>
LRESULT Call(void* function, Words... arguments) {
    return reinterpret_cast<LRESULT (*)(Words...)>(function)(arguments...);
}

void Serve(const std::string& request) {
    std::istringstream words(request);
    std::string number;
    std::string name;
    words >> number >> name;
    std::array<LPARAM, 14> arguments{};
    std::vector<Bytes> buffers;
    std::string word;
    for (size_t i = 0; words >> word; ++i) {
        arguments.at(i) =
            word[0] == 'x'
                ? reinterpret_cast<LPARAM>(buffers.emplace_back(FromHex(word.substr(1)).value()).data())
                : std::stoll(word);
    }
    void* function = FindFunction(name);
    if (function == nullptr) {
        Print(number + " unknown");
        return;
    }
    std::string answer = number + ' ';
    answer += std::to_string(std::apply([&](auto... each) { return Call(function, each...); }, arguments));
    for (const Bytes& buffer : buffers) {
        answer += " x" + ToHex(buffer);
    }
    Print(answer);
}

class Mailbox : public ui::Window {
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_APP) {
            return DefaultProc(message, wParam, lParam);
        }
        Serve(*std::unique_ptr<std::string>(reinterpret_cast<std::string*>(lParam)));
        return 0;
    }
};

void ReadRequests(HWND mailbox) {
    for (std::string line; std::getline(std::cin, line);) {
        PostMessageW(mailbox, WM_APP, 0,
                     reinterpret_cast<LPARAM>(std::make_unique<std::string>(line).release()));
    }
}

HWND OutermostDialog(HWND window) {
    HWND dialog = nullptr;
    for (; window != nullptr; window = GetAncestor(window, GA_PARENT)) {
        dialog = ui::ClassName(window) == L"#32770" ? window : dialog;
    }
    return dialog;
}

}  // namespace
}  // namespace vantrel

int main() {
    const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_WIN95_CLASSES | ICC_DATE_CLASSES |
                                                           ICC_USEREX_CLASSES | ICC_COOL_CLASSES |
                                                           ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&classes);
    vantrel::Mailbox mailbox;
    mailbox.Create({.className = L"Message", .parent = HWND_MESSAGE});
    std::cin.tie(nullptr);
    std::thread(&vantrel::ReadRequests, mailbox.Handle()).detach();

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        const HWND dialog = vantrel::OutermostDialog(message.hwnd);
        if (dialog == nullptr || !IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // The reader may be blocked inside the C library, whose own way out would wait for it.
    ExitProcess(static_cast<UINT>(message.wParam));
}
