// The three effects on the desktops people have: one table of layouts and
// cursor places, each row giving where one jump tick puts the cursor, whether
// an inertia tick takes the velocity away there, and whether the place is in
// the screen-saver corner. The same table is run against planted faults, each
// of which must fail a row.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppFixture.h"
#include "app/Effects.h"

namespace {

using Layout = std::vector<sim::Monitor>;

const Layout kOne = {{{0, 0, 1024, 768}}};
// The second monitor shorter, to the right.
const Layout kSide = {{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}};
// The second monitor to the left of the primary, lower edges level.
const Layout kLeft = {{{0, 0, 1024, 768}}, {{-800, 168, 0, 768}}};
const Layout kAbove = {{{0, 0, 1024, 768}}, {{100, -600, 900, 0}}};
// A laptop under a wide monitor that overhangs it on both sides.
const Layout kLaptop = {{{0, 0, 1920, 1080}}, {{-320, -1440, 2240, 0}}};
// An L of three: right of the primary and below it.
const Layout kL = {{{0, 0, 1024, 768}}, {{1024, 0, 2048, 768}}, {{0, 768, 1024, 1536}}};
// 2 x 2 whose bottom row sits 5 px to the right.
const Layout k2x2 = {{{0, 0, 1920, 1080}},
                     {{1920, 0, 3840, 1080}},
                     {{5, 1080, 1925, 2160}},
                     {{1925, 1080, 3845, 2160}}};
// A wide primary under two monitors with a gap between them.
const Layout kGap = {{{0, 0, 3440, 1440}}, {{0, -1080, 1600, 0}}, {{1840, -1080, 3440, 0}}};
// A portrait monitor on the left reaching below the primary.
const Layout kPortrait = {{{0, 0, 1920, 1080}}, {{-1080, -200, 0, 1720}}};
// The side layout with a mirroring driver's pseudo-monitor beyond its right
// end: enumerated, but no part of the desktop.
const Layout kSideMirror = {{{0, 0, 1024, 768}}, {{1024, 0, 1824, 600}}, {{1824, 0, 2624, 600}, 96, true}};
// A 4K primary at 200 % beside a 96 DPI monitor: rectangles in physical pixels.
const Layout kMixedDpi = {{{0, 0, 3840, 2160}, 192}, {{3840, 0, 5760, 1080}, 96}};

struct Row {
    const char* name;
    const Layout* layout;
    os::Point at;
    os::Point jumpsTo;   // where one jump tick leaves the cursor
    bool outerEdge;      // an inertia tick clears the velocity
    bool corner;         // the saver's corner
};

// Expected places worked out by hand from the rule: a row's ends are its
// leftmost and rightmost pixels on any monitor, a column's its top and bottom.
const Row kRows[] = {
    {"one: middle", &kOne, {500, 300}, {500, 300}, false, false},
    {"one: left", &kOne, {0, 300}, {1022, 300}, true, false},
    {"one: right", &kOne, {1023, 300}, {1, 300}, true, false},
    {"one: top", &kOne, {500, 0}, {500, 766}, true, false},
    {"one: bottom", &kOne, {500, 767}, {500, 1}, true, false},
    {"one: next to the corner", &kOne, {1022, 766}, {1022, 766}, false, false},
    {"one: top left", &kOne, {0, 0}, {1022, 766}, true, false},
    {"one: bottom right", &kOne, {1023, 767}, {1, 1}, true, false},
    {"one: corner's far pixel", &kOne, {9, 759}, {9, 759}, false, true},
    {"one: corner's bottom-left", &kOne, {0, 767}, {1022, 1}, true, true},
    {"one: right of the corner", &kOne, {10, 767}, {10, 1}, true, false},
    {"one: above the corner", &kOne, {0, 758}, {1022, 758}, true, false},

    {"side: into the second", &kSide, {1023, 300}, {1023, 300}, false, false},
    {"side: first of the second", &kSide, {1024, 300}, {1024, 300}, false, false},
    {"side: desktop's right end", &kSide, {1823, 300}, {1, 300}, true, false},
    {"side: desktop's left end", &kSide, {0, 300}, {1822, 300}, true, false},
    {"side: right end below the second", &kSide, {1023, 700}, {1, 700}, true, false},
    {"side: left end below the second", &kSide, {0, 700}, {1022, 700}, true, false},
    {"side: second's bottom", &kSide, {1400, 599}, {1400, 1}, true, false},
    {"side: second's top", &kSide, {1400, 0}, {1400, 598}, true, false},
    {"side: primary's top at the seam", &kSide, {1023, 0}, {1, 766}, true, false},
    {"side: second's top at the seam", &kSide, {1024, 0}, {1024, 598}, true, false},
    {"side: corner", &kSide, {5, 765}, {5, 765}, false, true},
    {"side with a mirror: right end", &kSideMirror, {1823, 300}, {1, 300}, true, false},

    {"left: desktop's left end", &kLeft, {-800, 300}, {1022, 300}, true, false},
    {"left: desktop's right end", &kLeft, {1023, 300}, {-799, 300}, true, false},
    {"left: right end above the left one", &kLeft, {1023, 100}, {1, 100}, true, false},
    {"left: left end above the left one", &kLeft, {0, 100}, {1022, 100}, true, false},
    {"left: primary's first column", &kLeft, {0, 300}, {0, 300}, false, false},
    {"left: left one's last column", &kLeft, {-1, 300}, {-1, 300}, false, false},
    {"left: left one's top", &kLeft, {-400, 168}, {-400, 766}, true, false},
    {"left: left one's bottom", &kLeft, {-400, 767}, {-400, 169}, true, false},
    {"left: beside the corner", &kLeft, {-5, 765}, {-5, 765}, false, false},
    {"left: low on the left one", &kLeft, {-400, 760}, {-400, 760}, false, false},
    {"left: corner", &kLeft, {5, 765}, {5, 765}, false, true},

    {"above: into the upper one", &kAbove, {500, 0}, {500, 0}, false, false},
    {"above: desktop's top", &kAbove, {500, -600}, {500, 766}, true, false},
    {"above: desktop's bottom", &kAbove, {500, 767}, {500, -599}, true, false},
    {"above: top beside the upper one", &kAbove, {50, 0}, {50, 766}, true, false},
    {"above: upper one's left end", &kAbove, {100, -300}, {898, -300}, true, false},

    {"laptop: into the wide one", &kLaptop, {960, 0}, {960, 0}, false, false},
    {"laptop: desktop's bottom", &kLaptop, {960, 1079}, {960, -1439}, true, false},
    {"laptop: desktop's top", &kLaptop, {960, -1440}, {960, 1078}, true, false},
    {"laptop: wide one's left end", &kLaptop, {-320, -500}, {2238, -500}, true, false},
    {"laptop: laptop's left end", &kLaptop, {0, 500}, {1918, 500}, true, false},
    {"laptop: wide one's bottom right", &kLaptop, {2239, -1}, {-319, -1439}, true, false},
    {"laptop: overhang's bottom", &kLaptop, {-100, -1}, {-100, -1439}, true, false},
    {"laptop: corner", &kLaptop, {5, 1075}, {5, 1075}, false, true},
    {"laptop: wide one's bottom left", &kLaptop, {5, -5}, {5, -5}, false, false},

    {"L: right one's bottom", &kL, {1500, 767}, {1500, 1}, true, false},
    {"L: into the lower one", &kL, {500, 767}, {500, 767}, false, false},
    {"L: lower one's right end", &kL, {1023, 1000}, {1, 1000}, true, false},
    {"L: inner corner", &kL, {1023, 767}, {1023, 767}, false, false},
    {"L: on no monitor", &kL, {1024, 768}, {1024, 768}, true, false},
    {"L: corner", &kL, {5, 765}, {5, 765}, false, true},
    {"L: lower one's top left", &kL, {5, 770}, {5, 770}, false, false},

    {"2x2: offset row's left end", &k2x2, {5, 1500}, {3843, 1500}, true, false},
    {"2x2: offset row's right end", &k2x2, {3844, 1500}, {6, 1500}, true, false},
    {"2x2: top row's right end", &k2x2, {3839, 500}, {1, 500}, true, false},
    {"2x2: bottom of the overhang", &k2x2, {3, 1079}, {3, 1}, true, true},
    {"2x2: down past the offset", &k2x2, {5, 1079}, {5, 1079}, false, true},
    {"2x2: where four meet", &k2x2, {1922, 1080}, {1922, 1080}, false, false},
    {"2x2: top of the overhang below", &k2x2, {3840, 1080}, {3840, 2158}, true, false},
    {"2x2: a column through both rows", &k2x2, {1920, 2159}, {1920, 1}, true, false},
    {"2x2: across the seam", &k2x2, {1919, 500}, {1919, 500}, false, false},

    {"gap: left of the gap", &kGap, {1599, -500}, {1599, -500}, true, false},
    {"gap: right of the gap", &kGap, {1840, -500}, {1840, -500}, true, false},
    {"gap: upper row's right end", &kGap, {3439, -500}, {1, -500}, true, false},
    {"gap: upper row's left end", &kGap, {0, -500}, {3438, -500}, true, false},
    {"gap: top under the gap", &kGap, {1700, 0}, {1700, 1438}, true, false},
    {"gap: bottom under the gap", &kGap, {1700, 1439}, {1700, 1}, true, false},
    {"gap: bottom under the upper one", &kGap, {800, 1439}, {800, -1079}, true, false},
    {"gap: desktop's top", &kGap, {800, -1080}, {800, 1438}, true, false},

    {"portrait: below the primary", &kPortrait, {-500, 1500}, {-500, 1500}, false, false},
    {"portrait: right end below the primary", &kPortrait, {-1, 1500}, {-1079, 1500}, true, false},
    {"portrait: beside the primary", &kPortrait, {-1, 500}, {-1, 500}, false, false},
    {"portrait: its bottom", &kPortrait, {-500, 1719}, {-500, -199}, true, false},
    {"portrait: desktop's right end", &kPortrait, {1919, 500}, {-1079, 500}, true, false},
    {"portrait: corner", &kPortrait, {5, 1075}, {5, 1075}, false, true},
    {"portrait: left of the corner", &kPortrait, {-5, 1075}, {-5, 1075}, false, false},
    {"portrait: primary's bottom left", &kPortrait, {0, 1079}, {0, 1}, true, true},

    {"mixed DPI: at the seam", &kMixedDpi, {3839, 1000}, {3839, 1000}, false, false},
    {"mixed DPI: right end", &kMixedDpi, {5759, 500}, {1, 500}, true, false},
    {"mixed DPI: right end below the small one", &kMixedDpi, {3839, 1500}, {1, 1500}, true, false},
    {"mixed DPI: corner", &kMixedDpi, {9, 2151}, {9, 2151}, false, true},
    {"mixed DPI: above the corner", &kMixedDpi, {9, 2150}, {9, 2150}, false, false},
};

// One tick of each effect at a row's place, by some implementation.
struct Effects3 {
    std::function<os::Point(os::Point)> jump;
    std::function<bool(os::Point)> clearsVelocity;
    std::function<bool(os::Point)> inCorner;
};

// The rows an implementation gets wrong, by name and what it did. `seen`
// gets every row with where the jump left the cursor.
std::vector<std::string> Mismatches(const Effects3& e,
                                    const std::function<void(const Row&, os::Point)>& seen = nullptr) {
    std::vector<std::string> out;
    for (const Row& row : kRows) {
        sim::SetMonitors(*row.layout);
        const std::string at = std::string(row.name) + ": ";
        const os::Point p = e.jump(row.at);
        if (seen) seen(row, p);
        if (p != row.jumpsTo)
            out.push_back(at + "jumps to " + std::to_string(p.x) + "," + std::to_string(p.y));
        if (e.clearsVelocity(row.at) != row.outerEdge) out.push_back(at + "velocity");
        if (e.inCorner(row.at) != row.corner) out.push_back(at + "corner");
    }
    return out;
}

class DesktopTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        Start();
    }
    static void TickOf(TTimer* timer) {
        timer->SetEnabled(true);
        sim::Run(timer->Interval());
        timer->SetEnabled(false);
    }
    // The program's own ticks, from a fresh state at the row's place.
    static Effects3 Program() {
        return {
            [](os::Point at) {
                sim::MoveCursor(at.x, at.y);
                TickOf(Form1->timJump);
                return sim::Cursor();
            },
            [](os::Point at) {
                Form1->Inertia = {};
                Form1->Inertia.PrevX = at.x;
                Form1->Inertia.PrevY = at.y;
                Form1->Inertia.VelocityX = 50;
                sim::MoveCursor(at.x, at.y);
                TickOf(Form1->timInertia);
                return Form1->Inertia.VelocityX == 0;
            },
            [](os::Point at) {
                Form1->SaverCorner = {};
                sim::MoveCursor(at.x, at.y);
                TickOf(Form1->timSSaver);
                return Form1->SaverCorner.WasInCorner;
            },
        };
    }
};

