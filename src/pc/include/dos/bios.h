// The BIOS keyboard call as a DOS compiler's bios.h gives it, with its
// command numbers, the scan codes of the keys and their key words: the scan
// code in the high byte, the character in the low byte (0 for an extended
// key).
#pragma once
#include <cstdint>

namespace pc {

namespace bios {
constexpr int kReadKey = 0;     // waits for a key and takes its key word
constexpr int kPeekKey = 1;     // the waiting key's word, left in the buffer; 0 for none
constexpr int kShiftState = 2;  // the shift keys held
}  // namespace bios

// bioskey(kPeekKey) blocks while nothing has happened since the last look
// (the idle rule); any key, interrupt or timer ends the block.
int bioskey(int command);
// Puts a key word that bioskey gave back in front of the keyboard buffer, to
// be the next key read (ungetch for whole key words). Returns 0 when the
// buffer is full and the key is lost.
int ungetkey(int key_word);

// Scan codes of the keys the program and the tests use.
namespace scan {
constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kBackspace = 0x0E;
constexpr std::uint8_t kTab = 0x0F;  // Shift+Tab too, with character 0
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kSpace = 0x39;
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kF2 = 0x3C;
constexpr std::uint8_t kF3 = 0x3D;
constexpr std::uint8_t kF4 = 0x3E;
constexpr std::uint8_t kF5 = 0x3F;
constexpr std::uint8_t kF6 = 0x40;
constexpr std::uint8_t kF7 = 0x41;
constexpr std::uint8_t kF8 = 0x42;
constexpr std::uint8_t kF9 = 0x43;
constexpr std::uint8_t kF10 = 0x44;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPgUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kDel = 0x53;
}  // namespace scan

// Key words of those keys.
namespace key {
constexpr std::uint16_t word(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<std::uint16_t>(scan << 8 | ch);
}
constexpr std::uint16_t kEsc = word(scan::kEsc, 27);
constexpr std::uint16_t kBackspace = word(scan::kBackspace, 8);
constexpr std::uint16_t kTab = word(scan::kTab, 9);
constexpr std::uint16_t kShiftTab = word(scan::kTab, 0);
constexpr std::uint16_t kEnter = word(scan::kEnter, 13);
constexpr std::uint16_t kSpace = word(scan::kSpace, ' ');
constexpr std::uint16_t kF1 = word(scan::kF1, 0);
constexpr std::uint16_t kF2 = word(scan::kF2, 0);
constexpr std::uint16_t kF3 = word(scan::kF3, 0);
constexpr std::uint16_t kF4 = word(scan::kF4, 0);
constexpr std::uint16_t kF5 = word(scan::kF5, 0);
constexpr std::uint16_t kF6 = word(scan::kF6, 0);
constexpr std::uint16_t kF7 = word(scan::kF7, 0);
constexpr std::uint16_t kF8 = word(scan::kF8, 0);
constexpr std::uint16_t kF9 = word(scan::kF9, 0);
constexpr std::uint16_t kF10 = word(scan::kF10, 0);
constexpr std::uint16_t kF11 = word(scan::kF11, 0);
constexpr std::uint16_t kF12 = word(scan::kF12, 0);
constexpr std::uint16_t kHome = word(scan::kHome, 0);
constexpr std::uint16_t kUp = word(scan::kUp, 0);
constexpr std::uint16_t kPgUp = word(scan::kPgUp, 0);
constexpr std::uint16_t kLeft = word(scan::kLeft, 0);
constexpr std::uint16_t kRight = word(scan::kRight, 0);
constexpr std::uint16_t kEnd = word(scan::kEnd, 0);
constexpr std::uint16_t kDown = word(scan::kDown, 0);
constexpr std::uint16_t kPgDn = word(scan::kPgDn, 0);
constexpr std::uint16_t kIns = word(scan::kIns, 0);
constexpr std::uint16_t kDel = word(scan::kDel, 0);
}  // namespace key

}  // namespace pc
