// The process's time zone, fixed once at start.
//
// Without TZ in the environment the C library looks at /etc/localtime again on every conversion to
// local time (each mktime, which every local QDateTime made from a date and a time calls, and the
// embedded engine's own), a file-system walk per call: a page of receivables converting a few dates a
// row spent most of its time there. Naming the zone once keeps every conversion in memory.
//
// Invariants:
// - A TZ the environment already has is left as it is (the tests pin theirs).
// - The zone named is the one the machine is set to, so local times are what they were.
// - Runs before any thread starts (it changes the environment).
#pragma once

namespace kv::core {

// Sets TZ to the machine's zone when it is unset.
void FixarFusoHorario();

}  // namespace kv::core
