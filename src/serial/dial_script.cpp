// MODEM: the dial script, dial.cmd run line by line.
#include <cstring>

#include "pc/conio.h"
#include "pc/dos_io.h"
#include "pc/services.h"
#include "serial/async.h"
#include "serial/modem.h"
#include "pc/control_codes.h"

namespace program {

char command[80];

namespace {

constexpr const char* kScriptName = "dial.cmd";
constexpr unsigned kPauseMs = 1000;
constexpr int kEsc = pc::code::kEscape;
constexpr int kBiosKeyWaiting = 1;
constexpr int kBiosKeyRead = 0;

constexpr int kPartASize = 10;
constexpr int kPartBSize = 70;
constexpr int kWaitSize = 1000;
// A transmit argument leaves room for its CR in partB.
constexpr int kTransmitArgMax = kPartBSize - 2;

// Set when Esc ends a wait: the rest of the script is dropped too.
bool script_abandoned = false;

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Copies the next word of *line into word (at most max_chars characters,
// the rest of a longer word is skipped) and moves *line past it.
void next_word(const char*& line, char* word, int max_chars) {
  while (is_blank(*line)) ++line;
  int length = 0;
  for (; *line != '\0' && !is_blank(*line); ++line)
    if (length < max_chars) word[length++] = *line;
  word[length] = '\0';
}

void echo(std::int16_t c, bool show_line_feed) {
  if (c == '\r') {
    pc::cputs("\r\n");
    pc::clreol();
  } else if (c != '\n' || show_line_feed) {
    pc::putch(static_cast<std::uint8_t>(c));
  }
}

bool escape_pressed() {
  // Only a waiting key is read, so this sleeps until something happens when
  // nothing has since the last look.
  if (!pc::bioskey(kBiosKeyWaiting)) return false;
  return (pc::bioskey(kBiosKeyRead) & 0xFF) == kEsc;
}

void wait_for(const char* text) {
  char wait[kWaitSize] = {};
  std::int16_t inpos = 0;
  // When the buffer fills, its last (length - 1) bytes are kept, so a match
  // straddling the cut is still found; a match before the cut is remembered.
  const std::int16_t keep = static_cast<std::int16_t>(std::strlen(text)) - 1;
  bool found = std::strstr(wait, text) != nullptr;
  while (!found) {
    while (AsyncInStat()) {
      std::int16_t c = AsyncIn();
      if (c == 0) continue;  // a NUL would hide what follows from the search
      if (inpos == kWaitSize - 1) {
        found = found || std::strstr(wait, text) != nullptr;
        std::memmove(wait, wait + inpos - keep, keep);
        inpos = keep;
      }
      wait[inpos++] = static_cast<char>(c);
      wait[inpos] = '\0';
      echo(c, false);
    }
    found = found || std::strstr(wait, text) != nullptr;
    if (!found && escape_pressed()) {
      script_abandoned = true;
      return;
    }
  }
}

}  // namespace

std::int16_t int_cmd(const char* command) {
  char partA[kPartASize] = {};
  char partB[kPartBSize] = {};
  const char* rest = command;
  next_word(rest, partA, kPartASize - 1);

  if (std::strstr(command, "transmit")) {
    next_word(rest, partB, kTransmitArgMax);
    if (std::strstr(partB, "CR")) {
      send_string("\r\n");
    } else {
      std::strcat(partB, "\r");
      send_string(partB);
    }
  } else if (std::strstr(command, "waitfor")) {
    next_word(rest, partB, kPartBSize - 1);
    wait_for(partB);
  } else if (std::strstr(command, "pause")) {
    pc::delay(kPauseMs);
  }
  return 0;
}

void autodial() {
  int file_pointer = pc::open_text_file(kScriptName);
  if (file_pointer < 0) return;
  script_abandoned = false;
  while (!script_abandoned && pc::read_text_line(command, sizeof command, file_pointer)) {
    int_cmd(command);
    if (!script_abandoned && AsyncInStat()) echo(AsyncIn(), true);
  }
  pc::close_text_file(file_pointer);
}

}  // namespace program
