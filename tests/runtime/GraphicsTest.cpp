// Icons own their handles; fonts and icons tell of every change.
#include "runtime/Graphics.h"
#include "support/SimFixture.h"

namespace {

using GraphicsTest = SimTest;

TEST_F(GraphicsTest, IconOwnsCopiesAndReleases) {
    // The counts below are taken relative to this one, so the test does not depend on how many
    // icons exist already.
    const int base = sim::LiveIcons();   // the application's own
    int changes = 0;
    {
        TIcon a, b;
        a.OnChange = b.OnChange = [&](TObject*) { ++changes; };
        a.LoadFromResourceName("MAINICON");
        b.Assign(&a);
        EXPECT_NE(b.Handle(), a.Handle());
        EXPECT_EQ(sim::LiveIcons(), base + 2);

        const os::Handle kept = b.ReleaseHandle();
        EXPECT_TRUE(b.Empty());
        EXPECT_EQ(sim::LiveIcons(), base + 2);   // released, not destroyed
        // After ReleaseHandle the caller owns the handle; left alive, it would put the later
        // counts one too high.
        os::DestroyIcon(kept);

        b.Assign(&a);
        b.Assign(nullptr);   // empties and destroys
        EXPECT_EQ(sim::LiveIcons(), base + 1);
        // One each for the load, the first copy, the release, the second copy and the emptying.
        EXPECT_EQ(changes, 5);
    }
    EXPECT_EQ(sim::LiveIcons(), base);
}

TEST_F(GraphicsTest, AMissingIconResourceRaises) {
    TIcon icon;
    EXPECT_THROW(icon.LoadFromResourceName("NOSUCHICON"), EOSError);
    EXPECT_TRUE(icon.Empty());
}

TEST_F(GraphicsTest, FontColourChangesAreAnnouncedOnce) {
    TFont a, b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(a.Color(), clWindowText);
    a.SetColor(clBlack);
    b.Assign(&a);
    b.Assign(&a);
    EXPECT_EQ(b.Color(), clBlack);
    // The second Assign brings the colour b already has, so it is silent. a has no handler and
    // adds nothing.
    EXPECT_EQ(changes, 1);
    TIcon icon;
    EXPECT_THROW(b.Assign(&icon), EConvertError);
}

}  // namespace