// The simulated system's cursor under a layout read some other way.
struct SimIo {
    std::function<bool(Effects::TDesktop&)> layout;
    os::Point Read() const { return sim::Cursor(); }
    static void Set(os::Point p) { os::SetCursorPos(p.x, p.y); }
    bool ReadDesktop(Effects::TDesktop& d) const { return layout(d); }
    static int PrimaryHeight() { return os::GetSystemMetrics(os::SM_CYSCREEN); }
    static void StartScreenSaver() {}
};

// The effects' core ticks driven by `io`, the saver corner by `corner`.
Effects3 CoreWith(SimIo io, std::function<bool(os::Point)> corner) {
    return {
        [io](os::Point at) mutable {
            sim::MoveCursor(at.x, at.y);
            Effects::TJump{}.Tick(io);
            return sim::Cursor();
        },
        [io](os::Point at) mutable {
            Effects::TInertia inertia;
            inertia.PrevX = at.x;
            inertia.PrevY = at.y;
            inertia.VelocityX = 50;
            sim::MoveCursor(at.x, at.y);
            inertia.Tick(io);
            return inertia.VelocityX == 0;
        },
        std::move(corner),
    };
}

bool TrueCorner(os::Point at) {
    SimIo io{Effects::ReadDesktop};
    Effects::TSaverCorner saver;
    sim::MoveCursor(at.x, at.y);
    saver.Tick(io);
    return saver.WasInCorner;
}

