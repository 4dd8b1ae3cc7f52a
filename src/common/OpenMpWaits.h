#pragma once

namespace qelo::common {

// ggml runs its compute threads on OpenMP (libgomp), whose waiting threads by default spin for some milliseconds
// at every barrier before they sleep. On a desktop busy with other work a spinning thread takes the processor
// from the very thread it waits for, and recognition slows down many times over; a thread that sleeps at once
// instead pays for a wake-up at each of the thousands of barriers of a quiet run. A spin of about a tenth of
// libgomp's covers the short waits of a quiet machine and gives the processor up early on a busy one.
//
// libgomp reads its settings once, while the program is being loaded: after the C library has set up the
// environment and before main() runs, so nothing the program does later changes them. Called first thing in
// main(), before any thread starts: when the user has set neither OMP_WAIT_POLICY nor GOMP_SPINCOUNT, the program
// image is started once more in the same process (same process id, same arguments) with the spin bounded. The
// second start takes the variable out of its own environment again, so child processes get the environment the
// user gave. Returns in the image that goes on. `spinCount` replaces the program's own count (benchmarks measure
// others with it).
void restartWithShortOpenMpWaits(char **argv, const char *spinCount = nullptr);

// True when the user chose how OpenMP's threads wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT), so it is kept.
bool openMpWaitsFromUser();

} // namespace qelo::common
