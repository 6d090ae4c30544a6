// The telnet stream from a server, in pieces of any size, with terminal bytes
// sent in between: negotiation, subnegotiation and IAC doubling must never
// crash, and what reaches the terminal is never more than what came in.
//
// Input: pieces, each a length byte (the top bit: from the terminal instead
// of from the server) and that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "peripherals/modem/telnet_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t to_terminal = 0;
  std::size_t from_server = 0;
  peripherals::modem::TelnetSession session(
      [&](const std::uint8_t*, std::size_t n) { to_terminal += n; },
      [&](const std::uint8_t*, std::size_t) {});
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t head = data[at++];
    std::size_t length = head & 0x7F;
    if (length > size - at) length = size - at;
    if (head & 0x80) {
      session.send(data + at, length);
    } else {
      session.receive(data + at, length);
      from_server += length;
    }
    at += length;
  }
  // Telnet only ever removes bytes on the way in (IAC IAC is one 0xFF).
  if (to_terminal > from_server) std::abort();
  return 0;
}
