// BUFFERS: the scrollback store.
#pragma once
#include <cstdint>

namespace program {

constexpr int kRedisplayRows = 512;
constexpr int kRedisplayColumns = 80;

extern char redisplaybuf[kRedisplayRows][kRedisplayColumns];
extern std::uint16_t redisplayptr;
extern std::uint8_t rbuf[4000];

}  // namespace program
