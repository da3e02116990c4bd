namespace zolvi::shell {
int run(int, char**) { return 0; }
}  // namespace zolvi::shell
