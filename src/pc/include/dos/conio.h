// The console calls of a DOS compiler's conio.h, over the PC's video memory
// and BIOS keyboard buffer, with the colour names and the control codes the
// console acts on. Window coordinates are 1-based from the active window's
// top-left cell; gettext and puttext take screen coordinates.
#pragma once

namespace pc {

// The sixteen text colours; a background keeps the first eight.
namespace color {
constexpr int kBlack = 0;
constexpr int kBlue = 1;
constexpr int kGreen = 2;
constexpr int kCyan = 3;
constexpr int kRed = 4;
constexpr int kMagenta = 5;
constexpr int kBrown = 6;
constexpr int kLightGrey = 7;
constexpr int kDarkGrey = 8;
constexpr int kLightBlue = 9;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kLightRed = 12;
constexpr int kLightMagenta = 13;
constexpr int kYellow = 14;
constexpr int kWhite = 15;
}  // namespace color

// The control codes the console acts on and the key services deliver.
namespace code {
constexpr int kBell = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kEscape = 27;
}  // namespace code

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
// Output straight into video memory, as direct video output writes it: the
// same rules as putch and cputs without the ANSI driver, which never sees it
// when it is loaded.
int putch_direct(int c);
int cputs_direct(const char* s);
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int gettext(int left, int top, int right, int bottom, void* buffer);
int puttext(int left, int top, int right, int bottom, const void* buffer);

// Keyboard. kbhit blocks while nothing has happened since the last look (the
// idle rule); any key, interrupt or timer ends the block. getch gives an
// extended key as 0, then its scan code.
int kbhit();
int getch();

}  // namespace pc
