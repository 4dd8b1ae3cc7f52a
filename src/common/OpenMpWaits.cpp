#include "common/OpenMpWaits.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <unistd.h>

namespace qelo::common {

namespace {

bool userChosePolicy = false;
// The environment libgomp's start-up reads, in static memory: it must last as long as the program.
char *environmentForOpenMp[8192];

// Runs from the executable's pre-initialisation array, which the dynamic loader calls before the constructors of
// any shared library, libgomp's included. At that point the C library has not yet set up the program's own
// environment (getenv and setenv do not work); `environment` is the one the program was started with. libgomp's
// start-up reads `environ`, so for that moment it is pointed at a copy with the variable added; the C library
// then sets up the program's environment from the original before main(), so no child process inherits it.
// Only an executable's array runs, so this file is linked into programs, never into a shared library.
void preferPassiveWaits(int, char **, char **environment)
{
    static char passive[] = "OMP_WAIT_POLICY=PASSIVE";
    size_t count = 0;
    for (; environment && environment[count]; ++count) {
        if (std::strncmp(environment[count], "OMP_WAIT_POLICY=", 16) == 0)
            userChosePolicy = true;
    }
    if (userChosePolicy)
        return;
    if (count + 2 > std::size(environmentForOpenMp))
        return;
    std::copy_n(environment, count, environmentForOpenMp);
    environmentForOpenMp[count] = passive;
    environ = environmentForOpenMp;
}

[[gnu::used, gnu::section(".preinit_array")]] void (*const preferPassiveWaitsAtLoad)(int, char **, char **) =
    preferPassiveWaits;

} // namespace

bool openMpWaitPolicyFromUser()
{
    return userChosePolicy;
}

} // namespace qelo::common
