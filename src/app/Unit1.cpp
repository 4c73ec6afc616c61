#include "app/Unit1.h"

#include <cstdint>

#include "os/os.h"
#include "runtime/SysUtils.h"

TForm1* Form1 = nullptr;

const TChoice Choices[3] = {
    {"Inertia", &TForm1::pmiInertia, "pmiInertia", "慣性付加", "マウスカーソルの動きに慣性をつけます", true,
     &TForm1::timInertia, "timInertia", 50, &TForm1::timInertiaTimer, &TForm1::pmiInertiaClick},
    {"Jump", &TForm1::pmiJump, "pmiJump", "カーソルジャンプ", "画面の端に来たカーソルを反対の端に移動させます", true,
     &TForm1::timJump, "timJump", 30, &TForm1::timJumpTimer, &TForm1::pmiJumpClick},
    {"Saver", &TForm1::pmiSaver, "pmiSaver", "スクリーンセーバー起動",
     "カーソルがウィンドウの左下に静止した時スクリーンセーバを起動します", false, &TForm1::timSSaver, "timSSaver", 0,
     &TForm1::timSSaverTimer, &TForm1::pmiSaverClick},
};

namespace {

const char* const kSection = "Menu";

const char* const kHelpText =
    "-----項目説明-----\r\n"
    "慣性付加…カーソルの動きに慣性をつけます\r\n"
    "カーソルジャンプ…画面の端に来たカーソルを反対の端に移動させます\r\n"
    "スクリーンセーバー起動…カーソルがウィンドウの左下に静止した時スクリーンセーバを起動します\r\n"
    "\r\n"
    "※慣性付加とカーソルジャンプは同時には設定できません";

// Windows refuses the cursor to every ordinary program while another desktop
// has the input: the lock screen, Ctrl+Alt+Del, a UAC prompt, another user's
// session. Nothing is wrong then, and nobody could read a box.
bool CursorRefused(const EOSError& e) { return e.ErrorCode == os::ERROR_ACCESS_DENIED_; }

// Runs one tick of an effect. A refused cursor ends the tick quietly and
// goes to `refused`. The first other failure goes on to the default error
// report; later failures of the same effect stay silent until one of its
// ticks succeeds again. Error boxes never nest, so a failure while another
// error box is open is not shown: the run is reported by a later tick.
template <class Tick, class Refused>
void RunEffectTick(bool& failing, Tick tick, Refused refused) {
    try {
        tick();
        failing = false;
    } catch (const EOSError& e) {
        if (CursorRefused(e)) {
            refused();
            return;
        }
        if (failing) return;
        failing = !Application->ShowingException();
        throw;
    } catch (...) {
        if (failing) return;
        failing = !Application->ShowingException();
        throw;
    }
}

// The effects' cursor: the runtime's, whose failed reads raise EOSError.
struct TCursorIo {
    TForm1& form;
    os::Point Read() const { return Mouse->CursorPos(); }
    void Set(os::Point p) const { Mouse->SetCursorPos(p); }
    static bool ReadDesktop(Effects::TDesktop& desktop) { return Effects::ReadDesktop(desktop); }
    static int PrimaryHeight() { return Screen->Height(); }
    void StartScreenSaver() const { os::SendMessage(form.Handle(), os::WM_SYSCOMMAND, os::SC_SCREENSAVE, 0); }
    static bool Aside(const Effects::TDesktop* desktop, os::Point at) { return Effects::StandsAside(desktop, at); }
    static bool AutoHideBar(const os::Rect& monitor, std::uint32_t edge) { return Effects::AutoHideBar(monitor, edge); }
};

// Seeds where the inertia effect last saw the cursor. A refused read is no
// error: the first tick that can read starts afresh instead.
void SeedPrev(TForm1& form) {
    try {
        TCursorIo io{form};
        form.Inertia.Seed(io);
    } catch (const EOSError& e) {
        if (!CursorRefused(e)) throw;
        form.Inertia.PrevLost = true;
    }
}

TMenuItem* NewItem(TComponent* owner, TPopupMenu* menu, const char* name, const char* caption,
                   const char* hint = "") {
    auto* item = new TMenuItem(owner);
    item->Name = name;
    item->Caption = caption;
    item->Hint = hint;
    menu->Items()->Add(item);
    return item;
}

}  // namespace

