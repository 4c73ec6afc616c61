// Taskbar: tray messages, popup menus, the application's minimize and
// restore, and the icon animation.
#include "runtime/Forms.h"
#include "tray/Taskbar.h"

namespace {

struct ButtonCode {
    bool down;
    TMouseButton button;
    TShiftState shift;
};

// The shell's button messages; the shift set holds the event's own button.
bool DecodeButton(os::LParam code, ButtonCode& out) {
    switch (code) {
    case os::WM_LBUTTONDOWN: out = {true, mbLeft, ssLeft}; return true;
    case os::WM_LBUTTONUP: out = {false, mbLeft, ssLeft}; return true;
    case os::WM_RBUTTONDOWN: out = {true, mbRight, ssRight}; return true;
    case os::WM_RBUTTONUP: out = {false, mbRight, ssRight}; return true;
    case os::WM_MBUTTONDOWN: out = {true, mbMiddle, ssMiddle}; return true;
    case os::WM_MBUTTONUP: out = {false, mbMiddle, ssMiddle}; return true;
    default: return false;
    }
}

}  // namespace

void TTrayIcon::HandleTrayMessage(TWndMessage& Message) {
    if (Message.Msg == os::WM_QUERYENDSESSION) {
        // The hidden window never stands in the way of a shutdown or log-off.
        Message.Result = 1;
        return;
    }
    if (Message.Msg != WM_TRAYNOTIFY) return;

    // One read for the whole message; a refused read leaves (0, 0) rather
    // than an error box for every movement over the icon.
    os::Point pt;
    const bool seen = os::GetCursorPos(pt);

    ButtonCode b{};
    if (DecodeButton(Message.LParam, b)) {
        if (b.down) {
            TPopupMenu* menu = b.button == mbLeft ? FLButtonPopupMenu : b.button == mbRight ? FRButtonPopupMenu : nullptr;
            if (menu && FAutoPopup) {
                // Unread while another desktop has the input, where no menu
                // of ours could be used: it would open in the screen's corner.
                if (seen) PopupAt(b.button, pt);
                return;
            }
            CallEvent(OnMouseDown, this, b.button, b.shift, pt.x, pt.y);
        } else {
            CallEvent(OnMouseUp, this, b.button, b.shift, pt.x, pt.y);
        }
        return;
    }
    switch (Message.LParam) {
    case os::WM_MOUSEMOVE:
        CallEvent(OnMouseMove, this, 0, pt.x, pt.y);
        break;
    case os::WM_LBUTTONDBLCLK:
        CallEvent(OnDblClick, this);
        break;
    case os::WM_RBUTTONDBLCLK:
        CallEvent(OnRDblClick, this);
        break;
    case TN_MOUSEENTER:
        CallEvent(OnMouseEnter, this);
        break;
    case TN_MOUSEEXIT:
        CallEvent(OnMouseExit, this);
        break;
    case TN_MOUSECLICK:
        CallEvent(OnMouseClick, this, static_cast<TMouseButton>(Message.WParam & 0xFF), TShiftState(0), pt.x, pt.y);
        break;
    default:
        break;
    }
}

void TTrayIcon::PopupAt(TMouseButton button, os::Point pt) {
    if (Application) {
        os::SetForegroundWindow(Application->Handle());
        // Waiting messages may run a command that frees this component or
        // its menu; neither is touched after that.
        TLifeGuard life(FLife);
        Application->ProcessMessages();
        // Or the session ended in there: no menu to hold the program up.
        if (life.Destroyed() || Application->Terminated()) return;
    }
    TPopupMenu* menu = button == mbLeft ? FLButtonPopupMenu : FRButtonPopupMenu;
    if (!menu) return;
    menu->PopupComponent = this;
    menu->Popup(pt.x, pt.y);
}

void TTrayIcon::ApplicationMinimized(TObject* Sender) {
    if (FOldOnMinimize) {
        TLifeGuard life(FLife);
        CallEvent(FOldOnMinimize, Sender);
        if (life.Destroyed()) return;
    }
    if (FVisible.load() && FMinimized) ShowIcon();
    if (FVisible.load() && FHideOnTaskBar && Application) os::ShowWindow(Application->Handle(), os::SW_HIDE);
}

void TTrayIcon::ApplicationRestored(TObject* Sender) {
    if (FOldOnRestore) {
        TLifeGuard life(FLife);
        CallEvent(FOldOnRestore, Sender);
        if (life.Destroyed()) return;
    }
    if (!FMinimized) return;
    HideIcon();
    if (auto* form = dynamic_cast<TForm*>(Owner())) os::SetForegroundWindow(form->Handle());
}

// ---- animation ------------------------------------------------------------------------

void TTrayIcon::SetInterval(std::uint32_t value) {
    if (value == FInterval.load()) return;
    FInterval.store(value >= 1 && value < 50 ? 50 : value);
    if (FAnimation) FAnimation->IntervalChanged();
    UpdateAnimation();
}

void TTrayIcon::UpdateAnimation() {
    if (FVisible.load() && FInterval.load() > 0) {
        if (!FAnimation) FAnimation = std::make_unique<TIconAnimation>(this);
        FAnimation->Resume();
    } else if (FAnimation && !FAnimation->Suspended()) {
        FAnimation->Suspend();
    }
}

void TTrayIcon::StopAnimation() {
    if (FAnimation && !FAnimation->Suspended()) FAnimation->Suspend();
}

void TTrayIcon::AnimateStep() {
    if (OnIconAnimation) {
        TLifeGuard life(FLife);
        CallEvent(OnIconAnimation, this);
        if (life.Destroyed()) return;
        RefreshIcon();
        return;
    }
    std::int32_t next = FResourceIconID + 1;
    if (next >= FResourceIconList->Count()) next = 0;
    SetResourceIconID(next);
}

TIconAnimation::TIconAnimation(TTrayIcon* ATrayIcon) : FTrayIcon(ATrayIcon) {
    FIntervalChanged = os::CreateEvent(false, false);
    if (!FIntervalChanged) RaiseLastOSError();
}

TIconAnimation::~TIconAnimation() {
    try {
        // Ended here, while the event it waits on is still open.
        Terminate();
        if (Started() && !Finished()) {
            Resume();
            WaitFor();
        }
    } catch (...) {
        // A destructor reports nothing.
    }
    os::CloseHandle(FIntervalChanged);
}

void TIconAnimation::IntervalChanged() { os::SetEvent(FIntervalChanged); }

void TIconAnimation::Execute() {
    while (!Terminated()) {
        if (FTrayIcon->Interval() == 0 || !FTrayIcon->Visible()) {
            Suspend();
            continue;
        }
        // A step that reaches the main thread after a pause or a termination
        // request is dropped; so is one that destruction releases while it
        // waits for this thread.
        Synchronize([this] {
            if (!Terminated() && !Suspended()) FTrayIcon->AnimateStep();
        });
        // A step that freed the component has terminated this thread: the
        // component is not touched again.
        if (Terminated()) break;
        // Until the interval after the step is over, as the interval is when
        // the wait ends: a change wakes the wait and is measured from the step.
        const std::uint32_t stepAt = os::GetTickCount();
        for (;;) {
            const std::uint32_t interval = FTrayIcon->Interval();
            const std::uint32_t waited = os::GetTickCount() - stepAt;
            if (interval == 0 || waited >= interval) break;
            const TWaitEnd end = WaitUnlessTerminatedOr(FIntervalChanged, interval - waited);
            if (end == TWaitEnd::Terminated) return;
            if (end == TWaitEnd::Timeout) break;
        }
    }
}
