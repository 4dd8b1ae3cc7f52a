#pragma once

namespace qelo::common {

// ggml runs its compute threads on OpenMP (libgomp), whose waiting threads by default spin for some milliseconds
// at every barrier before they sleep. On a desktop busy with other work a spinning thread takes the processor
// from the very thread it waits for, and recognition slows down many times over; a thread that sleeps at once
// instead pays for a wake-up at each of the thousands of barriers of a quiet run. A spin of about a tenth of
// libgomp's covers the short waits of a quiet machine and gives the processor up early on a busy one.
//
// libgomp reads its settings once, in its initialiser, while the program is being loaded: after the C library
// has set up the environment and before main() runs. Nothing main() does changes them, and a variable that the
// executable's pre-initialisers put into the environment is lost again when the C library sets it up. So the
// program answers libgomp's question itself: a program that calls settleOpenMpWaits() links this file's getenv(),
// which the dynamic linker gives every library ahead of the C library's. Until settleOpenMpWaits() is called
// (first thing in main()) it answers a short spin count for GOMP_SPINCOUNT when the user has set neither
// OMP_WAIT_POLICY nor GOMP_SPINCOUNT; every other question, and every question after that, it answers from the
// environment as the C library does. The environment never holds the program's spin count, so child processes
// get the environment the user gave, and a user's GOMP_SPINCOUNT (which a benchmark can use to measure another
// count) is kept.
void settleOpenMpWaits();

// True when the user chose how OpenMP's threads wait (OMP_WAIT_POLICY or GOMP_SPINCOUNT), so it is kept.
bool openMpWaitsFromUser();

} // namespace qelo::common
