// The code of the test plug-in bundle: two exported functions and one that is not exported.

extern "C" {

__attribute__((visibility("default"))) int FixtureAnswer() {
    return 42;
}

__attribute__((visibility("default"))) int FixtureTwice(int value) {
    return 2 * value;
}

int FixtureHidden() {
    return 7;
}

} // extern "C"