// The desktop as the primary screen alone.
bool PrimaryOnly(Effects::TDesktop& d) {
    d.Clear();
    return d.Add({0, 0, os::GetSystemMetrics(os::SM_CXSCREEN), os::GetSystemMetrics(os::SM_CYSCREEN)});
}

// With POINTRIX_DESKTOP_PICTURE set to a folder, the rows of three layouts go
// there as the program played them, for scripts/desktop-picture to draw:
// one file a layout, "monitor L T R B", "jump X Y X' Y'" and "stay X Y".
std::function<void(const Row&, os::Point)> PictureWriter() {
    const char* dir = std::getenv("POINTRIX_DESKTOP_PICTURE");
    if (!dir) return nullptr;
    const std::pair<const Layout*, const char*> drawn[] = {{&kSide, "side"}, {&kLeft, "left"}, {&kGap, "gap"}};
    auto files = std::make_shared<std::map<const Layout*, std::ofstream>>();
    for (const auto& [layout, name] : drawn) {
        std::ofstream& f = (*files)[layout];
        f.open(std::string(dir) + "/" + name + ".txt");
        for (const sim::Monitor& m : *layout)
            f << "monitor " << m.rect.left << ' ' << m.rect.top << ' ' << m.rect.right << ' ' << m.rect.bottom << '\n';
    }
    return [files](const Row& row, os::Point to) {
        auto it = files->find(row.layout);
        if (it == files->end()) return;
        if (to == row.at)
            it->second << "stay " << row.at.x << ' ' << row.at.y << '\n';
        else
            it->second << "jump " << row.at.x << ' ' << row.at.y << ' ' << to.x << ' ' << to.y << '\n';
    };
}

