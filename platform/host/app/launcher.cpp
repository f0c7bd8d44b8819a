// Stub: to be written.
int program_main();
int main() { return program_main(); }
