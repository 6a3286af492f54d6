// Holds the precompiled header that the test executables reuse; it has no
// tests of its own.