TEST_F(DesktopTest, EveryLayoutFollowsTheRowAndColumnRule) {
    const std::vector<std::string> wrong = Mismatches(Program(), PictureWriter());
    EXPECT_TRUE(wrong.empty()) << ::testing::PrintToString(wrong);
    EXPECT_EQ(ErrorBoxes(), 0);
    EXPECT_EQ(sim::ScreenSaverRequests(), 0);
}

TEST_F(DesktopTest, TheCoreAloneGivesTheTable) {
    EXPECT_TRUE(Mismatches(CoreWith({Effects::ReadDesktop}, TrueCorner)).empty());
}

TEST_F(DesktopTest, EachPlantedFaultFailsARow) {
    struct Fault {
        const char* name;
        Effects3 effects;
        const char* failsRow;   // one row it must fail, at least
    };
    // Only the primary: every monitor edge wraps and clears the velocity.
    SimIo primaryOnly{PrimaryOnly};
    Effects3 innerVelocity = CoreWith({Effects::ReadDesktop}, TrueCorner);
    innerVelocity.clearsVelocity = CoreWith(primaryOnly, TrueCorner).clearsVelocity;
    Effects3 innerWrap = CoreWith({Effects::ReadDesktop}, TrueCorner);
    innerWrap.jump = CoreWith(primaryOnly, TrueCorner).jump;
    // The corner as everything left of and below the primary's corner.
    Effects3 saverElsewhere = CoreWith({Effects::ReadDesktop}, [](os::Point at) {
        return at.x < 10 && at.y > os::GetSystemMetrics(os::SM_CYSCREEN) - 10;
    });
    // The layout read once and kept.
    auto kept = std::make_shared<Effects::TDesktop>();
    Effects3 stale = CoreWith({[kept](Effects::TDesktop& d) {
                                  if (kept->Count() == 0 && !Effects::ReadDesktop(*kept)) return false;
                                  d = *kept;
                                  return true;
                              }},
                              TrueCorner);
    const Fault faults[] = {
        {"wrap at an inner edge", innerWrap, "side: into the second"},
        {"velocity cleared at an inner edge", innerVelocity, "side: into the second"},
        {"the saver on another monitor", saverElsewhere, "portrait: below the primary"},
        {"a stale layout", stale, "side: desktop's right end"},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        const std::vector<std::string> wrong = Mismatches(f.effects);
        const bool failsIt = std::any_of(wrong.begin(), wrong.end(), [&](const std::string& w) {
            return w.rfind(std::string(f.failsRow) + ": ", 0) == 0;
        });
        EXPECT_TRUE(failsIt) << ::testing::PrintToString(wrong);
    }
}

