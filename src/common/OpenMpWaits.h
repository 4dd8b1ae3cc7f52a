#pragma once

namespace qelo::common {

// ggml runs its compute threads on OpenMP (libgomp), whose threads by default spin at every barrier before they
// sleep. On a desktop busy with other work a spinning thread takes the processor from the very thread it waits
// for, and recognition slows down many times over. libgomp reads OMP_WAIT_POLICY once, while the program is
// being loaded and before main() runs, so a program that links OpenMpWaits.cpp shows it the variable set to
// PASSIVE (threads sleep as soon as they wait) ahead of every library's start-up; a value the user set is kept.
// The program's own environment, which child processes inherit, stays as it was given.

// True when OMP_WAIT_POLICY was set before the program started, so it is the user's choice, not ours.
bool openMpWaitPolicyFromUser();

} // namespace qelo::common
