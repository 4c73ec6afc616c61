// Popup menus and message boxes over user32, in UTF-16.
#include "os/win32/winapi.h"

namespace os {

Handle CreatePopupMenu() { return win32::FromPtr(::CreatePopupMenu()); }

bool AppendMenuItem(Handle menu, const MenuItemInfo& item) {
    const HMENU hmenu = reinterpret_cast<HMENU>(menu);
    const int count = ::GetMenuItemCount(hmenu);
    if (count < 0) return false;
    std::wstring text = win32::Widen(item.text);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID;
    mii.wID = item.id;
    if (item.separator) {
        mii.fType = MFT_SEPARATOR;
    } else {
        mii.fMask |= MIIM_STRING;
        mii.fType = item.radio ? MFT_RADIOCHECK : MFT_STRING;
        mii.dwTypeData = text.data();
        mii.cch = static_cast<UINT>(text.size());
    }
    mii.fState = (item.checked ? MFS_CHECKED : MFS_UNCHECKED) | (item.enabled ? MFS_ENABLED : MFS_DISABLED);
    return ::InsertMenuItemW(hmenu, static_cast<UINT>(count), TRUE, &mii) != FALSE;
}

bool DestroyMenu(Handle menu) { return ::DestroyMenu(reinterpret_cast<HMENU>(menu)) != FALSE; }

bool EndMenu() { return ::EndMenu() != FALSE; }

std::uint32_t TrackPopupMenuEx(Handle menu, std::uint32_t flags, int x, int y, Handle owner) {
    const BOOL r = ::TrackPopupMenuEx(reinterpret_cast<HMENU>(menu), flags, x, y, win32::ToHwnd(owner), nullptr);
    return static_cast<std::uint32_t>(r);
}

int MessageBox(Handle owner, const std::string& text, const std::string& caption, std::uint32_t flags) {
    return ::MessageBoxW(win32::ToHwnd(owner), win32::Widen(text).c_str(), win32::Widen(caption).c_str(), flags);
}

}  // namespace os
