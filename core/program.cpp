// Program entry that ignores its arguments and returns 0 at once.
int kolpMain(int, char**) { return 0; }