// The layout changes while the cursor glides: the next tick already has the
// new one, whether or not WM_DISPLAYCHANGE came first, and the cursor that
// the system moved is no push.
TEST_F(DesktopTest, ALayoutChangeInTheMiddleOfAGlide) {
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told ? "with WM_DISPLAYCHANGE" : "before its message");
        sim::SetMonitors(kSide);
        Form1->Inertia = {};
        Form1->Inertia.PrevX = 920;
        Form1->Inertia.PrevY = 300;
        sim::MoveCursor(1020, 300);   // a 100 px push toward the second monitor
        Form1->timInertia->SetEnabled(true);
        sim::Run(50);
        sim::Run(50);
        ASSERT_GT(sim::Cursor().x, 1024);   // glided onto it
        // The second monitor is unplugged: the system puts the cursor back on the primary.
        (told ? sim::SetMonitors : sim::SetMonitorsQuietly)(kOne);
        ASSERT_EQ(sim::Cursor().x, 1023);
        sim::ClearCursorMoves();
        for (int tick = 0; tick < 10; ++tick) sim::Run(50);
        Form1->timInertia->SetEnabled(false);
        EXPECT_EQ(Form1->Inertia.VelocityX, 0);
        EXPECT_EQ(sim::Cursor(), (os::Point{1023, 300}));
        EXPECT_EQ(sim::CursorMoves().front(), (os::Point{1023, 300}));
    }
    EXPECT_EQ(ErrorBoxes(), 0);
}

