// Linked into the exe only, like lean_cxxrt.cpp: two pieces of the MinGW
// start-up code that this exe does not need, each of which brought its own
// error printing along (about 3 KB on i686).
#include <cstdlib>

extern "C" {

// The linker's list of run-time ("pseudo") relocations: data a program
// imports from a DLL through MinGW's auto-import. This exe imports only
// functions, so the list is empty and MinGW's relocator (with its
// section walker and its printf of errors) would have nothing to do. Should
// the list ever fill, the exe stops at once rather than run with unpatched
// addresses; the start-up tests see it.
extern char __RUNTIME_PSEUDO_RELOC_LIST__;
extern char __RUNTIME_PSEUDO_RELOC_LIST_END__;

void _pei386_runtime_relocator(void) {
    if (&__RUNTIME_PSEUDO_RELOC_LIST_END__ != &__RUNTIME_PSEUDO_RELOC_LIST__) std::abort();
}

// The floating-point library's error hook. MinGW's prints the error to
// stderr, which a GUI exe does not have; both answer 0 (the library sets
// errno and returns its default).
struct _exception;
int _matherr(struct _exception*) { return 0; }

}  // extern "C"
