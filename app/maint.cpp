/*
 * Hands maint_program to run_on_linux with WiredLines::none and returns its exit code.
 */
#include "app/run_on_linux.h"
#include "tools/maint_main.h"

int main(int argc, char** argv) { return run_on_linux(argc, argv, maint_program, posix::WiredLines::none); }
