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

    // An effect whose tick keeps failing (a locked workstation refuses every
    // cursor read) reports once per failing run, not once per tick.
    bool FInertiaFailing = false;
    bool FJumpFailing = false;
    bool FSaverFailing = false;
};

extern TForm1* Form1;

// The user's three choices: the key in the settings file's section "Menu",
// the menu item whose check records the choice and the timer of its effect.
// In menu order, which is the order they are read and written.
struct TChoice {
    const char* key;
    TMenuItem* TForm1::*item;
    TTimer* TForm1::*timer;
};
extern const TChoice Choices[3];
