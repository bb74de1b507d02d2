/*
 * Hands convert_program to run_on_linux with WiredLines::none and returns its exit code.
 */
#include "app/run_on_linux.h"
#include "tools/convert_main.h"

int main(int argc, char** argv) { return run_on_linux(argc, argv, convert_program, posix::WiredLines::none); }
