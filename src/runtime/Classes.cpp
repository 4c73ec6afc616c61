#include "runtime/Classes.h"

#include <algorithm>

// ---- TPersistent -------------------------------------------------------------

void TPersistent::Assign(TPersistent* Source) {
    if (Source) {
        Source->AssignTo(this);
        return;
    }
    throw EConvertError(Format("%s を %s に代入できません。", "nil", ClassName()));
}

void TPersistent::AssignTo(TPersistent* Dest) {
    throw EConvertError(Format("%s を %s に代入できません。", ClassName(), Dest ? Dest->ClassName() : "nil"));
}

// ---- TComponent ----------------------------------------------------------------

namespace {

void Erase(std::vector<TComponent*>& list, TComponent* c) {
    auto it = std::find(list.begin(), list.end(), c);
    if (it != list.end()) list.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) : FOwner(nullptr) {
    if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
    FComponentState |= csDestroying;
    // Those who asked to hear of this one's end drop their references first,
    // while every other component is still alive.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        Erase(other->FFreeNotifies, this);
        // The owner's family hears of it below; once is enough.
        const bool family = FOwner && (other == FOwner || other->FOwner == FOwner);
        if (!family) other->Notification(this, opRemove);
    }
    if (FOwner) FOwner->RemoveComponent(this);
    // Reverse order of creation: later components may refer to earlier ones.
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        delete last;   // takes itself out of FComponents
    }
}

void TComponent::InsertComponent(TComponent* AComponent) {
    AComponent->FOwner = this;
    FComponents.push_back(AComponent);
    if (IsLoading()) AComponent->FComponentState |= csLoading;
    if (IsDesigning()) AComponent->FComponentState |= csDesigning;
    Notification(AComponent, opInsert);
    for (std::size_t i = 0; i < FComponents.size(); ++i)
        if (FComponents[i] != AComponent) FComponents[i]->Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
    Erase(FComponents, AComponent);
    AComponent->FOwner = nullptr;
    // The owner and the remaining family hear of the removal; a handler may
    // not free siblings, but the index check keeps a shrinking list safe.
    Notification(AComponent, opRemove);
    for (std::size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->Notification(AComponent, opRemove);
}

void TComponent::SetLoading(bool value) {
    if (value)
        FComponentState |= csLoading;
    else
        FComponentState &= static_cast<std::uint8_t>(~csLoading);
}

void TComponent::SetDesigning(bool value) {
    if (value)
        FComponentState |= csDesigning;
    else
        FComponentState &= static_cast<std::uint8_t>(~csDesigning);
    for (TComponent* c : FComponents) c->SetDesigning(value);
}

void TComponent::Loaded() { SetLoading(false); }

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
    if (Operation == opRemove) Erase(FFreeNotifies, AComponent);
}

void TComponent::FreeNotification(TComponent* AComponent) {
    if (!AComponent || AComponent == this) return;
    // Both sides keep the link, so whichever goes first tells the other; room
    // for both is made first, so that running out of memory leaves no half link.
    std::vector<TComponent*>& mine = FFreeNotifies;
    std::vector<TComponent*>& theirs = AComponent->FFreeNotifies;
    const bool addMine = std::find(mine.begin(), mine.end(), AComponent) == mine.end();
    const bool addTheirs = std::find(theirs.begin(), theirs.end(), this) == theirs.end();
    if (addMine) mine.reserve(mine.size() + 1);
    if (addTheirs) theirs.reserve(theirs.size() + 1);
    if (addMine) mine.push_back(AComponent);
    if (addTheirs) theirs.push_back(this);
}

// ---- TStringList -----------------------------------------------------------------

void TStringList::Assign(TPersistent* Source) {
    if (auto* list = dynamic_cast<TStringList*>(Source)) {
        if (list != this) FItems = list->FItems;
        return;
    }
    TPersistent::Assign(Source);
}