TForm1::TForm1(TComponent* AOwner) : TForm(AOwner) {
    Name = "Form1";
    Caption = "Form1";
    BeginLoading();

    // In the order a form resource holds them: the inertia's timer first,
    // the other two after the menu.
    NewEffectTimer(Choices[0]);

    TrayIcon = new TTrayIcon(this);
    TrayIcon->Name = "TrayIcon";
    TrayIcon->SetTipHelp("Pointrix");
    TrayIcon->SetResourceIconID(-1);
    TrayIcon->SetCheckSingleDoubleClick(true);
    TrayIcon->SetBalloonHelpTimeOut(0);
    TrayIcon->ToolTipStyle()->SetUseDefault(true);
    TrayIcon->ToolTipStyle()->SetBackGroundColor(clBlack);
    TrayIcon->ToolTipStyle()->SetTextColor(clWindowText);

    PopupMenu = new TPopupMenu(this);
    PopupMenu->Name = "PopupMenu";
    PopupMenu->AutoHotkeys = maManual;
    Pointrix = NewItem(this, PopupMenu, "Pointrix", "Pointrix   v.1.00");
    Pointrix->Enabled = false;
    N2 = NewItem(this, PopupMenu, "N2", "-");
    for (const TChoice& c : Choices) {
        TMenuItem* item = NewItem(this, PopupMenu, c.itemName, c.caption, c.hint);
        item->RadioItem = c.radio;
        item->OnClick = [this, choice = &c](TObject* Sender) { (this->*choice->click)(Sender); };
        this->*c.item = item;
    }
    N1 = NewItem(this, PopupMenu, "N1", "-");
    Help = NewItem(this, PopupMenu, "Help", "ヘルプ");
    Help->OnClick = [this](TObject* Sender) { HelpClick(Sender); };
    Exit = NewItem(this, PopupMenu, "Exit", "終了");
    Exit->OnClick = [this](TObject* Sender) { ExitClick(Sender); };

    for (const TChoice& c : Choices)
        if (&c != &Choices[0]) NewEffectTimer(c);

    // The reference is resolved once the whole form is read, as a loader would.
    TrayIcon->SetRButtonPopupMenu(PopupMenu);

    IniKit = new TIniKit(this);
    IniKit->Name = "IniKit";
    IniKit->SetDefaultDir(ddApplication);
    IniKit->SetFileName("PointrixSetting.ini");
    IniKit->SetFence(fnNone);

    FLook = new TTimer(nullptr);
    FLook->SetEnabled(false);
    FLook->SetOnTimer([this](TObject*) { LookTick(); });

    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    EndLoading();
    Application->OnEndSession = [this](TObject* Sender) { ApplicationEndSession(Sender); };
}

TTimer* TForm1::NewEffectTimer(const TChoice& c) {
    auto* timer = new TTimer(this);
    timer->Name = c.timerName;
    // Off before any handler is bound: no effect runs until FormCreate decides.
    timer->SetEnabled(false);
    if (c.interval) timer->SetInterval(c.interval);
    // Two pointers, which std::function holds without allocating: the event
    // is copied on every tick.
    timer->SetOnTimer([this, choice = &c](TObject* Sender) { (this->*choice->tick)(Sender); });
    this->*c.timer = timer;
    return timer;
}

TForm1::~TForm1() {
    if (Application) Application->OnEndSession = nullptr;
    Unlisten();
    delete FLook;
}

void TForm1::FormCreate(TObject*) {
    Application->ShowHint = true;
    Application->ShowMainForm = false;
    SeedPrev(*this);
    // The checks first, then the timers, each from a read of its own: a
    // timer that cannot start stops the set-up with every check made. The
    // timers follow the file, not the checks: with Inertia and Jump both set,
    // both run until the next click on either item.
    for (const TChoice& c : Choices) (this->*c.item)->SetChecked(IniKit->ReadBool(kSection, c.key, false));
    for (const TChoice& c : Choices) (this->*c.timer)->SetEnabled(IniKit->ReadBool(kSection, c.key, false));
}

