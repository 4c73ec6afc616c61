// The simulated cursor and screen, popup menus, message boxes, and the
// module with its resources.
#include <algorithm>

#include "os/desktop.h"
#include "os/sim/machine.h"

using namespace sim::detail;

namespace {

// Answers the program's calls on cursor, monitors, menus, message boxes and icons from one shared
// Machine, and gives tests the sim calls that set this state, inject failures and read back what
// was recorded. The state is touched under the mutex Mu(), which is not recursive. Hooks and
// responders are therefore copied as shared pointers under the lock and run after it is released,
// so they may call back in here or be replaced meanwhile. A failing call gives up the lock before
// it sets the last error.
constexpr os::Handle kModuleInstance = 0x00400000;
constexpr os::Handle kArrowCursor = 0x00050003;
constexpr std::uint32_t kErrorResourceTypeNotFound = 1813;

// The resource's name as registered, or null.
const std::string* FindResource(const std::vector<std::string>& names, const std::string& name) {
    // Both sides are lowered, so "mainicon" finds "MAINICON". The result points into names and
    // lasts only until that vector changes.
    const std::string key = Lower(name);
    auto it = std::find_if(names.begin(), names.end(), [&](const std::string& n) { return Lower(n) == key; });
    return it == names.end() ? nullptr : &*it;
}

// The caller holds the lock. Handles only grow, 0x00030004 and then 0x00030008, so a destroyed
// icon's handle is not given out again.
os::Handle NewIcon(std::string name, int size) {
    const os::Handle h = M().nextIcon;
    M().nextIcon += 4;
    M().liveIcons.push_back(IconRec{h, std::move(name), size});
    return h;
}

// The pointer goes into liveIcons: use it under the lock, and not after a record is added or
// erased.
IconRec* FindIcon(os::Handle h) {
    auto& live = M().liveIcons;
    auto it = std::find_if(live.begin(), live.end(), [&](const IconRec& r) { return r.handle == h; });
    return it == live.end() ? nullptr : &*it;
}

// Takes one of the failures a test injected (count < 0: for good), if any
// is left: the call then fails with its error, and the lock is given up.
bool UseInjectedFailure(Lock& lk, int& count, std::uint32_t error) {
    if (count == 0) return false;
    if (count > 0) --count;
    // After a true result the caller no longer holds the lock and must return without touching the
    // machine.
    lk.unlock();
    os::SetLastError(error);
    return true;
}

// Monitor handles: a fixed base plus the monitor's place in the layout.
constexpr os::Handle kMonitorBase = 0x00010001;

// Windows keeps the cursor on the monitors. Where a point on none goes is
// not documented: here, to the nearest point of the nearest monitor (the
// first of equally near ones). With no monitor it stays where it is.
os::Point Confine(const std::vector<sim::Monitor>& monitors, os::Point at, os::Point stay) {
    bool found = false;
    os::Point best = stay;
    std::int64_t bestDistance = 0;
    for (const sim::Monitor& m : monitors) {
        // Skipping empty rectangles also keeps std::clamp defined: its lower bound must not exceed
        // its upper one.
        if (m.mirror || m.rect.right <= m.rect.left || m.rect.bottom <= m.rect.top) continue;
        // Right and bottom lie outside the rectangle: on a monitor from 0 to 1920, x = 5000
        // becomes 1919.
        const os::Point p{std::clamp(at.x, m.rect.left, m.rect.right - 1),
                          std::clamp(at.y, m.rect.top, m.rect.bottom - 1)};
        const std::int64_t dx = p.x - at.x, dy = p.y - at.y;
        // Squared in 64 bits, since an offset of 100000 already gives 10000000000. A point on a
        // monitor has distance 0, which no later monitor can beat, so it comes back unchanged.
        const std::int64_t distance = dx * dx + dy * dy;
        if (!found || distance < bestDistance) {
            found = true;
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

int VisibleMonitors(const std::vector<sim::Monitor>& monitors) {
    return static_cast<int>(std::count_if(monitors.begin(), monitors.end(), [](const sim::Monitor& m) { return !m.mirror; }));
}

// Bounding box of the monitors that are not mirrors: 0 to 1920 beside -1280 to 0 gives -1280 to
// 1920. The first one seeds the box, so that the default rectangle does not stretch it; with none,
// the default is returned.
os::Rect VirtualScreen(const std::vector<sim::Monitor>& monitors) {
    bool any = false;
    os::Rect box;
    for (const sim::Monitor& m : monitors) {
        if (m.mirror) continue;
        if (!any) {
            box = m.rect;
            any = true;
            continue;
        }
        box.left = std::min(box.left, m.rect.left);
        box.top = std::min(box.top, m.rect.top);
        box.right = std::max(box.right, m.rect.right);
        box.bottom = std::max(box.bottom, m.rect.bottom);
    }
    return box;
}

// MulDiv's rounding, for positive values.
int ScaleForDpi(int px, int dpi) { return (px * dpi + 48) / 96; }

}  // namespace

namespace sim::detail {

os::Point KeepInClip(const Machine& m, os::Point p) {
    // A clip without area is ignored, because the clamp below would get bounds in the wrong order.
    if (!m.clipped || m.clip.right <= m.clip.left || m.clip.bottom <= m.clip.top) return p;
    return {std::clamp(p.x, m.clip.left, m.clip.right - 1), std::clamp(p.y, m.clip.top, m.clip.bottom - 1)};
}

}  // namespace sim::detail

namespace os {

bool GetClipCursor(Rect& rect) {
    if (sim::internal::TakeRead(int(sim::Read::ClipCursor))) return false;
    Lock lk(Mu());
    // Without a clip the answer is the whole virtual screen, so a caller cannot tell "no clip"
    // from a clip of just that size.
    rect = M().clipped ? M().clip : VirtualScreen(M().monitors);
    return true;
}

// ---- cursor and screen -------------------------------------------------------

bool GetCursorPos(Point& pt) {
    std::shared_ptr<const std::function<void(int)>> hook;
    int index;
    {
        Lock lk(Mu());
        // Counted before the failure check, so refused reads count too; the first read has index
        // 0.
        index = static_cast<int>(M().cursorReads++);
        hook = M().cursorHook;
    }
    // Runs before the position is taken, so a hook that moves the cursor changes what this very
    // read returns.
    if (hook) (*hook)(index);
    Lock lk(Mu());
    Machine& m = M();
    if (UseInjectedFailure(lk, m.failReads, m.failReadError)) return false;
    pt = m.cursor;
    return true;
}

bool SetCursorPos(int x, int y) {
    Lock lk(Mu());
    Machine& m = M();
    if (UseInjectedFailure(lk, m.failMoves, m.failMoveError)) return false;
    // Keeps the point as asked, while the cursor gets the limited one: with a clip from 0 to 800,
    // x = 1000 is recorded as 1000 and lands on 799. A refused move is not recorded.
    m.cursorMoves.push_back(Point{x, y});
    m.cursor = Confine(m.monitors, KeepInClip(m, Point{x, y}), m.cursor);
    return true;
}

// The mouse alone (usage page 1, usage 2) is modelled; the checks are the
// documented ones: a removal names no window, an input sink names one.
bool RegisterRawInputDevices(const RawInputDevice* devices, std::uint32_t count) {
    std::shared_ptr<const std::function<void()>> hook;
    {
        Lock lk(Mu());
        hook = M().rawInputHook;
    }
    if (hook) (*hook)();
    const RawInputDevice none{};
    // With a null pointer or a count other than 1, d refers to the empty record, so the tests
    // below never read through a bad pointer.
    const RawInputDevice& d = count == 1 && devices ? devices[0] : none;
    const bool remove = (d.flags & RIDEV_REMOVE) != 0;
    const bool valid = count == 1 && devices && d.usagePage == HID_USAGE_PAGE_GENERIC &&
                       d.usage == HID_USAGE_GENERIC_MOUSE &&
                       (remove ? d.target == 0 : !(d.flags & RIDEV_INPUTSINK) || d.target != 0);
    Lock lk(Mu());
    Machine& m = M();
    // The window lookup needs the lock; the checks above use only the arguments. A target of 0
    // skips the lookup, and a bad parameter is reported ahead of an unknown window.
    if (!valid || (d.target && !m.windows.count(d.target))) {
        lk.unlock();
        SetLastError(valid ? ERROR_INVALID_WINDOW_HANDLE_ : kErrorInvalidParameter);
        return false;
    }
    ++m.rawMouseChanges;
    // One registration exists at a time: a new one replaces the last, and a removal clears the
    // target, after which MoveCursor sends no reports.
    m.rawMouseTarget = remove ? 0 : d.target;
    m.rawMouseFlags = remove ? 0 : d.flags;
    return true;
}

int GetSystemMetrics(int index) {
    Lock lk(Mu());
    Machine& m = M();
    // Counts each query, even for an index that is not modelled and answers 0.
    ++m.metricQueries;
    const os::Rect primary = m.monitors.empty() ? os::Rect{} : m.monitors.front().rect;
    switch (index) {
    case SM_CXSCREEN: return primary.right - primary.left;
    case SM_CYSCREEN: return primary.bottom - primary.top;
    // The left edge can be negative, when a monitor stands to the left of the primary.
    case SM_XVIRTUALSCREEN: return VirtualScreen(m.monitors).left;
    case SM_YVIRTUALSCREEN: return VirtualScreen(m.monitors).top;
    case SM_CXVIRTUALSCREEN: return VirtualScreen(m.monitors).right - VirtualScreen(m.monitors).left;
    case SM_CYVIRTUALSCREEN: return VirtualScreen(m.monitors).bottom - VirtualScreen(m.monitors).top;
    case SM_CMONITORS: return VisibleMonitors(m.monitors);
    // The session's system DPI, which a DPI change does not move (as for a
    // per-monitor-aware process until the user signs out).
    case SM_CXSMICON: return 16;
    default: return 0;
    }
}

bool EnumDisplayMonitors(MonitorEnumProc proc, void* data) {
    Lock lk(Mu());
    // An enumeration that is made to fail is counted as well.
    ++M().monitorEnums;
    if (M().failMonitorEnum) {
        lk.unlock();
        SetLastError(kErrorInvalidParameter);
        return false;
    }
    lk.unlock();
    // The callback runs without the lock; nothing is copied, so that a tick allocates nothing.
    for (std::size_t i = 0;; ++i) {
        os::Rect rect;
        {
            Lock again(Mu());
            // The size is checked afresh on each turn, because the callback or another thread may
            // change the layout between turns.
            if (i >= M().monitors.size()) return true;
            rect = M().monitors[i].rect;
        }
        // Mirroring monitors are passed on too; IsMirroringMonitor tells them apart. A callback
        // returning false ends the walk, but the call still returns true: false is kept for the
        // injected failure.
        if (!proc(kMonitorBase + i, rect, data)) return true;
    }
}

bool IsMirroringMonitor(Handle monitor) {
    Lock lk(Mu());
    const auto& monitors = M().monitors;
    // The handle is only a place in the list: 0x00010002 gives i = 1, and after a layout change it
    // names whatever monitor is then second. Handles below the base are rejected before i is used
    // as an index.
    const Handle i = monitor - kMonitorBase;
    return monitor >= kMonitorBase && i < monitors.size() && monitors[i].mirror;
}

// ---- menus -------------------------------------------------------------------

Handle CreatePopupMenu() {
    Lock lk(Mu());
    const Handle h = M().nextMenu;
    M().nextMenu += 4;
    // Indexing creates the empty item list; its presence in the map is what makes the handle valid
    // for the other menu calls.
    M().menus[h];
    return h;
}

bool AppendMenuItem(Handle menu, const MenuItemInfo& item) {
    Lock lk(Mu());
    auto it = M().menus.find(menu);
    if (it == M().menus.end()) {
        lk.unlock();
        SetLastError(kErrorInvalidMenuHandle);
        return false;
    }
    it->second.push_back(item);
    return true;
}

bool DestroyMenu(Handle menu) {
    Lock lk(Mu());
    if (M().menus.erase(menu) == 0) {
        lk.unlock();
        SetLastError(kErrorInvalidMenuHandle);
        return false;
    }
    return true;
}

bool EndMenu() {
    Lock lk(Mu());
    // With no menu open the request is dropped and cannot cancel a menu opened later.
    if (M().openMenus > 0) M().menuEnded = true;
    return true;
}

std::uint32_t TrackPopupMenuEx(Handle menu, std::uint32_t flags, int x, int y, Handle owner) {
    sim::MenuCall call;
    std::shared_ptr<const std::function<std::uint32_t(const sim::MenuCall&)>> responder;
    {
        Lock lk(Mu());
        auto it = M().menus.find(menu);
        const bool ownerOk = M().windows.count(owner) != 0;
        if (it == M().menus.end() || !ownerOk) {
            lk.unlock();
            // A bad owner is reported ahead of a bad menu when both are wrong.
            SetLastError(ownerOk ? kErrorInvalidMenuHandle : ERROR_INVALID_WINDOW_HANDLE_);
            return 0;
        }
        call.menu = menu;
        call.owner = owner;
        call.flags = flags;
        call.x = x;
        call.y = y;
        // A copy, so the choice is checked against the items as they were on opening, even if the
        // responder changes or destroys the menu.
        call.items = it->second;
        call.ownerWasForeground = M().foreground == owner;
        // Recorded before the responder runs, so Menus() called from within it already shows this
        // call.
        M().menuCalls.push_back(call);
        responder = M().menuResponder;
        ++M().openMenus;
        M().menuEnded = false;
    }
    // The responder plays the user. Having none counts as dismissing the menu.
    std::uint32_t chosen = responder ? (*responder)(call) : 0;
    {
        Lock lk(Mu());
        --M().openMenus;
        // Closed by EndMenu while the user was at it: nothing was chosen.
        if (M().menuEnded) chosen = 0;
        // Cleared for the sake of nested menus: ending the inner one must not cancel the choice in
        // the outer one.
        M().menuEnded = false;
    }
    // A user can only pick an item that is there, enabled and not a separator.
    const bool pickable = std::any_of(call.items.begin(), call.items.end(), [&](const MenuItemInfo& i) {
        return i.id == chosen && i.enabled && !i.separator;
    });
    if (!pickable) chosen = 0;
    // With TPM_RETURNCMD a pick of item 7 returns 7 and posts nothing. Without it, 7 is posted to
    // the owner as WM_COMMAND and the result is 1.
    if (flags & TPM_RETURNCMD) return chosen;
    if (chosen == 0) return 0;
    PostMessage(owner, WM_COMMAND, chosen, 0);
    return 1;
}

// ---- message boxes -------------------------------------------------------------

int MessageBox(Handle owner, const std::string& text, const std::string& caption, std::uint32_t flags) {
    sim::MessageBoxCall call;
    std::shared_ptr<const std::function<int(const sim::MessageBoxCall&)>> responder;
    {
        Lock lk(Mu());
        // Takes openBoxes before it is raised below, so the record holds the number of boxes
        // already open: 0 for the first, 1 for one opened from its responder.
        call = sim::MessageBoxCall{owner, text, caption, flags, M().openBoxes};
        M().boxes.push_back(call);
        ++M().openBoxes;
        responder = M().boxResponder;
    }
    // The destructor lowers the count after the responder has answered, and also if it throws. It
    // takes the lock itself, so the lock must not be held when this scope ends.
    struct Close {
        ~Close() {
            Lock lk(Mu());
            --M().openBoxes;
        }
    } close;
    return responder ? (*responder)(call) : IDOK;
}

// ---- module and resources --------------------------------------------------------

Handle ModuleInstance() { return kModuleInstance; }

std::string ModuleFileName() {
    Lock lk(Mu());
    return M().moduleFileName;
}

Handle LoadIcon(Handle instance, const std::string& name) { return LoadIconSized(instance, name, 32, 32); }

Handle LoadIconSized(Handle, const std::string& name, int cx, int cy) {
    Lock lk(Mu());
    // An unknown name is reported ahead of a bad size. The instance is ignored.
    const std::string* resource = FindResource(M().iconResources, name);
    // The system would take the resource's own size for 0; the program never
    // means that, so a zero size here is a fault to show.
    const std::uint32_t error = !resource               ? kErrorResourceTypeNotFound
                                : (cx <= 0 || cy <= 0) ? kErrorInvalidParameter
                                                       : 0;
    if (error != 0) {
        lk.unlock();
        SetLastError(error);
        return 0;
    }
    // The record gets the registered spelling, not the caller's, and keeps only the width.
    return NewIcon(*resource, cx);
}

Handle LoadCursor(Handle instance, int id) {
    // The arrow is a fixed shared handle outside liveIcons: LiveIcons does not count it and
    // DestroyIcon refuses it.
    if (instance == 0 && id == IDC_ARROW) return kArrowCursor;
    SetLastError(1812);   // ERROR_RESOURCE_DATA_NOT_FOUND
    return 0;
}

Handle CopyIcon(Handle icon) {
    Lock lk(Mu());
    const IconRec* source = FindIcon(icon);
    if (!source) {
        lk.unlock();
        SetLastError(kErrorInvalidIconHandle);
        return 0;
    }
    IconRec copy = *source;   // NewIcon may move the records
    // The copy has its own handle and life: destroying the source leaves it alive, and it needs
    // its own DestroyIcon.
    return NewIcon(std::move(copy.name), copy.size);
}

bool DestroyIcon(Handle icon) {
    Lock lk(Mu());
    IconRec* rec = FindIcon(icon);
    if (!rec) {
        lk.unlock();
        SetLastError(kErrorInvalidIconHandle);
        return false;
    }
    // The record lies inside the vector, so its distance from data() is its index. Later records
    // move down, which makes pointers from FindIcon stale.
    M().liveIcons.erase(M().liveIcons.begin() + (rec - M().liveIcons.data()));
    return true;
}

// Follows the current DPI, unlike SM_CXSMICON, which stays at 16: at 144 DPI this gives 24.
int SmallIconSize() {
    Lock lk(Mu());
    return ScaleForDpi(16, M().dpi);
}

// "C:\" comes back as "C:", and a lone separator is kept. FullPath in profile.cpp relies on this
// form when it adds its own backslash.
std::string WindowsDirectory() {
    Lock lk(Mu());
    // As the system answers it: without a trailing separator, even for a root.
    std::string d = M().windowsDirectory;
    while (d.size() > 1 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    return d;
}

}  // namespace os

namespace sim {

void SetDpi(int dpi) {
    Lock lk(Mu());
    M().dpi = std::max(dpi, 1);
    // The primary's DPI is held twice, in the machine and in its monitor record; both must change
    // together.
    if (!M().monitors.empty()) M().monitors.front().dpi = M().dpi;
}

void SetMonitorsQuietly(const std::vector<Monitor>& monitors) {
    Lock lk(Mu());
    Machine& m = M();
    m.monitors = monitors;
    // An empty layout leaves the DPI as it was.
    if (!monitors.empty()) m.dpi = std::max(monitors.front().dpi, 1);
    // A cursor on a monitor that has gone moves to the nearest one left; with none left it stays.
    m.cursor = Confine(m.monitors, m.cursor, m.cursor);
}

void SetMonitors(const std::vector<Monitor>& monitors) {
    // The layout is in place and the lock released before the message goes out, so a window
    // procedure that asks for metrics sees the new screen.
    SetMonitorsQuietly(monitors);
    const os::Rect primary = monitors.empty() ? os::Rect{} : monitors.front().rect;
    // Width in the low word, height in the high one: 1920 by 1080 gives 0x04380780.
    const auto size = static_cast<std::uint32_t>(primary.right - primary.left) |
                      static_cast<std::uint32_t>(primary.bottom - primary.top) << 16;
    SendToTopLevel(os::WM_DISPLAYCHANGE, 32, static_cast<os::LParam>(size));
}

void FailMonitorEnum(bool fail) {
    Lock lk(Mu());
    M().failMonitorEnum = fail;
}

void SetScreenSize(int width, int height) {
    // Replaces the whole layout with one monitor at the origin. Its DPI is a new Monitor's
    // default, so a value from SetDpi must be set again afterwards. The minimum of 1 keeps Confine
    // from skipping it as empty.
    SetMonitorsQuietly({Monitor{{0, 0, std::max(width, 1), std::max(height, 1)}}});
}

std::uint64_t MonitorEnumerations() {
    Lock lk(Mu());
    return M().monitorEnums;
}

void MoveCursor(int x, int y) {
    Lock lk(Mu());
    Machine& m = M();
    // Plays the user's hand: injected failures do not apply, cursorMoves gets no entry, and only
    // the clip limits the point.
    m.cursor = KeepInClip(m, os::Point{x, y});
    const os::Handle target = m.rawMouseTarget;
    const bool sink = (m.rawMouseFlags & os::RIDEV_INPUTSINK) != 0;
    // A report needs a registered window that still exists, and without RIDEV_INPUTSINK that
    // window must be in the foreground. The cursor has moved in either case.
    if (!target || !m.windows.count(target) || (!sink && m.foreground != target)) return;
    ++m.rawInputSent;
    // RIM_INPUTSINK (1) when another window has the focus; the report's
    // handle is never read back here.
    const os::WParam code = m.foreground != target ? 1 : 0;
    lk.unlock();
    os::PostMessage(target, os::WM_INPUT, code, 0x00060000);
}

// Moves the cursor without a raw input report, unlike MoveCursor, and without an entry in
// cursorMoves, unlike SetCursorPos.
void MoveCursorElsewhere(int x, int y) {
    Lock lk(Mu());
    M().cursor = Confine(M().monitors, KeepInClip(M(), os::Point{x, y}), M().cursor);
}

void ClipCursor(const os::Rect* rect) {
    Lock lk(Mu());
    Machine& m = M();
    m.clipped = rect != nullptr;
    if (!rect) return;
    const os::Rect box = VirtualScreen(m.monitors);
    // Cut to the virtual screen: a clip from -100 to 500 on a screen from 0 to 1920 becomes 0 to
    // 500.
    m.clip = {std::max(rect->left, box.left), std::max(rect->top, box.top), std::min(rect->right, box.right),
              std::min(rect->bottom, box.bottom)};
    // The cursor is pulled inside at once, not at its next move.
    m.cursor = KeepInClip(m, m.cursor);
}

os::Handle RawMouseTarget() {
    Lock lk(Mu());
    return M().rawMouseTarget;
}

std::uint64_t RawMouseChanges() {
    Lock lk(Mu());
    return M().rawMouseChanges;
}

std::uint64_t RawInputSent() {
    Lock lk(Mu());
    return M().rawInputSent;
}

void OnRawInputRegistration(std::function<void()> hook) {
    // An empty function becomes a null pointer, so passing one removes the hook. A call that has
    // already copied the old hook still runs it.
    auto shared = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    Lock lk(Mu());
    M().rawInputHook = std::move(shared);
}

os::Point Cursor() {
    Lock lk(Mu());
    return M().cursor;
}

// Replaces the earlier setting, does not add to it: a count of 3 fails the next three reads, and 0
// ends the failures.
void FailCursorReads(std::uint32_t error, int count) {
    Lock lk(Mu());
    M().failReadError = error;
    M().failReads = count;
}

void FailCursorMoves(std::uint32_t error, int count) {
    Lock lk(Mu());
    M().failMoveError = error;
    M().failMoves = count;
}

void RefuseCursor(bool refused) {
    // -1 is never counted down, so the refusal lasts until it is lifted. Lifting it also drops
    // failures set through FailCursorReads or FailCursorMoves.
    const int count = refused ? -1 : 0;
    FailCursorReads(os::ERROR_ACCESS_DENIED_, count);
    FailCursorMoves(os::ERROR_ACCESS_DENIED_, count);
}

void OnCursorRead(std::function<void(int readIndex)> hook) {
    auto shared = hook ? std::make_shared<const std::function<void(int)>>(std::move(hook)) : nullptr;
    Lock lk(Mu());
    M().cursorHook = std::move(shared);
}

std::uint64_t CursorReadCount() {
    Lock lk(Mu());
    return M().cursorReads;
}

std::vector<os::Point> CursorMoves() {
    Lock lk(Mu());
    return M().cursorMoves;
}

void ClearCursorMoves() {
    Lock lk(Mu());
    M().cursorMoves.clear();   // keeps its storage: ticks after this allocate nothing
}

std::uint64_t ScreenMetricQueries() {
    Lock lk(Mu());
    return M().metricQueries;
}

void SetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder) {
    auto shared = responder ? std::make_shared<const std::function<int(const MessageBoxCall&)>>(std::move(responder))
                            : nullptr;
    Lock lk(Mu());
    M().boxResponder = std::move(shared);
}

std::vector<MessageBoxCall> MessageBoxes() {
    Lock lk(Mu());
    return M().boxes;
}

int OpenMessageBoxes() {
    Lock lk(Mu());
    return M().openBoxes;
}

// The responder returns the id of the chosen item; 0, or an id that cannot be picked, means that
// nothing was chosen.
void SetMenuResponder(std::function<std::uint32_t(const MenuCall&)> responder) {
    auto shared = responder
                      ? std::make_shared<const std::function<std::uint32_t(const MenuCall&)>>(std::move(responder))
                      : nullptr;
    Lock lk(Mu());
    M().menuResponder = std::move(shared);
}

std::vector<MenuCall> Menus() {
    Lock lk(Mu());
    return M().menuCalls;
}

void SetModuleFileName(const std::string& windowsPath) {
    {
        Lock lk(Mu());
        M().moduleFileName = windowsPath;
    }
    EnsureHostFolderOf(windowsPath);
}

void AddIconResource(const std::string& name) {
    Lock lk(Mu());
    // Adding "mainicon" beside "MAINICON" changes nothing, and the first spelling stays.
    if (!FindResource(M().iconResources, name)) M().iconResources.push_back(name);
}

void SetWindowsDirectory(const std::string& windowsPath) {
    {
        Lock lk(Mu());
        M().windowsDirectory = windowsPath;
    }
    // The path is itself a folder, whereas SetModuleFileName passes a file's path; the added
    // separator marks the difference.
    EnsureHostFolderOf(windowsPath + "\\");
}

// Loads and copies raise this number and DestroyIcon lowers it, so a test can compare it before
// and after to find icons left behind.
int LiveIcons() {
    Lock lk(Mu());
    return static_cast<int>(M().liveIcons.size());
}

int IconSize(os::Handle icon) {
    Lock lk(Mu());
    const IconRec* rec = FindIcon(icon);
    // LoadIconSized refuses sizes below 1, so 0 here means that the handle is not a live icon.
    return rec ? rec->size : 0;
}

std::string IconName(os::Handle icon) {
    Lock lk(Mu());
    const IconRec* rec = FindIcon(icon);
    return rec ? rec->name : std::string();
}

}  // namespace sim
