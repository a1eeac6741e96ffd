// Time limits that a test sets for the program under test.
#pragma once

namespace kv::test {

// A time limit or delay a test sets for the program under test (a client time-out, a scripted pause
// of a stand-in), stretched in the sanitizer build, whose instrumented programs and TLS handshakes run
// several times slower; the ratios between the figures of a test stay as they are.
constexpr int TestMs(int ms) {
#if defined(__SANITIZE_ADDRESS__)
  return ms * 4;
#else
  return ms;
#endif
}

}  // namespace kv::test
