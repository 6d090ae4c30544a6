// DOS standard input and output at the console, and read-only text files.
// Standard input is line-buffered as DOS's is: a line is edited with echo
// until Enter, and what the reader did not take waits for the next read.
#include "dos/stdio.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "dos/bios.h"
#include "dos/conio.h"

namespace pc {
namespace {

using namespace code;
constexpr int kEndOfFile = 26;  // Ctrl+Z ends a text file

// DOS keeps 127 characters of a typed line, then the line end.
constexpr int kStdinLineChars = 127;

struct PendingInput {
  char chars[kStdinLineChars + 1];
  int next = 0;
  int end = 0;
  bool empty() const { return next == end; }
};

constexpr int kMaxOpenFiles = 8;
struct OpenFile {
  std::FILE* file = nullptr;
  bool ended = false;  // Ctrl+Z seen
};

}  // namespace

// The C library's own data: a DOS program carries it in its data segment,
// loaded afresh with the program. (The tests put it back as loaded with the
// program's globals, by this namespace's name.)
namespace c_library_data {
namespace {
PendingInput pending;
OpenFile open_files[kMaxOpenFiles];
}  // namespace
}  // namespace c_library_data

namespace {

using c_library_data::open_files;
using c_library_data::pending;

void new_line() {
  putch(kCarriageReturn);
  putch(kLineFeed);
}

// Edits a line at the cursor until Enter. The echo keeps within field_width
// cells from where it starts; a longer text shows its last field_width
// characters.
class LineEditor {
 public:
  LineEditor(char* text, int max_chars, int field_width)
      : text_(text),
        max_chars_(max_chars),
        field_width_(field_width),
        start_x_(wherex()),
        start_y_(wherey()) {}

  // The length of the line; the text is not terminated.
  int edit() {
    for (;;) {
      const int ch = bioskey(bios::kReadKey) & 0xFF;
      if (ch == kCarriageReturn) break;
      if (ch == kBackspace) {
        erase();
      } else if (ch >= ' ' && ch != 127) {
        append(static_cast<char>(ch));
      }
      // Extended keys and other control codes do not edit a line.
    }
    new_line();
    return length_;
  }

 private:
  void append(char ch) {
    if (length_ >= max_chars_) {
      putch(kBell);
      return;
    }
    text_[length_++] = ch;
    if (length_ <= field_width_) {
      putch(static_cast<unsigned char>(ch));
    } else {
      show_tail();
    }
  }

  void erase() {
    if (length_ == 0) {
      putch(kBell);
      return;
    }
    --length_;
    if (length_ >= field_width_) {
      show_tail();
    } else {
      putch(kBackspace);
      putch(' ');
      putch(kBackspace);
    }
  }

  // The field full of the last field_width characters, cursor after them.
  void show_tail() {
    gotoxy(start_x_, start_y_);
    for (int i = length_ - field_width_; i < length_; ++i) {
      putch(static_cast<unsigned char>(text_[i]));
    }
  }

  char* text_;
  int max_chars_;
  int field_width_;
  int start_x_;
  int start_y_;
  int length_ = 0;
};

OpenFile* file_of(int handle) {
  if (handle < 0 || handle >= kMaxOpenFiles || open_files[handle].file == nullptr) {
    return nullptr;
  }
  return &open_files[handle];
}

}  // namespace

int read_stdin_char() {
  if (pending.empty()) {
    LineEditor editor(pending.chars, kStdinLineChars, kStdinLineChars);
    pending.end = editor.edit();
    pending.chars[pending.end++] = '\n';
    pending.next = 0;
  }
  return static_cast<unsigned char>(pending.chars[pending.next++]);
}

char* read_stdin_line(char* buffer, int max_chars, int field_width) {
  max_chars = std::max(max_chars, 0);
  if (!pending.empty()) {
    // The rest of a line already typed is the line; what does not fit is lost.
    int length = 0;
    while (!pending.empty()) {
      const char ch = pending.chars[pending.next++];
      if (ch == '\n') break;
      if (length < max_chars) buffer[length++] = ch;
    }
    buffer[length] = '\0';
    return buffer;
  }
  LineEditor editor(buffer, max_chars, std::max(field_width, 1));
  buffer[editor.edit()] = '\0';
  return buffer;
}

void write_stdout_line(const char* s) {
  for (; *s != '\0'; ++s) {
    if (*s == '\n') {
      new_line();
    } else {
      putch(static_cast<unsigned char>(*s));
    }
  }
  new_line();
}

int open_text_file(const char* name) {
  if (name == nullptr || *name == '\0') return -1;
  std::error_code error;
  // DOS opens files, not directories or devices.
  if (!std::filesystem::is_regular_file(name, error)) return -1;
  auto free_slot = std::find_if(std::begin(open_files), std::end(open_files),
                                [](const OpenFile& f) { return f.file == nullptr; });
  if (free_slot == std::end(open_files)) return -1;
  // Binary: the text-mode translation is done here, as DOS does it.
  std::FILE* file = std::fopen(name, "rb");
  if (file == nullptr) return -1;
  *free_slot = OpenFile{file, false};
  return static_cast<int>(free_slot - std::begin(open_files));
}

char* read_text_line(char* buffer, int size, int handle) {
  OpenFile* open = file_of(handle);
  if (open == nullptr || size < 2 || open->ended) return nullptr;
  int length = 0;
  while (length < size - 1) {
    int ch = std::getc(open->file);
    if (ch == EOF) break;
    if (ch == kEndOfFile) {
      open->ended = true;
      break;
    }
    if (ch == '\r') {
      // CR LF is a line end; a lone CR is kept.
      const int next = std::getc(open->file);
      if (next == '\n') {
        ch = '\n';
      } else if (next != EOF) {
        std::ungetc(next, open->file);
      }
    }
    buffer[length++] = static_cast<char>(ch);
    if (ch == '\n') break;
  }
  if (length == 0) return nullptr;
  buffer[length] = '\0';
  return buffer;
}

void close_text_file(int handle) {
  if (OpenFile* open = file_of(handle)) {
    std::fclose(open->file);
    *open = OpenFile{};
  }
}

}  // namespace pc
