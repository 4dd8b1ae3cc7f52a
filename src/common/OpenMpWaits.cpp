#include "common/OpenMpWaits.h"

#include <cstdlib>

#include <unistd.h>

namespace qelo::common {

namespace {

constexpr char spinVariable[] = "GOMP_SPINCOUNT";
// About a tenth of libgomp's own default, measured with bench_whisper against shorter and longer spins.
constexpr char shortSpin[] = "30000";
// Tells the restarted image that the spin count is ours, to be taken out of the environment again.
constexpr char restartedVariable[] = "QELO_OPENMP_WAITS_SET";

bool userChoseWaits = false;

void forgetOurWaits()
{
    unsetenv(spinVariable);
    unsetenv(restartedVariable);
}

} // namespace

void restartWithShortOpenMpWaits(char **argv, const char *spinCount)
{
    if (std::getenv(restartedVariable)) {
        forgetOurWaits();
        return;
    }
    if (std::getenv("OMP_WAIT_POLICY") || std::getenv(spinVariable)) {
        userChoseWaits = true;
        return;
    }
    setenv(spinVariable, spinCount ? spinCount : shortSpin, 1);
    setenv(restartedVariable, "1", 1);
    execv("/proc/self/exe", argv);
    // The image could not be started again (no /proc): go on with libgomp's own waiting.
    forgetOurWaits();
}

bool openMpWaitsFromUser()
{
    return userChoseWaits;
}

} // namespace qelo::common
