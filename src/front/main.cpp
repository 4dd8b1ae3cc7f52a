// The `qelo` command: a dictation action is carried out here, with the C library alone, so that it reaches the
// running program within moments; any other command line becomes the program itself, in this same process.
#include "front/DictationCommand.h"
#include "front/Locations.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

int main(int argc, char *argv[])
{
    const std::string program = qelo::front::programBeside(qelo::front::ownExecutable());
    if (const std::optional<int> status = qelo::front::runDictationCommand(argc, argv, program))
        return *status;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "qelo: could not start %s: %s\n", program.c_str(), std::strerror(errno));
    return 127;
}
