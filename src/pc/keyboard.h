// The BIOS keyboard buffer: key words with the scan code in the high byte and
// the character in the low byte (0 for an extended key). Filled by the display
// (or a test), emptied by the program's key services.
#pragma once
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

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

// Key words of the keys the program and the tests use.
namespace key {
constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}
constexpr std::uint16_t kEsc = word(0x01, 27);
constexpr std::uint16_t kBackspace = word(0x0E, 8);
constexpr std::uint16_t kTab = word(0x0F, 9);
constexpr std::uint16_t kShiftTab = word(0x0F, 0);
constexpr std::uint16_t kEnter = word(0x1C, 13);
constexpr std::uint16_t kSpace = word(0x39, ' ');
constexpr std::uint16_t kF1 = word(0x3B, 0);
constexpr std::uint16_t kF2 = word(0x3C, 0);
constexpr std::uint16_t kF3 = word(0x3D, 0);
constexpr std::uint16_t kF4 = word(0x3E, 0);
constexpr std::uint16_t kF5 = word(0x3F, 0);
constexpr std::uint16_t kF6 = word(0x40, 0);
constexpr std::uint16_t kF7 = word(0x41, 0);
constexpr std::uint16_t kF8 = word(0x42, 0);
constexpr std::uint16_t kF9 = word(0x43, 0);
constexpr std::uint16_t kF10 = word(0x44, 0);
constexpr std::uint16_t kF11 = word(0x85, 0);
constexpr std::uint16_t kF12 = word(0x86, 0);
constexpr std::uint16_t kHome = word(0x47, 0);
constexpr std::uint16_t kUp = word(0x48, 0);
constexpr std::uint16_t kPgUp = word(0x49, 0);
constexpr std::uint16_t kLeft = word(0x4B, 0);
constexpr std::uint16_t kRight = word(0x4D, 0);
constexpr std::uint16_t kEnd = word(0x4F, 0);
constexpr std::uint16_t kDown = word(0x50, 0);
constexpr std::uint16_t kPgDn = word(0x51, 0);
constexpr std::uint16_t kIns = word(0x52, 0);
constexpr std::uint16_t kDel = word(0x53, 0);
// The key word of a printable character or control code as a US keyboard
// sends it (scan code of its key, the character in the low byte).
std::uint16_t for_char(std::uint8_t ch);
}  // namespace key

}  // namespace pc
