/*
 * Hands usered_program to run_on_linux, leaving the lines at the default, WiredLines::wired.
 */
#include "app/run_on_linux.h"
#include "editor/usered_main.h"

int main(int argc, char** argv) { return run_on_linux(argc, argv, usered_program); }
