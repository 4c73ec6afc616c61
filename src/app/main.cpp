/*
 * Runs the whole program through RunProgram, whose result becomes the process exit code.
 */
#include "app/Program.h"

int main() { return RunProgram(); }
