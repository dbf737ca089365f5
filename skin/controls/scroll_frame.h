// Skinned scroll bars and a skinned border for a control that has window scroll bars of its own.
//
//   frame              takes the host's place, id and border
//     clip child       smaller than the host, so that the host's own bars are out of sight
//       host           goes on scrolling itself
//     two skinned bars which mirror the host's scroll information and send it their commands
//
// The object belongs to the host's skin object and so outlives all these windows. GUI thread only.
#pragma once

#include "skin/controls/scroll_bar.h"

namespace vantrel::skin {

class COrvaneScrollBarFrame : public ui::Window {
public:
    // Does nothing when the frame has a host already.
    void AttachScrollBarFrame(HWND host);
    // Puts the host back where the frame is, with its border, and destroys the frame's windows.
    void DetachScrollBarFrame();

    void SetBorderImage(const ImageSlot& image, COLORREF key);

protected:
    // Sees the host's messages before the host does.
    virtual LRESULT HostScrollWndProc(const Message& message);

    HWND Host() const { return host_.Handle(); }
    LRESULT HostDefault(const Message& message) { return host_.Pass(message); }
    // True while the frame itself moves the host.
    bool IsPlacingHost() const { return placing_; }
    int BorderWidth() const;

    COrvaneScrollBar horizontalBar_;
    COrvaneScrollBar verticalBar_;

private:
    class HostLink : public ui::MessageLink {
    public:
        explicit HostLink(COrvaneScrollBarFrame& frame) : frame_(frame) {}
        LRESULT Pass(const Message& message) {
            return DefaultProc(message.id, message.wParam, message.lParam);
        }

    private:
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            return frame_.HostScrollWndProc({message, wParam, lParam});
        }

        COrvaneScrollBarFrame& frame_;
    };

    // Hands what the host says to its parent on to the parent that it had before.
    class ClipChild : public ui::Window {
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    };

    struct Bars {
        bool horizontal;
        bool vertical;
        bool onLeft;
    };

    // Whether the redraw switch has taken the frame's visibility, which switching it on gives back.
    enum class RedrawSwitch { Free, Held };

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    bool CreateWindows(HWND host);
    LRESULT OnSetRedraw(bool on);
    Bars HostBars() const;
    void MakeRoomForBars(RECT& hostClient) const;
    void OnLayout();
    void OnHostPlaced(const WINDOWPOS& placement);
    void EncloseHost();
    void ForwardScroll(UINT message, WPARAM wParam);
    void SyncBars();
    void PaintCorner() const;
    void DrawBorder() const;

    HostLink host_{*this};
    ClipChild clip_;
    ImageSlot borderImage_;
    COLORREF borderKey_ = kDefaultKeyColour;
    int thickness_ = 0;
    RedrawSwitch redraw_ = RedrawSwitch::Free;
    bool placing_ = false;
    bool destroying_ = false;
};

// The frame around a combo box's list. The combo box knows nothing of it: it goes on placing the list, and
// keeps the mouse captured for it. So the frame takes over the list's place and feeds its bars the mouse.
class COrvaneDropListScrollBarFrame : public COrvaneScrollBarFrame {
    LRESULT HostScrollWndProc(const Message& message) override;

    void TakePlacement(WINDOWPOS& placement);
    // True when the message was meant for the bar.
    bool RouteMouse(COrvaneScrollBar& bar, const Message& message);
};

// A control that is framed from its first paint on and is otherwise left to itself.
class FramedControl : public SkinnedControl {
protected:
    void OnDetach() override { frame_.DetachScrollBarFrame(); }
    LRESULT OnMessage(const Message& message) override;
    // Gives the frame its border image.
    void PaintFrame() override = 0;

    COrvaneScrollBarFrame frame_;

private:
    bool painted_ = false;
};

}  // namespace vantrel::skin
