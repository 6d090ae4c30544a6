// The modem-status thread and how it is stopped: a real-time signal whose
// handler does nothing, installed without SA_RESTART so that the blocked
// ioctl returns EINTR instead of being restarted; the thread then sees that
// it is stopping. Closing the descriptor would not do: the ioctl holds the
// open file until it returns.
#include "peripherals/lines/modem_status_watch.h"

#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <chrono>

namespace peripherals {
namespace {

// A signal that came just before the thread entered its wait changes
// nothing, so it is sent again this often until the thread has ended.
constexpr std::chrono::milliseconds kResendInterval{1};

int interrupt_signal() {
  static const int signal_number = [] {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGRTMIN, &action, nullptr);
    return SIGRTMIN;
  }();
  return signal_number;
}

}  // namespace

ModemStatusWatch::ModemStatusWatch(ModemStatusSource& source, std::function<void()> changed,
                                   std::function<void(bool cannot_wait)> ended)
    : source_(source), changed_(std::move(changed)), ended_(std::move(ended)) {
  interrupt_signal();
  thread_ = std::thread([this] { run(); });
}

ModemStatusWatch::~ModemStatusWatch() {
  stopping_.store(true);
  do {
    pthread_kill(thread_.native_handle(), interrupt_signal());
  } while (finished_future_.wait_for(kResendInterval) != std::future_status::ready);
  thread_.join();
}

void ModemStatusWatch::run() {
  pthread_setname_np(pthread_self(), "modem-status");
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, interrupt_signal());
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  while (!stopping_.load()) {
    if (source_.wait() == 0) {
      changed_();
      continue;
    }
    const int error = errno;
    if (error == EINTR) continue;
    ended_(ModemStatusSource::cannot_wait(error));
    break;
  }
  finished_.set_value();
}

}  // namespace peripherals
