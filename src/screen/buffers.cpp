// BUFFERS: the scrollback store.
#include "screen/buffers.h"

namespace program {

char redisplaybuf[kRedisplayRows][kRedisplayColumns];
std::uint16_t redisplayptr = 0;
std::uint8_t rbuf[4000];

}  // namespace program
