// Linked into the dialterm_crashable binary only, never into dialterm: SIGUSR1
// makes an ordinary thread take a SIGSEGV, so that the exit-path tests see
// what a real crash leaves of the user's terminal and the lines. Set up
// before main, while the process has one thread, so that every thread started
// later keeps SIGUSR1 blocked and only this one takes it.
#include <pthread.h>
#include <signal.h>

#include <thread>

namespace {

const bool g_crash_trigger = [] {
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  std::thread([usr1] {
    // Every other signal is left to the program's own threads; only the
    // crash is taken here.
    sigset_t others;
    sigfillset(&others);
    sigdelset(&others, SIGSEGV);
    pthread_sigmask(SIG_SETMASK, &others, nullptr);
    int signal_number = 0;
    if (sigwait(&usr1, &signal_number) == 0) ::raise(SIGSEGV);
  }).detach();
  return true;
}();

}  // namespace
