// MODEM: the dial script, dial.cmd run line by line. Esc ends it at any point;
// other keys typed meanwhile wait for the main loop.
#include <cstring>

#include "dos/bios.h"
#include "dos/conio.h"
#include "dos/dos.h"
#include "dos/stdio.h"
#include "serial/async.h"
#include "serial/modem.h"

namespace program {

char command[80];

namespace {

constexpr const char* kScriptName = "dial.cmd";
constexpr unsigned kPauseMs = 1000;
// A pause looks at the keyboard after each step, so that Esc ends it soon.
constexpr unsigned kPauseStepMs = 50;
constexpr int kEsc = pc::code::kEscape;

constexpr int kPartASize = 10;
constexpr int kPartBSize = 70;
constexpr int kWaitSize = 1000;
// A transmit argument leaves room for its CR in partB.
constexpr int kTransmitArgMax = kPartBSize - 2;

// Set when Esc ends a line: the rest of the script is dropped too.
bool script_abandoned = false;

// Keys other than Esc typed while the script runs, in the order typed, for
// the main loop once the script ends. As many as the BIOS buffer holds; a
// key beyond that is lost, as it would be in a full buffer.
constexpr int kHeldKeysMax = 256;
int held_keys[kHeldKeysMax];
int held_count = 0;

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

// Takes the keys typed since the last look: Esc abandons the script and is
// the last key taken; the others are held back. Only a waiting key is read,
// so with nothing new since the last look this sleeps until something
// happens (a received byte, a key); after a delay it looks at once.
void look_at_keyboard() {
  while (!script_abandoned && pc::bioskey(pc::bios::kPeekKey)) {
    const int word = pc::bioskey(pc::bios::kReadKey);
    if ((word & 0xFF) == kEsc) {
      script_abandoned = true;
    } else if (held_count < kHeldKeysMax) {
      held_keys[held_count++] = word;
    }
  }
}

// The held keys go back in front of the keyboard buffer, in the order they
// were typed and before any typed after the last look.
void give_back_held_keys() {
  while (held_count > 0) pc::ungetkey(held_keys[--held_count]);
}

// One byte every 40 ms, with a look at the keyboard after each.
void transmit(const char* text) {
  char one[2] = {};
  for (; *text != '\0' && !script_abandoned; ++text) {
    one[0] = *text;
    send_string(one);
    look_at_keyboard();
  }
}

void pause_a_second() {
  for (unsigned waited_ms = 0; waited_ms < kPauseMs && !script_abandoned;
       waited_ms += kPauseStepMs) {
    pc::delay(kPauseStepMs);
    look_at_keyboard();
  }
}

void wait_for(const char* text) {
  char wait[kWaitSize] = {};
  std::int16_t inpos = 0;
  // When the buffer fills, its last (length - 1) bytes are kept, so a match
  // straddling the cut is still found; a match before the cut is remembered.
  const std::int16_t keep = static_cast<std::int16_t>(std::strlen(text)) - 1;
  bool found = std::strstr(wait, text) != nullptr;
  while (!found && !script_abandoned) {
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
    if (!found) look_at_keyboard();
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
      transmit("\r\n");
    } else {
      std::strcat(partB, "\r");
      transmit(partB);
    }
  } else if (std::strstr(command, "waitfor")) {
    next_word(rest, partB, kPartBSize - 1);
    wait_for(partB);
  } else if (std::strstr(command, "pause")) {
    pause_a_second();
  }
  return 0;
}

void autodial() {
  int file_pointer = pc::open_text_file(kScriptName);
  if (file_pointer < 0) return;
  script_abandoned = false;
  held_count = 0;
  while (!script_abandoned && pc::read_text_line(command, sizeof command, file_pointer)) {
    int_cmd(command);
    if (!script_abandoned && AsyncInStat()) echo(AsyncIn(), true);
  }
  pc::close_text_file(file_pointer);
  give_back_held_keys();
}

}  // namespace program
