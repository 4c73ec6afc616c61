// Ownership, notifications and the loading state of components.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "runtime/Classes.h"

namespace {

// Records what it is told and when it goes.
class Probe : public TComponent {
public:
    // The owner goes to the base constructor before Name is set, so whatever TComponent does with
    // the owner there still sees an empty name.
    Probe(TComponent* owner, std::string name, std::vector<std::string>& log) : TComponent(owner), FLog(log) {
        Name = std::move(name);
    }
    // This body runs before TComponent's destructor, so "~name" enters the log ahead of the
    // removal notices sent from there.
    ~Probe() override { FLog.push_back("~" + Name); }
    // Only removals are logged; other operations pass to the base and leave no entry. c is already
    // being destroyed here, but Name is an inherited member, so it can still be read after Probe's
    // own destructor body has run.
    void Notification(TComponent* c, TOperation op) override {
        TComponent::Notification(c, op);
        if (op == opRemove) FLog.push_back(Name + " hears " + c->Name + " go");
    }
    void Loaded() override {
        TComponent::Loaded();
        FLog.push_back(Name + " loaded");
    }

private:
    // A reference, written to even from the destructor, so each test declares its log before the
    // probes and it outlives them.
    std::vector<std::string>& FLog;
};

TEST(Component, OwnerDestroysInReverseOrderAndTheFamilyHearsEachGo) {
    std::vector<std::string> log;
    auto* owner = new Probe(nullptr, "form", log);
    // No pointer is kept: the owner frees all three, and deleting one here as well would have to
    // come before the owner goes.
    new Probe(owner, "a", log);
    new Probe(owner, "b", log);
    new Probe(owner, "c", log);
    log.clear();
    delete owner;
    // The owner's own override is gone by the time its components go, so
    // only the remaining siblings report.
    EXPECT_EQ(log, (std::vector<std::string>{"~form", "~c", "a hears c go", "b hears c go", "~b", "a hears b go", "~a"}));
}

TEST(Component, FreeingOneTellsOwnerSiblingsAndSubscribersOnce) {
    std::vector<std::string> log;
    Probe owner(nullptr, "form", log);
    Probe outsider(nullptr, "outsider", log);
    auto* menu = new Probe(&owner, "menu", log);
    auto* tray = new Probe(&owner, "tray", log);
    menu->FreeNotification(&outsider);
    menu->FreeNotification(tray);   // a sibling asking too hears it only once
    log.clear();
    delete menu;
    // The outside subscriber comes first, then the owner, then the sibling. tray qualifies twice,
    // as sibling and as subscriber, yet has one entry.
    EXPECT_EQ(log, (std::vector<std::string>{"~menu", "outsider hears menu go", "form hears menu go",
                                             "tray hears menu go"}));
    // tray was at index 1 and moves down to 0 once menu has left the list.
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), tray);
}

TEST(Component, SubscriberThatGoesFirstIsForgotten) {
    std::vector<std::string> log;
    auto watched = std::make_unique<Probe>(nullptr, "watched", log);
    {
        Probe watcher(nullptr, "watcher", log);
        watched->FreeNotification(&watcher);
    }
    // Only watched was asked to notify, yet it hears of the watcher's end: the link is kept on
    // both sides.
    EXPECT_EQ(log, (std::vector<std::string>{"~watcher", "watched hears watcher go"}));
    watched.reset();   // would tell the freed watcher if the link were one-sided
    EXPECT_EQ(log.back(), "~watched");
}

TEST(Component, ComponentsCreatedWhileTheOwnerLoadsAreLoading) {
    std::vector<std::string> log;
    Probe owner(nullptr, "form", log);
    // The loading state is taken from the owner at construction. Switching it off for the owner
    // does not clear it in a, which stays loading until its own Loaded call.
    owner.SetLoading(true);
    auto* a = new Probe(&owner, "a", log);
    owner.SetLoading(false);
    auto* b = new Probe(&owner, "b", log);
    EXPECT_TRUE(a->IsLoading());
    EXPECT_FALSE(b->IsLoading());
    a->Loaded();
    EXPECT_FALSE(a->IsLoading());

    // Unlike loading, designing reaches the components already owned as well as those created
    // later.
    owner.SetDesigning(true);
    EXPECT_TRUE(a->IsDesigning() && b->IsDesigning());
    EXPECT_TRUE((new Probe(&owner, "c", log))->IsDesigning());
}

TEST(Persistent, AssignBetweenUnrelatedClassesRaisesWithBothNames) {
    TStringList list;
    TComponent component(nullptr);
    try {
        // The message names the source first and the target second.
        list.Assign(&component);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "TComponent を TStringList に代入できません。");
    }
}

TEST(Persistent, StringListAssignCopies) {
    TStringList a, b;
    a.Add("x");
    a.Add("y");
    b.Add("old");
    // Assign replaces: "old" is gone, so the count is 2 and not 3.
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Strings(1), "y");
    // A copy that cleared the target first would empty the list here, since source and target are
    // the same object.
    b.Assign(&b);
    EXPECT_EQ(b.Count(), 2);
}

}  // namespace
