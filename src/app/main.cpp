// The program block.
#include "app/Unit1.h"
#include "runtime/Forms.h"

int main() {
    InitRuntime();
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    DoneRuntime();
    Form1 = nullptr;
    return 0;
}
