// The host's byte stream into the whole program, headless on the virtual PC
// with the test clock, in terminal or client mode, with the program's keys
// (pages, viewer, menus) pressed in between.
//
// Input: the first byte's low bit picks the mode (0 terminal, 1 client).
// After it, 0xFF introduces a key (the next byte picks it); every other byte,
// and 0xFF 0xFF, is sent by the host.
#include <cstddef>
#include <cstdint>
#include <string>

#include "key_table.h"
#include "main/state.h"
#include "support/program.h"
#include "support/program_globals.h"

namespace {

constexpr std::uint8_t kKeyPrefix = 0xFF;
constexpr std::size_t kMaxChunk = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  support::restore_program_globals();
  support::Program p;
  p.start();
  if (data[0] & 1) program::mode = 2;  // what the Mode menu sets

  std::string chunk;
  auto send_chunk = [&] {
    if (!chunk.empty() && !p.finished()) p.host(chunk);
    chunk.clear();
  };
  for (std::size_t i = 1; i < size && !p.finished(); ++i) {
    const std::uint8_t byte = data[i];
    if (byte == kKeyPrefix && i + 1 < size) {
      ++i;
      if (data[i] != kKeyPrefix) {
        send_chunk();
        p.key(fuzz::key_from_byte(data[i]));
        continue;
      }
    }
    chunk.push_back(static_cast<char>(byte));
    if (chunk.size() >= kMaxChunk) send_chunk();
  }
  send_chunk();
  return 0;
}
