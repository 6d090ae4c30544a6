// The BIOS keyboard buffer: key words with the scan code in the high byte and
// the character in the low byte (0 for an extended key). Filled by the display
// (or a test), emptied by the program's key services. The key words of named
// keys are in dos/bios.h.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "dos/bios.h"
#include "pc/mutex.h"
#include "pc/thread_annotations.h"

namespace pc {

class Keyboard {
 public:
  static constexpr std::size_t kCapacity = 256;

  // False when the buffer is full: the key is dropped, as a BIOS does.
  bool push(std::uint16_t key_word);
  // Puts a key the CPU took back in front, to be taken next. False when the
  // buffer has filled meanwhile: the key is dropped. The listener is not
  // told; the CPU that puts it back knows.
  bool put_back(std::uint16_t key_word);
  std::optional<std::uint16_t> peek() const;
  std::optional<std::uint16_t> pop();
  bool empty() const;
  // Told after every push that was kept (the machine's wake-up).
  void set_listener(std::function<void()> listener);

 private:
  mutable Mutex mutex_;
  std::deque<std::uint16_t> words_ GUARDED_BY(mutex_);
  // words_.size(), for empty() without the lock: the CPU asks on every poll.
  std::atomic<std::size_t> size_{0};
  std::function<void()> listener_ GUARDED_BY(mutex_);
};

namespace key {
// The key word of a printable character or control code as a US keyboard
// sends it (scan code of its key, the character in the low byte).
std::uint16_t for_char(std::uint8_t ch);
}  // namespace key

}  // namespace pc
