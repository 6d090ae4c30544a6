// The display thread: waits in poll() on the terminal's input, the video
// memory's change signal and a self-pipe (resize signal, stop), and does
// nothing else while none of them has news.
#include "peripherals/display/display.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <stdexcept>
#include <thread>

#include "pc/machine.h"
#include "pc/mutex.h"
#include "pc/thread_annotations.h"
#include "peripherals/display/key_decoder.h"
#include "peripherals/display/renderer.h"
#include "peripherals/display/signaller_core.h"
#include "peripherals/display/terminal.h"
#include "peripherals/display/terminal_restore.h"
#include "peripherals/transfer/desk.h"
#include "peripherals/transfer/panel_view.h"

namespace peripherals {
namespace {

[[noreturn]] void fail_system(const char* what) {
  throw std::runtime_error(std::string("cannot start the screen: ") + what + ": " +
                           std::strerror(errno));
}

// The self-pipe that wakes the display thread for a resize or a stop. It is
// the process's for good, so a signal handler never writes to a closed one.
struct WakePipe {
  int read_fd = -1;
  int write_fd = -1;
};

const WakePipe& wake_pipe() {
  static const WakePipe pipe = [] {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) fail_system("pipe");
    return WakePipe{fds[0], fds[1]};
  }();
  return pipe;
}

std::atomic<int> g_wake_fd{-1};  // the pipe's write end, for the handler

void on_window_change(int) {
  const int saved_errno = errno;
  const int fd = g_wake_fd.load();
  if (fd >= 0) {
    const char byte = 'w';
    [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
  }
  errno = saved_errno;
}

void wake(int fd) {
  const char byte = 'q';
  [[maybe_unused]] const ssize_t ignored = write(fd, &byte, 1);
}

void drain(int fd) {
  char bytes[64];
  while (read(fd, bytes, sizeof bytes) > 0) {
  }
}

// The video memory's wake-up. The listener shares it, so a change the CPU
// makes after the display has gone still writes to an open descriptor.
struct ChangeSignal {
  int fd;
  SignallerCore core;  // where the last change was signalled from
  explicit ChangeSignal(int f) : fd(f) {}
  ~ChangeSignal() { close(fd); }
  void signal() {
    core.note();
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(fd, &one, sizeof one);
  }
};

// While the terminal is not the display's, how often it looks whether it has
// become its own again.
constexpr int kAwayCheckMs = 200;

std::uint64_t now_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// poll()'s timeout for the earlier of two deadlines, -1 for none.
int timeout_ms(std::uint64_t now, std::optional<std::uint64_t> a, std::optional<std::uint64_t> b) {
  std::optional<std::uint64_t> first = a;
  if (b && (!first || *b < *first)) first = b;
  if (!first) return -1;
  if (*first <= now) return 0;
  return static_cast<int>((*first - now + 999) / 1000);
}

}  // namespace

struct Display::Impl {
  enum class Job { kSuspend, kResume };

  pc::Machine& machine;
  DisplayOptions options;
  std::shared_ptr<ChangeSignal> change;
  std::thread thread;
  std::atomic<bool> stopping{false};
  struct sigaction old_window_change {};
  // The job-control request the display thread has yet to carry out (the
  // latest one asked), and how many it has carried out.
  pc::Mutex job_mutex;
  std::condition_variable job_done;
  std::optional<Job> job GUARDED_BY(job_mutex);
  std::uint64_t jobs_done GUARDED_BY(job_mutex) = 0;

