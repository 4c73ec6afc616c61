#include "runtime/Graphics.h"

// ---- TIcon ---------------------------------------------------------------------

TIcon::~TIcon() {
    if (FHandle) os::DestroyIcon(FHandle);
}

void TIcon::SetHandle(os::Handle h) {
    if (h == FHandle) return;
    FResourceName.clear();
    if (FHandle) os::DestroyIcon(FHandle);
    FHandle = h;
    Changed();
}

os::Handle TIcon::ReleaseHandle() {
    const os::Handle h = FHandle;
    if (!h) return 0;
    FHandle = 0;
    FResourceName.clear();
    Changed();
    return h;
}

void TIcon::Assign(TPersistent* Source) {
    if (!Source) {
        SetHandle(0);
        return;
    }
    if (auto* icon = dynamic_cast<TIcon*>(Source)) {
        if (icon == this) return;
        if (icon->Empty()) {
            SetHandle(0);
            return;
        }
        const os::Handle copy = os::CopyIcon(icon->Handle());
        if (!copy) RaiseLastOSError();
        const std::string name = icon->FResourceName;
        SetHandle(copy);
        FResourceName = name;
        return;
    }
    TPersistent::Assign(Source);
}

void TIcon::LoadFromResourceName(const std::string& name) {
    const os::Handle h = os::LoadIcon(os::ModuleInstance(), name);
    if (!h) RaiseLastOSError();
    SetHandle(h);
    FResourceName = name;
}

void TIcon::Changed() {
    if (OnChange) OnChange(this);
}

// ---- TFont ---------------------------------------------------------------------

void TFont::SetColor(TColor value) {
    if (value == FColor) return;
    FColor = value;
    if (OnChange) OnChange(this);
}

void TFont::Assign(TPersistent* Source) {
    if (auto* font = dynamic_cast<TFont*>(Source)) {
        SetColor(font->Color());
        return;
    }
    TPersistent::Assign(Source);
}
