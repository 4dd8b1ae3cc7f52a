#pragma once

namespace qelo::speech {

// Starts the ggml runtime shared by whisper.cpp, llama.cpp and its multimodal library, once per process and
// from any thread: loads ggml's compute backends (the CPU one included, which must be there before a model
// loads), initialises llama.cpp, and sends the three libraries' logs to Qt as warnings, errors only.
void startGgmlRuntime();

} // namespace qelo::speech
