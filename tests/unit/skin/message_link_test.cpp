#include "ui/message_link.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/window.h"

namespace vantrel::ui {
namespace {

// Answers WM_APP with the digits of all the links that the message passes, its own last.
class DigitLink : public MessageLink {
public:
    explicit DigitLink(int digit) : digit_(digit) {}

    std::function<void()> onMessage = [] {};

private:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_APP) {
            return DefaultProc(message, wParam, lParam);
        }
        onMessage();
        return DefaultProc(message, wParam, lParam) * 10 + digit_;
    }

    int digit_;
};

TEST(MessageLink, LinksLeaveInAnyOrderAlsoWhileAMessagePasses) {
    Window window;
    ASSERT_TRUE(window.Create({.className = L"Message", .parent = HWND_MESSAGE}));
    const HWND handle = window.Handle();
    DigitLink first(1);
    DigitLink second(2);
    DigitLink third(3);
    ASSERT_TRUE(first.Subclass(handle) && second.Subclass(handle) && third.Subclass(handle));
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 123);
    EXPECT_EQ(Window::FromHandle(handle), &window);

    third.onMessage = [&] {
        second.Unsubclass();
        third.Unsubclass();
    };
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 13);
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 1);

    first.onMessage = [&] { window.Destroy(); };
    EXPECT_EQ(SendMessageW(handle, WM_APP, 0, 0), 1);
    EXPECT_EQ(first.Handle(), nullptr);
    EXPECT_EQ(Window::FromHandle(handle), nullptr);
}

}  // namespace
}  // namespace vantrel::ui
