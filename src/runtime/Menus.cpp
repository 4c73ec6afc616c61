#include "runtime/Menus.h"

#include <algorithm>

#include "runtime/Forms.h"
#include "runtime/Internal.h"

namespace {

const char* const kPopupListClass = "TPopupList";
os::Handle g_popupList = 0;
std::vector<TPopupMenu*> g_popupMenus;
std::uint32_t g_nextCommand = 0;

std::uint32_t UniqueCommand() {
    // Ids of menu commands are 16 bits wide in WM_COMMAND; 0 means "none".
    g_nextCommand = g_nextCommand % 0xFFFFu + 1;
    return g_nextCommand;
}

TMenuItem* FindCommand(std::uint32_t command) {
    for (TPopupMenu* menu : g_popupMenus)
        if (TMenuItem* item = menu->Items()->Find(command)) return item;
    return nullptr;
}

os::LResult PopupListProc(os::Handle hwnd, std::uint32_t msg, os::WParam wParam, os::LParam lParam) {
    if (msg == os::WM_COMMAND) {
        if (TMenuItem* item = FindCommand(static_cast<std::uint32_t>(wParam & 0xFFFF))) item->Click();
        return 0;
    }
    return os::DefWindowProc(hwnd, msg, wParam, lParam);
}

// Destroys the native menu however Popup leaves.
struct MenuGuard {
    os::Handle menu;
    ~MenuGuard() {
        if (menu) os::DestroyMenu(menu);
    }
};

}  // namespace

namespace rt {

void CreatePopupList() {
    EnsureClass(kPopupListClass, &WindowProc<&PopupListProc>);
    g_popupList = CreateHiddenWindow(kPopupListClass, "");
}

void DestroyPopupList() {
    if (g_popupList) os::DestroyWindow(g_popupList);
    g_popupList = 0;
}

}  // namespace rt

os::Handle PopupListWindow() { return g_popupList; }

// ---- TMenuItem -------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner), FCommand(UniqueCommand()) {}

TMenuItem::~TMenuItem() {
    if (FParent) FParent->Remove(this);
    for (TMenuItem* child : FItems) child->FParent = nullptr;
}

void TMenuItem::SetChecked(bool value) {
    FChecked = value;
    if (!value || !RadioItem || !FParent) return;
    for (TMenuItem* sibling : FParent->FItems)
        if (sibling != this && sibling->RadioItem && sibling->GroupIndex == GroupIndex) sibling->FChecked = false;
}

void TMenuItem::Add(TMenuItem* item) {
    if (!item || item == this) return;
    if (item->FParent) item->FParent->Remove(item);
    item->FParent = this;
    FItems.push_back(item);
}

void TMenuItem::Remove(TMenuItem* item) {
    auto it = std::find(FItems.begin(), FItems.end(), item);
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
}

TMenuItem* TMenuItem::Find(std::uint32_t command) {
    if (command == FCommand) return this;
    for (TMenuItem* child : FItems)
        if (TMenuItem* found = child->Find(command)) return found;
    return nullptr;
}

void TMenuItem::Click() {
    if (Enabled) CallEvent(OnClick, this);
}

// ---- TPopupMenu ------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TComponent(AOwner), FItems(std::make_unique<TMenuItem>(nullptr)) {
    g_popupMenus.push_back(this);
}

TPopupMenu::~TPopupMenu() {
    g_popupMenus.erase(std::find(g_popupMenus.begin(), g_popupMenus.end(), this));
}

void TPopupMenu::Popup(int X, int Y) {
    {
        // A handler may free the menu: then there is nothing to show.
        TLifeGuard life(FLife);
        CallEvent(OnPopup, this);
        if (life.Destroyed()) return;
    }
    MenuGuard native{os::CreatePopupMenu()};
    if (!native.menu) RaiseLastOSError();
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMenuItem* item = FItems->Items(i);
        os::MenuItemInfo info;
        info.id = item->Command();
        info.separator = item->IsLine();
        if (!info.separator) info.text = item->Caption;
        info.enabled = item->Enabled;
        info.checked = item->Checked();
        info.radio = item->RadioItem;
        if (!os::AppendMenuItem(native.menu, info)) RaiseLastOSError();
    }
    const os::Handle owner = g_popupList ? g_popupList : rt::ApplicationWindow();
    os::SetForegroundWindow(owner);
    const std::uint32_t command =
        os::TrackPopupMenuEx(native.menu, os::TPM_LEFTALIGN | os::TPM_RIGHTBUTTON | os::TPM_RETURNCMD, X, Y, owner);
    // Without it a menu of a background window would not close on a click
    // elsewhere, and the next one would not open at the first try.
    os::PostMessage(owner, os::WM_NULL, 0, 0);
    os::DestroyMenu(native.menu);
    native.menu = 0;
    if (command != 0) os::PostMessage(owner, os::WM_COMMAND, command, 0);
}
