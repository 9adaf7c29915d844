// Hands the command line to kolpMain and returns its exit code.
int kolpMain(int argc, char** argv);
int main(int argc, char** argv) { return kolpMain(argc, argv); }
