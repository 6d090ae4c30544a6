// Text console and keyboard services over the PC's video memory and BIOS
// keyboard buffer. Window coordinates are 1-based from the active window's
// top-left cell; gettext and puttext take screen coordinates.
#pragma once

namespace pc {

void window(int left, int top, int right, int bottom);
void gotoxy(int x, int y);
int wherex();
int wherey();
void textcolor(int color);
void textbackground(int color);
void textattr(int attribute);
void clrscr();
void clreol();
int putch(int c);
int cputs(const char* s);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int gettext(int left, int top, int right, int bottom, void* buffer);
int puttext(int left, int top, int right, int bottom, const void* buffer);

// Keyboard. kbhit and bioskey(1) block while nothing has happened since the
// last look (the idle rule); any key, interrupt or timer ends the block.
int kbhit();
int getch();
int bioskey(int command);
// Puts a key word that bioskey(0) gave back in front of the keyboard buffer,
// to be the next key read (ungetch for whole key words). Returns 0 when the
// buffer is full and the key is lost.
int ungetkey(int key_word);

}  // namespace pc
