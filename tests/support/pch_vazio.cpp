// Holds the test programs' shared precompiled headers; nothing else.
