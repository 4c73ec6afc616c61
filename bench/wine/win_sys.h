// The floors' system calls under Wine, for bench/floor_ticks.h: the cursor,
// the screen's size and the screen-saver request, sent to `hwnd`.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

struct WinSys {
    HWND hwnd;
    POINT Read() const {
        POINT pt{};
        ::GetCursorPos(&pt);
        return pt;
    }
    int Monitors() const { return ::GetSystemMetrics(SM_CMONITORS); }
    int Width() const { return ::GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return ::GetSystemMetrics(SM_CYSCREEN); }
    struct Box {
        int w, h;
    };
    Box Enumerate() const {
        RECT box{};
        ::EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL {
                ::UnionRect(reinterpret_cast<RECT*>(data), reinterpret_cast<RECT*>(data), r);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&box));
        return {int(box.right - box.left), int(box.bottom - box.top)};
    }
    void Move(int x, int y) const { ::SetCursorPos(x, y); }
    void ScreenSaver() const { ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_SCREENSAVE, 0); }
};
