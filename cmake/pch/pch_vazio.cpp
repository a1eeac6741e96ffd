// Holds a shared precompiled header; nothing else.
