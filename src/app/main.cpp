// The program block.
#include "runtime/Forms.h"

namespace {
class TMainForm : public TForm {
public:
    explicit TMainForm(TComponent* AOwner) : TForm(AOwner) {
        BeginLoading();
        OnCreate = [](TObject*) { Application->ShowMainForm = false; };
        EndLoading();
    }
};
}  // namespace

int main() {
    InitRuntime();
    Application->Initialize();
    TMainForm* form = nullptr;
    Application->CreateForm(form);
    Application->Run();
    DoneRuntime();
    return 0;
}
