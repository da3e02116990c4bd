// The process entry: hands control to the shell's run routine.
#include "shell/app.h"

int main(int argc, char** argv) { return zolvi::shell::run(argc, argv); }