// A refused tick leaves what the cursor did meanwhile unseen: the inertia
// does not count it as a push.
void TForm1::timInertiaTimer(TObject*) {
    RunEffectTick(
        FInertiaFailing,
        [this] {
            if (FLookOnly) Inertia.PrevLost = true;
            FLookOnly = false;
            TCursorIo io{*this};
            Inertia.Tick(io);
            if (Inertia.StillTicks >= Effects::kStillTicksBeforeRest)
                Settle(timInertia, {Inertia.PrevX, Inertia.PrevY});
        },
        [this] {
            Inertia.PrevLost = true;
            SettleUnseen(timInertia, ++Inertia.StillTicks);
        });
}

void TForm1::timJumpTimer(TObject*) {
    RunEffectTick(
        FJumpFailing,
        [this] {
            TCursorIo cursor{*this};
            Effects::TWatched<TCursorIo> io{cursor, JumpStill};
            Jump.Tick(io);
            if (io.EndTick() >= Effects::kStillTicksBeforeRest) {
                Jump.ForgetBars();
                Settle(timJump, JumpStill.Last);
            }
        },
        [this] {
            Inertia.PrevLost = true;
            JumpStill.Known = false;
            Jump.ForgetBars();
            SettleUnseen(timJump, ++JumpStill.Ticks);
        });
}

void TForm1::timSSaverTimer(TObject*) {
    RunEffectTick(
        FSaverFailing,
        [this] {
            TCursorIo cursor{*this};
            Effects::TStill seen;
            Effects::TWatched<TCursorIo> io{cursor, seen};
            SaverCorner.Tick(io);
            Look(seen.Last);
        },
        [this] { Inertia.PrevLost = true; });
}

// ---- rest ----------------------------------------------------------------------
// A fast effect whose ticks have found nothing to do a few times in a row
// stops its timer (Enabled stays: the user's choice). The next report of
// the mouse's raw input starts it again; moves that make none, such as
// another program's SetCursorPos, are found by a look once a second. While
// the timers run, raw input is off: a 1000 Hz mouse would wake the program
// a thousand times a second for nothing.

// Raw input first, then one look: a move made before the registration
// shows in the look, one made after it comes as WM_INPUT.
void TForm1::Settle(TTimer* timer, os::Point last) {
    using Effects::TPlanted;
    os::Point now = last;
    bool seen = true;
    if (Effects::Planted == TPlanted::ListenAfterLook) seen = os::GetCursorPos(now);
    if (!Listen()) return;   // nothing would wake it: it goes on ticking
    if (Effects::Planted == TPlanted::None) seen = os::GetCursorPos(now);
    if (seen && now == last) timer->SetResting(true);
    FollowRest();
}

// While another desktop has the input (the lock screen, a UAC prompt) every
// tick is refused and would poll until the unlock: a refused tick counts as
// still, and the timer rests without Settle's look, which would be refused
// as well. Where the cursor is stays unknown, so the first look that reads
// it wakes the effects.
void TForm1::SettleUnseen(TTimer* timer, int stillTicks) {
    if (Effects::Planted == Effects::TPlanted::RefusedTickNotStill) return;
    if (stillTicks < Effects::kStillTicksBeforeRest) return;
    if (Listen()) timer->SetResting(true);
    FollowRest();
}

bool TForm1::Listen() {
    if (!FListening) {
        const os::RawInputDevice mouse{os::HID_USAGE_PAGE_GENERIC, os::HID_USAGE_GENERIC_MOUSE, os::RIDEV_INPUTSINK,
                                       Handle()};
        FListening = os::RegisterRawInputDevices(&mouse, 1);
    }
    return FListening;
}

void TForm1::Unlisten() {
    if (!FListening) return;
    const os::RawInputDevice mouse{os::HID_USAGE_PAGE_GENERIC, os::HID_USAGE_GENERIC_MOUSE, os::RIDEV_REMOVE, 0};
    os::RegisterRawInputDevices(&mouse, 1);
    FListening = false;
}

// Raw input and the look are on while a fast effect rests, and only then.
void TForm1::FollowRest() {
    const bool resting = timInertia->Resting() || timJump->Resting();
    if (!resting) Unlisten();
    FLook->SetEnabled(resting && !timSSaver->Enabled());
}