// A new primary while the cursor rests in the corner: the corner is the new
// primary's, and the count starts over there.
TEST_F(DesktopTest, ALayoutChangeWhileTheCursorSitsInTheCorner) {
    sim::SetMonitors(kOne);
    sim::MoveCursor(5, 765);
    Form1->timSSaver->SetEnabled(true);
    sim::Run(1000);
    ASSERT_TRUE(Form1->SaverCorner.WasInCorner);
    // A larger monitor becomes the primary; the old one, with the cursor on
    // it, now lies to its left.
    sim::SetMonitors({{{0, 0, 1920, 1080}}, {{-1024, 312, 0, 1080}}});
    sim::MoveCursor(-1019, 1077);
    sim::Run(1000);
    EXPECT_EQ(sim::ScreenSaverRequests(), 0);
    sim::MoveCursor(5, 1075);
    sim::Run(1000);
    EXPECT_EQ(sim::ScreenSaverRequests(), 0);
    sim::Run(1000);
    EXPECT_EQ(sim::ScreenSaverRequests(), 1);
    EXPECT_EQ(ErrorBoxes(), 0);
}

// No layout to be had: no monitor, a failed enumeration, more monitors than
// the program holds. The ticks then do nothing, and the cursor's way
// meanwhile counts as no push.
TEST_F(DesktopTest, WithNoLayoutTheTicksDoNothing) {
    Layout wall;
    for (int i = 0; i < Effects::kMaxMonitors + 1; ++i) wall.push_back({{i * 100, 0, i * 100 + 100, 768}});
    const std::function<void(bool)> outages[] = {
        [](bool on) { sim::SetMonitorsQuietly(on ? Layout{} : kOne); },
        [](bool on) {
            sim::SetMonitorsQuietly(kSide);
            sim::FailMonitorEnum(on);
        },
        [&wall](bool on) { sim::SetMonitorsQuietly(on ? wall : kOne); },
    };
    for (const auto& outage : outages) {
        sim::SetMonitorsQuietly(kOne);
        Form1->Inertia = {};
        Form1->Inertia.PrevX = 400;
        Form1->Inertia.PrevY = 300;
        outage(true);
        sim::MoveCursor(0, 300);
        sim::ClearCursorMoves();
        TickOf(Form1->timJump);
        EXPECT_TRUE(sim::CursorMoves().empty());
        sim::MoveCursor(430, 300);   // a push while nothing can be read
        TickOf(Form1->timInertia);
        EXPECT_TRUE(sim::CursorMoves().empty());
        sim::MoveCursor(5, -5);   // where a corner of no screen would be
        Form1->SaverCorner.WasInCorner = true;
        TickOf(Form1->timSSaver);
        EXPECT_EQ(sim::ScreenSaverRequests(), 0);
        sim::MoveCursor(430, 300);
        outage(false);
        TickOf(Form1->timInertia);
        EXPECT_EQ(Form1->Inertia.VelocityX, 0);
        EXPECT_EQ(sim::Cursor(), (os::Point{430, 300}));
    }
    EXPECT_EQ(ErrorBoxes(), 0);
}

}  // namespace
