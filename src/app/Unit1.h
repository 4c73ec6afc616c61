// The main form: owner of the three effect timers, the tray icon with its
// menu and the settings component. It is never shown; the tray icon is the
// program's face.
#pragma once

#include <cstdint>

#include "app/Effects.h"
#include "runtime/Classes.h"
#include "runtime/ExtCtrls.h"
#include "runtime/Forms.h"
#include "runtime/Menus.h"
#include "settings/IniKit.h"
#include "tray/Taskbar.h"


struct TChoice;

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    ~TForm1() override;
    const char* ClassName() const override { return "TForm1"; }

    // In creation order.
    TTimer* timInertia = nullptr;
    TTrayIcon* TrayIcon = nullptr;
    TPopupMenu* PopupMenu = nullptr;
    TMenuItem* Pointrix = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* pmiInertia = nullptr;
    TMenuItem* pmiJump = nullptr;
    TMenuItem* pmiSaver = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* Help = nullptr;
    TMenuItem* Exit = nullptr;
    TTimer* timJump = nullptr;
    TTimer* timSSaver = nullptr;
    TIniKit* IniKit = nullptr;

    // The effects' state between ticks.
    Effects::TInertia Inertia;
    Effects::TSaverCorner SaverCorner;
    Effects::TJump Jump;
    Effects::TStill JumpStill;

    // The look at the cursor once a second while a fast effect rests and
    // the saver corner's timer, which looks as well, is off. No component
    // of the form: the form holds the resource's six.
    const TTimer* LookTimer() const { return FLook; }

    void FormCreate(TObject* Sender);
    void timInertiaTimer(TObject* Sender);
    void timJumpTimer(TObject* Sender);
    void timSSaverTimer(TObject* Sender);
    void pmiInertiaClick(TObject* Sender);
    void pmiJumpClick(TObject* Sender);
    void pmiSaverClick(TObject* Sender);
    void HelpClick(TObject* Sender);
    void ExitClick(TObject* Sender);
    // The program is ended from outside (log-off, shutdown, an update, a
    // polite close): the choices are saved as 終了 saves them, silently.
    void ApplicationEndSession(TObject* Sender);

protected:
    os::LResult WndProc(std::uint32_t msg, os::WParam wParam, os::LParam lParam) override;

private:
    void SaveSettings();
    // A click on one of the radio pair: on alone if its partner was on,
    // off if it was on, else on; both timers follow the checks.
    void ToggleRadio(const TChoice& chosen);
    TTimer* NewEffectTimer(const TChoice& c);

    // The fast effects' timers run only while the cursor moves or glides.
    void Settle(TTimer* timer, os::Point last);
    void SettleUnseen(TTimer* timer, int stillTicks);
    void Wake();
    void Look(os::Point seen);
    void LookTick();
    bool Listen();
    void Unlisten();
    void FollowRest();

    TTimer* FLook = nullptr;
    bool FListening = false;   // the mouse's raw input comes to the form
    // The look found the cursor moved while the inertia rested, and no raw
    // input has come since: its next tick starts afresh. Raw input that
    // comes in between (the hand's, only later in the queue than the move
    // the look saw) makes it a push again.
    bool FLookOnly = false;

    // An effect whose tick keeps failing (a locked workstation refuses every
    // cursor read) reports once per failing run, not once per tick.
    bool FInertiaFailing = false;
    bool FJumpFailing = false;
    bool FSaverFailing = false;
};

extern TForm1* Form1;

// The user's three choices, in menu order (the order they are read and
// written): the key in the settings file's section "Menu", the menu item
// whose check records the choice with its caption and hint, whether it is one
// of the radio pair (inertia and cursor jump exclude each other), and the
// effect's timer with its interval (0: the timer's own default) and tick.
struct TChoice {
    const char* key;
    TMenuItem* TForm1::*item;
    const char* itemName;
    const char* caption;
    const char* hint;
    bool radio;
    TTimer* TForm1::*timer;
    const char* timerName;
    std::uint32_t interval;
    void (TForm1::*tick)(TObject*);
    void (TForm1::*click)(TObject*);
};
extern const TChoice Choices[3];