  Impl(pc::Machine& m, DisplayOptions o) : machine(m), options(std::move(o)) {}
  void run(std::promise<void>& started);
  void loop(Terminal& terminal, Renderer& renderer);
  void ask(Job asked);
  // Display thread: carries out the waiting request; whether the terminal is
  // the display's afterwards.
  bool do_job(Terminal& terminal, bool ours);
};

void Display::Impl::ask(Job asked) {
  pc::MutexLock lock(job_mutex);
  job = asked;
  const std::uint64_t done_before = jobs_done;
  wake(wake_pipe().write_fd);
  lock.wait_for(job_done, std::chrono::seconds(1),
                [&]() REQUIRES(job_mutex) { return jobs_done != done_before; });
}

bool Display::Impl::do_job(Terminal& terminal, bool ours) {
  std::optional<Job> asked;
  {
    pc::MutexLock lock(job_mutex);
    asked.swap(job);
  }
  if (!asked) return ours;
  if (*asked == Job::kSuspend) {
    terminal.give_back();
    ours = false;
  } else {
    ours = terminal.take_back();
  }
  {
    pc::MutexLock lock(job_mutex);
    ++jobs_done;
  }
  job_done.notify_all();
  return ours;
}

void Display::Impl::run(std::promise<void>& started) {
  std::optional<Terminal> terminal;
  try {
    terminal.emplace(Terminal::Options{options.input_fd, options.output_fd, options.term});
  } catch (...) {
    started.set_exception(std::current_exception());
    return;
  }
  Renderer renderer(options.blink);
  started.set_value();
  loop(*terminal, renderer);
}

void Display::Impl::loop(Terminal& terminal, Renderer& renderer) {
  transfer::Desk* const desk = options.transfer;
  KeyDecoder decoder(std::uint64_t{options.esc_digit_window_ms} * 1000, 25'000, desk != nullptr);
  const std::uint64_t min_interval_us = std::uint64_t{options.min_redraw_interval_ms} * 1000;
  const int wake_fd = wake_pipe().read_fd;
  pc::Keyboard& keyboard = machine.keyboard();
  pc::VideoMemory& video = machine.video();
  pc::VideoMemory::Snapshot snapshot;
  // When to look at video memory next; none while it is to call us.
  std::optional<std::uint64_t> draw_at_us = now_us();
  std::uint64_t last_draw_us = 0;
  bool repaint = true;
  bool input_open = true;
  // False while the terminal is given back or the shell has it: the display
  // then waits for the next request and touches nothing.
  bool ours = true;
  auto push = [&](const KeyWords& words) {
    for (std::uint16_t word : words) {
      if (desk && desk->takes_key(word))
        desk->key(word);
      else
        keyboard.push(word);
    }
  };
  // The transfer panel's last version drawn, and the screen with it on top.
  std::uint64_t panel_version = 0;
  pc::VideoMemory::Snapshot composed;

  while (true) {
    pollfd fds[3] = {{input_open && ours ? terminal.input_fd() : -1, POLLIN, 0},
                     {ours ? change->fd : -1, POLLIN, 0},
                     {wake_fd, POLLIN, 0}};
    const int timeout =
        ours ? timeout_ms(now_us(), draw_at_us, decoder.deadline_us()) : kAwayCheckMs;
    // Quiet, waiting for the next change alone: on the CPU thread's core.
    if (ours && !draw_at_us) change->core.wait_there();
    const int ready = poll(fds, 3, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (stopping.load()) break;
    const std::uint64_t now = now_us();

    bool afresh = false;
    if (fds[2].revents & POLLIN) {
      drain(wake_fd);
      ours = do_job(terminal, ours);
      afresh = ours;
    } else if (!ours && ready == 0) {
      // fg on a job that runs in the background gives it the terminal
      // without a signal: the terminal is taken back once it is ours again.
      ours = afresh = terminal.take_back();
    }
    if (!ours) continue;
    if (afresh) {
      // A resize, or the terminal taken back after a stop: size and whole
      // screen afresh.
      terminal.update_size();
      renderer.repaint();
      repaint = true;
      draw_at_us = now;
    }
    if (fds[0].revents & POLLIN) {
      while (auto key = terminal.read_key()) push(decoder.feed(*key, now_us()));
    }
    // A terminal that has gone away: stop listening rather than spin on it.
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) input_open = false;
    push(decoder.expire(now));

    if (fds[1].revents & POLLIN) {
      // One read takes an eventfd's whole count.
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t ignored = read(change->fd, &count, sizeof count);
      // Video memory calls only after a look that found nothing, a frame or
      // more after the last draw: the first change after a quiet spell is
      // drawn at once.
      if (!draw_at_us) draw_at_us = std::max(now, last_draw_us + min_interval_us);
    }
    if (draw_at_us && now >= *draw_at_us) {
      const transfer::PanelModel panel = desk ? desk->panel() : transfer::PanelModel{};
      const bool panel_changed = panel.version != panel_version;
      if (video.take_changes(snapshot) || repaint || panel_changed) {
        if (panel.shown || panel_changed) {
          // Over a copy: what the program wrote stays as it is, and is all
          // drawn again when the panel goes.
          composed = snapshot;
          transfer::draw_panel(panel, composed);
          renderer.draw(composed);
        } else {
          renderer.draw(snapshot);
        }
        panel_version = panel.version;
        repaint = false;
        last_draw_us = now;
        // Under load the next look is a frame later, on the timer alone: a
        // flood costs one wake-up and one draw per frame, never one per byte.
        draw_at_us = now + min_interval_us;
        // Frames under load are drawn wherever there is room, not on the CPU
        // thread's core.
        change->core.go_anywhere();
      } else if (video.listen_for_changes(snapshot)) {
        draw_at_us.reset();  // quiet: sleep until the next change
      }
      // Otherwise a change came in between the look and the ask: look again
      // at once.
    }
  }
}

Display::Display(pc::Machine& machine, DisplayOptions options)
    : impl_(std::make_unique<Impl>(machine, std::move(options))) {
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0) fail_system("eventfd");
  impl_->change = std::make_shared<ChangeSignal>(fd);
  machine.video().set_change_listener([change = impl_->change] { change->signal(); });
  if (impl_->options.transfer) {
    impl_->options.transfer->set_listener([change = impl_->change] { change->signal(); });
  }
}

Display::~Display() { stop(); }

void Display::start() {
  if (impl_->thread.joinable()) return;
  const WakePipe& pipe = wake_pipe();
  drain(pipe.read_fd);
  impl_->stopping.store(false);
  g_wake_fd.store(pipe.write_fd);
  // Ours before ncurses starts, so that ncurses leaves SIGWINCH alone and a
  // resize wakes the poll() rather than waiting for the next key.
  struct sigaction action {};
  action.sa_handler = on_window_change;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, &impl_->old_window_change);

  std::promise<void> started;
  std::future<void> result = started.get_future();
  impl_->thread = std::thread([this, &started] {
    pthread_setname_np(pthread_self(), "display");
    impl_->run(started);
  });
  try {
    result.get();
  } catch (...) {
    impl_->thread.join();
    sigaction(SIGWINCH, &impl_->old_window_change, nullptr);
    throw;
  }
}

void Display::stop() {
  if (!impl_->thread.joinable()) return;
  impl_->stopping.store(true);
  wake(wake_pipe().write_fd);
  impl_->thread.join();
  sigaction(SIGWINCH, &impl_->old_window_change, nullptr);
}

void Display::suspend() {
  if (impl_->thread.joinable()) impl_->ask(Impl::Job::kSuspend);
}

void Display::resume() {
  if (impl_->thread.joinable()) impl_->ask(Impl::Job::kResume);
}

void Display::emergency_restore() { terminal_restore::restore(); }

}  // namespace peripherals
