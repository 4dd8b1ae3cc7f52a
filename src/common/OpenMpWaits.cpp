#include "common/OpenMpWaits.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace qelo::common {

namespace {

constexpr char spinVariable[] = "GOMP_SPINCOUNT";
// About a tenth of libgomp's own default, measured with bench_whisper against shorter and longer spins.
char shortSpin[] = "30000";

std::atomic<bool> loading{true};

// The value of `name` in the environment, found as the C library finds it.
char *environmentValue(const char *name)
{
    const size_t length = std::strlen(name);
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return *entry + length + 1;
    }
    return nullptr;
}

bool userChoseWaits()
{
    return environmentValue("OMP_WAIT_POLICY") || environmentValue(spinVariable);
}

} // namespace

void settleOpenMpWaits()
{
    loading.store(false, std::memory_order_relaxed);
}

bool openMpWaitsFromUser()
{
    return userChoseWaits();
}

} // namespace qelo::common

// Every library's getenv() while the program loads and after; see settleOpenMpWaits(). Before the C library has
// set up the environment nothing is answered, as the C library would answer then.
extern "C" char *getenv(const char *name) noexcept
{
    using namespace qelo::common;
    if (char *value = environmentValue(name))
        return value;
    if (environ && loading.load(std::memory_order_relaxed) && std::strcmp(name, spinVariable) == 0
        && !userChoseWaits())
        return shortSpin;
    return nullptr;
}
