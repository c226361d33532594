/*
 * Hands the command line to the shell's run and returns its exit status.
 */
#include "shell/shell.h"

int main(int argc, char** argv) { return quillbay::shell::run(argc, argv); }
