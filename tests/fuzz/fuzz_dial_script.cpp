// dial.cmd run by Auto Dial in the whole program, with a host that answers
// every line the script transmits.
//
// Input: the script, then a NUL, then what the host answers to each CR the
// program sends (up to kMaxAnswers times). Esc is pressed once the script
// waits for text that does not come, which abandons the rest of it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "pc/keyboard.h"
#include "program/fixtures/temp_current_dir.h"
#include "support/program.h"
#include "support/program_globals.h"

namespace {

constexpr std::size_t kMaxAnswer = 256;
constexpr int kMaxAnswers = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto* text = reinterpret_cast<const char*>(data);
  const auto* nul = static_cast<const char*>(std::memchr(text, 0, size));
  const std::size_t script_size = nul ? static_cast<std::size_t>(nul - text) : size;
  const std::string answer = nul ? std::string(nul + 1, text + size).substr(0, kMaxAnswer) : "";
  // The program reads dial.cmd from the current directory: one of the
  // input's own, removed with it, so that a run leaves nothing behind and
  // libFuzzer's own files land where it was started.
  fixtures::TempCurrentDir dir;
  dir.write("dial.cmd", std::string_view(text, script_size));

  support::restore_program_globals();
  support::Program p;
  p.start();
  int answers = 0;
  p.line().set_responder([&](std::uint8_t byte) {
    if (byte == '\r' && !answer.empty() && answers++ < kMaxAnswers) p.line().inject(answer);
  });
  // The Dialing menu opens on Auto Dial.
  p.keys({pc::key::kF10, pc::key::kEnter});
  // A script still waiting for text is abandoned, with the rest of it, by Esc.
  if (!p.finished()) p.key(pc::key::kEsc);
  p.line().set_responder(nullptr);
  return 0;
}
