// The floors' system calls under Wine, for bench/floor_ticks.h: the cursor,
// the screen's size and the screen-saver request, sent to `hwnd`.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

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
    void Key(int vk) const { ::GetAsyncKeyState(vk); }
    void CursorFlags() const {
        CURSORINFO info{};
        info.cbSize = sizeof info;
        ::GetCursorInfo(&info);
    }
    void Clip() const {
        RECT clip;
        ::GetClipCursor(&clip);
    }
    HWND Front() const { return ::GetForegroundWindow(); }
    void WindowRect(HWND window) const {
        RECT rect;
        ::GetWindowRect(window, &rect);
    }
    void Checked() const {
        ::EnumDisplayMonitors(
            nullptr, nullptr,
            [](HMONITOR monitor, HDC, LPRECT, LPARAM) -> BOOL {
                MONITORINFOEXW info{};
                info.cbSize = sizeof info;
                ::GetMonitorInfoW(monitor, &info);
                return TRUE;
            },
            0);
    }
    void AutoHide(unsigned edge, int w, int h) const {
        APPBARDATA bar{};
        bar.cbSize = sizeof bar;
        bar.uEdge = edge;
        bar.rc = {0, 0, w, h};
        ::SHAppBarMessage(11, &bar);   // ABM_GETAUTOHIDEBAREX
    }
};
