// Entry point of the program; the main window comes with the viewer core.
int main() { return 0; }
