// The process entry: hands control to the start-up.
#include "app/start_up.h"

int main(int argc, char** argv) { return zolvi::app::run(argc, argv); }
