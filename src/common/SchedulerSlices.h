#pragma once

namespace qelo::common {

// The kernel's scheduler runs a thread for a time slice of about 3 ms before another ready thread of the same
// weight gets its turn. ggml's and ONNX Runtime's compute threads meet at a barrier after every operation, so on a
// machine busy with other programs one thread that loses its core holds all the others until its turn comes back.
// With a slice of a tenth of a millisecond that turn comes back many times sooner; the thread's share of the
// processor stays what it was. Measured with bench_whisper beside a busy process on every core, 6 threads: a
// minute of speech took 6.7-8.2 s instead of 9.1-10.8 s, 8 s of speech 3.3 s instead of 3.8-6.3 s (quiet the same
// either way). A single thread meets no barrier and gains nothing. Linux 6.12 and later honour the request; older
// kernels ignore it.
//
// Asks for short slices for the calling thread and every thread and program it starts afterwards (called first
// thing in main(), so every thread of the program has them). Returns whether the kernel took the request.
bool askForShortTimeSlices();

// Gives the calling thread, and what it starts afterwards, the scheduler's own slices again.
void useDefaultTimeSlices();

} // namespace qelo::common
