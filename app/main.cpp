// Corvanel Lite: the hot-key screen-capture program.

int main() {
    return 0;
}
