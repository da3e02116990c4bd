// The process entry: hands control to the shell's run routine.
namespace zolvi::shell {
int run(int argc, char** argv);
}

int main(int argc, char** argv) { return zolvi::shell::run(argc, argv); }
