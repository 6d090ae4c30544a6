// The BIOS keyboard buffer, and the key words a US keyboard gives for the
// characters and control codes.
#include "pc/keyboard.h"

#include <cstring>

namespace pc {

bool Keyboard::push(std::uint16_t key_word) {
  std::function<void()> listener;
  {
    MutexLock lock(mutex_);
    if (words_.size() >= kCapacity) return false;
    words_.push_back(key_word);
    size_.store(words_.size(), std::memory_order_release);
    listener = listener_;
  }
  // Told outside the lock: the machine's wake-up may look at the buffer.
  if (listener) listener();
  return true;
}

bool Keyboard::put_back(std::uint16_t key_word) {
  MutexLock lock(mutex_);
  if (words_.size() >= kCapacity) return false;
  words_.push_front(key_word);
  size_.store(words_.size(), std::memory_order_release);
  return true;
}

std::optional<std::uint16_t> Keyboard::peek() const {
  MutexLock lock(mutex_);
  if (words_.empty()) return std::nullopt;
  return words_.front();
}

std::optional<std::uint16_t> Keyboard::pop() {
  MutexLock lock(mutex_);
  if (words_.empty()) return std::nullopt;
  std::uint16_t word = words_.front();
  words_.pop_front();
  size_.store(words_.size(), std::memory_order_release);
  return word;
}

bool Keyboard::empty() const { return size_.load(std::memory_order_acquire) == 0; }

void Keyboard::set_listener(std::function<void()> listener) {
  MutexLock lock(mutex_);
  listener_ = std::move(listener);
}

namespace key {
namespace {

// The printable characters of each key row, unshifted and shifted, with the
// scan code of the row's first key.
struct KeyRow {
  std::uint8_t first_scan;
  const char* plain;
  const char* shifted;
};

constexpr KeyRow kRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

std::uint8_t scan_of_printable(char ch) {
  if (ch == ' ') return scan::kSpace;
  for (const KeyRow& row : kRows) {
    for (const char* keys : {row.plain, row.shifted}) {
      if (const char* at = std::strchr(keys, ch)) {
        return static_cast<std::uint8_t>(row.first_scan + (at - keys));
      }
    }
  }
  return 0;
}

}  // namespace

std::uint16_t for_char(std::uint8_t ch) {
  switch (ch) {
    case 8: return kBackspace;
    case 9: return kTab;
    case 13: return kEnter;
    case 27: return kEsc;
    case 127: return word(scan::kBackspace, 127);  // Ctrl+Backspace
    case 0: return word(0x03, 0);                  // Ctrl+2
    case 28: return word(0x2B, 28);                // Ctrl+backslash
    case 29: return word(0x1B, 29);                // Ctrl+]
    case 30: return word(0x07, 30);                // Ctrl+6
    case 31: return word(0x0C, 31);                // Ctrl+-
    default: break;
  }
  if (ch >= 1 && ch <= 26) {
    // Ctrl+letter: the letter's key with the letter's control code.
    return word(scan_of_printable(static_cast<char>('a' + ch - 1)), ch);
  }
  if (ch >= 32 && ch < 127) return word(scan_of_printable(static_cast<char>(ch)), ch);
  // No key gives the upper half of the code page; Alt and the keypad do,
  // with scan code 0.
  return word(0, ch);
}

}  // namespace key
}  // namespace pc