void TForm1::Wake() {
    Inertia.StillTicks = 0;
    JumpStill.Ticks = 0;
    try {
        if (timInertia->Resting()) timInertia->SetResting(false);
        if (timJump->Resting()) timJump->SetResting(false);
    } catch (...) {
        FollowRest();
        throw;
    }
    FollowRest();
}

namespace {

bool SamePlace(os::Point a, os::Point b) {
    return Effects::Planted == Effects::TPlanted::LookComparesX ? a.x == b.x : a == b;
}

}  // namespace

// The cursor found anywhere but where a resting effect's last tick left it
// (or where it is not known) was moved by something that made no raw input:
// no push of the hand, so the inertia starts afresh from there. While the
// timers run a tick cannot tell whose move it saw; at rest the look can.
void TForm1::Look(os::Point seen) {
    const bool inertiaMissed =
        timInertia->Resting() && (Inertia.PrevLost || !SamePlace(seen, {Inertia.PrevX, Inertia.PrevY}));
    const bool jumpMissed = timJump->Resting() && !(JumpStill.Known && SamePlace(seen, JumpStill.Last));
    if (!inertiaMissed && !jumpMissed) return;
    if (timInertia->Resting() && Effects::Planted != Effects::TPlanted::LookMoveIsPush) FLookOnly = true;
    Wake();
}

void TForm1::LookTick() {
    os::Point seen;
    if (os::GetCursorPos(seen)) return Look(seen);
    // Refused while another desktop has the input: what the cursor does
    // meanwhile is no push. Any other failure is left to the effects' own
    // ticks, which report it.
    if (os::GetLastError() == os::ERROR_ACCESS_DENIED_)
        Inertia.PrevLost = true;
    else
        Wake();
}

void TForm1::ToggleRadio(const TChoice& chosen) {
    const TChoice& partner = &chosen == &Choices[0] ? Choices[1] : Choices[0];
    TMenuItem* mine = this->*chosen.item;
    TMenuItem* other = this->*partner.item;
    mine->SetChecked(other->Checked() || !mine->Checked());
    other->SetChecked(false);
    (this->*chosen.timer)->SetEnabled(mine->Checked());
    (this->*partner.timer)->SetEnabled(false);
    FollowRest();
}

void TForm1::pmiInertiaClick(TObject*) {
    // A failed read leaves the command without effect; a refused one does not
    // stop it.
    SeedPrev(*this);
    ToggleRadio(Choices[0]);
}

void TForm1::pmiJumpClick(TObject*) { ToggleRadio(Choices[1]); }

void TForm1::pmiSaverClick(TObject*) {
    pmiSaver->SetChecked(!pmiSaver->Checked());
    timSSaver->SetEnabled(pmiSaver->Checked());
    FollowRest();
}

void TForm1::HelpClick(TObject*) {
    Application->MessageBox(kHelpText, "Pointrixヘルプ", os::MB_ICONINFORMATION);
}

void TForm1::SaveSettings() {
    for (const TChoice& c : Choices) IniKit->WriteBool(kSection, c.key, (this->*c.item)->Checked());
}

// A failed write stops here: the writes before it stay done and the program
// keeps running.
void TForm1::ExitClick(TObject*) {
    SaveSettings();
    Application->Terminate();
}

// Most users never choose 終了: the program ends with their session, or an
// update closes it. The session may end any moment after this returns, and
// nobody can answer a box: a write that fails is dropped.
void TForm1::ApplicationEndSession(TObject*) {
    try {
        SaveSettings();
    } catch (...) {
    }
}

os::LResult TForm1::WndProc(std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    // A new display mode moves the cursor into the new screen (from 1919 to
    // 1023, say): not a push of the hand.
    // A resting effect would never see the new layout: the cursor may now
    // stand on an outer edge where a monitor was.
    if (msg == os::WM_DISPLAYCHANGE) {
        Inertia.PrevLost = true;
        Wake();
    }
    if (msg == os::WM_INPUT) {
        // Passed on whichever way it came: a report taken in the foreground
        // must reach DefWindowProc, which frees it.
        const os::LResult result = Effects::Planted == Effects::TPlanted::InputNotPassedOn
                                       ? 0
                                       : TForm::WndProc(msg, wParam, lParam);
        FLookOnly = false;
        Wake();
        return result;
    }
    return TForm::WndProc(msg, wParam, lParam);
}
