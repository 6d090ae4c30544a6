// MAIN: the program's entry. Keeps the DOS screen aside for the whole run
// and hands control to the main loop.
#include "main/main.h"

#include "dos/conio.h"
#include "dos/dos.h"
#include "main/client.h"
#include "main/state.h"
#include "menu/line_settings_menu.h"
#include "screen/window.h"

namespace program {

char title[25] = "DialTerm";
char version[5] = "V0.1";

namespace {
constexpr int kDosStore = 4;
}

void main() {
  ansi_console = pc::ansi_installed() != 0;
  reset_redisplay_buffer();
  put_parms_in_modem_menu();
  save_screen(1, 1, 80, 25, win[kDosStore]);
  save_cursor(kDosStore);
  pc::clrscr();
  switch_level(2);
  mode = 1;
  do_client();
  pc::window(1, 1, 80, 25);
  restore_screen(1, 1, 80, 25, win[kDosStore]);
  restore_cursor(kDosStore);
}

}  // namespace program
