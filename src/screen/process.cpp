// PROCESS: writes one host line to the page and the scrollback store.
#include "screen/process.h"

#include <cstring>

#include "dos/conio.h"
#include "screen/buffers.h"
#include "screen/window.h"
#include "serial/async.h"

namespace program {

void process_string(const char* s) {
  // A digit-led line carries a two-character prefix from the host; a lone
  // digit has nothing after it to drop.
  if (*s >= '0' && *s <= '9') {
    ++s;
    if (*s != '\0') ++s;
  }
  while (*s != '\0') {
    char* row = redisplaybuf[redisplayptr];
    int count = 0;
    while (*s != '\0' && count < kRedisplayColumns) {
      row[count++] = *s;
      if (*s == '\t')
        do_tab();
      else
        pc::putch(static_cast<unsigned char>(*s));
      ++s;
    }
    pc::clreol();
    pc::cputs("\r\n");
    pc::clreol();
    std::memset(row + count, ' ', kRedisplayColumns - count);
    redisplayptr = wrap(redisplayptr, kRedisplayRows - 1);
  }
}

}  // namespace program
