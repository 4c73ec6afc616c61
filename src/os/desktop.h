// What the user and other programs are doing with the mouse and the screen:
// the buttons held, the cursor's visibility and confinement, the foreground
// window, the shell's auto-hide bars. Reads only; none allocates.
#pragma once

#include <cstdint>

#include "os/os.h"

namespace os {

// ---- the mouse buttons ----------------------------------------------------------
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_XBUTTON1 = 0x05;
constexpr int VK_XBUTTON2 = 0x06;

// The physical key or button now: the high bit (0x8000) while it is down,
// whatever the swap setting; the low bit only says it went down since an
// earlier call, in any process. 0 when the system will not tell (another
// desktop has the input).
std::int16_t GetAsyncKeyState(int vk);

// ---- the cursor ----------------------------------------------------------------
constexpr std::uint32_t CURSOR_SHOWING = 0x1;
// Showing is off while touch or pen input has hidden the cursor.
constexpr std::uint32_t CURSOR_SUPPRESSED = 0x2;

// The cursor's flags (GetCursorInfo); false on failure.
bool GetCursorInfo(std::uint32_t& flags);
// The rectangle the cursor is confined to; with no confinement, the
// bounding box of every monitor. False on failure.
bool GetClipCursor(Rect& rect);

// ---- the foreground window -------------------------------------------------------
constexpr std::uint32_t WS_CAPTION = 0x00C00000u;

// 0 when no window has the foreground (it is changing hands).
Handle GetForegroundWindow();
// Its rectangle in screen pixels, frame included; false on failure.
bool GetWindowRect(Handle hwnd, Rect& rect);
// The desktop's own window, and the shell's (Progman; 0 with no shell).
Handle GetDesktopWindow();
Handle GetShellWindow();
bool IsZoomed(Handle hwnd);
// The window's class name, ASCII, cut to `size` - 1 characters and ended by
// a zero; the length, 0 on failure.
int GetClassName(Handle hwnd, char* name, int size);

// ---- the shell's application bars --------------------------------------------------
constexpr std::uint32_t ABM_GETAUTOHIDEBAREX = 11;
constexpr std::uint32_t ABE_LEFT = 0;
constexpr std::uint32_t ABE_TOP = 1;
constexpr std::uint32_t ABE_RIGHT = 2;
constexpr std::uint32_t ABE_BOTTOM = 3;

// SHAppBarMessage(ABM_GETAUTOHIDEBAREX): the auto-hide bar on that edge of
// the monitor whose rectangle is given, or 0 when there is none (or the
// system cannot tell: before Windows 8).
Handle GetAutoHideBarEx(std::uint32_t edge, const Rect& monitor);

}  // namespace os
