#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qelo::front {

// The SHA-1 digest of `data`. The instance's socket is named after it; nothing here relies on its strength.
std::array<std::uint8_t, 20> sha1(std::string_view data);

} // namespace qelo::front
