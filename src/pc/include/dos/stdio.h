// The standard input and output calls a DOS program makes through its C
// library's stdio: line-buffered standard input at the console, standard
// output as teletype text, and text files read from the current directory.
#pragma once

namespace pc {

// One character from line-buffered standard input. When no line is pending,
// a line is edited at the cursor (Backspace edits, Enter ends it); its first
// character is returned and the rest, line end '\n' included, stays pending.
int read_stdin_char();

// One line of at most max_chars characters into buffer (which holds
// max_chars + 1 bytes), without its line end. The echo starts at the cursor
// and keeps within field_width cells, showing the last characters typed;
// characters beyond max_chars are refused with the bell.
char* read_stdin_line(char* buffer, int max_chars, int field_width);

// Writes s and a line end to standard output: teletype text at the cursor,
// '\n' moving to column 1 of the next row.
void write_stdout_line(const char* s);

// Text files, read-only, in text mode. open_text_file returns a handle, or -1
// when the file cannot be opened.
int open_text_file(const char* name);
// Like fgets: at most size - 1 characters, stopping after a newline; nullptr
// at the end of the file.
char* read_text_line(char* buffer, int size, int handle);
void close_text_file(int handle);

}  // namespace pc
