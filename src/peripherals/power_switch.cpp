// The PC's power switch, the process entry: reads the machine options, opens
// the lines (errors go to standard error before the screen is taken), builds
// and wires the PC, takes the terminal, runs the program, and powers off. On
// every way out the user's terminal is put back as it was, and then what was
// lost on the way (received bytes, the capture) is said on standard error.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "main/main.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "peripherals/capture/capture_line.h"
#include "peripherals/capture/capture_log.h"
#include "peripherals/display/display.h"
#include "peripherals/line_error.h"
#include "peripherals/lines/pty_line.h"
#include "peripherals/lost_bytes_report.h"
#include "peripherals/open_line.h"
#include "peripherals/options.h"
#include "peripherals/transfer/desk.h"
#include "peripherals/transfer/transfer_line.h"
#include "serial/async.h"

namespace {

using peripherals::Options;

constexpr int kExitBadStart = 2;
constexpr int kExitDisplayFailed = 1;
constexpr int kSignalExitBase = 128;
constexpr int kMaxLinks = 3;  // one per port with an option

// Whoever sets this first (the end of the program, or a signal) shuts down;
// the other stays out of its way.
std::atomic<bool> g_shutting_down{false};
// What a signal has to undo, as far as it exists yet.
std::mutex g_undo_mutex;
peripherals::Display* g_display = nullptr;
std::vector<peripherals::PtyLine*> g_ptys;
peripherals::CaptureLog* g_capture = nullptr;
peripherals::transfer::Desk* g_desk = nullptr;
const pc::Machine* g_machine = nullptr;
const std::vector<peripherals::PortWiring>* g_ports = nullptr;
// The pty links again, in fixed storage, for the fatal-signal handler and
// the shutdown deadline: a path is written before the count that covers it.
char g_link_paths[kMaxLinks][PATH_MAX];
std::atomic<int> g_link_count{0};
static_assert(std::atomic<int>::is_always_lock_free);
// Set once a signal's shutdown has done its work and only the exit is left.
std::atomic<bool> g_shutdown_done{false};

void unlink_links_from_storage() {
  for (int i = 0, count = g_link_count.load(); i < count; ++i) ::unlink(g_link_paths[i]);
}

void remove_links() {
  for (peripherals::PtyLine* pty : g_ptys) pty->remove_link();
}

// Once the terminal is back: the bytes the program had no room for, and the
// capture ended (within its time limit) with what went wrong with it.
void report_losses(const pc::Machine* machine, const std::vector<peripherals::PortWiring>* ports,
                   peripherals::CaptureLog* capture) {
  std::string report;
  if (machine && ports) report += peripherals::lost_bytes_report(*machine, *ports);
  if (capture) report += capture->stop();
  std::fputs(report.c_str(), stderr);
}

void on_fatal_signal(int signal_number) {
  peripherals::Display::emergency_restore();
  unlink_links_from_storage();
  // SA_RESETHAND has put the default action back: die of the signal itself.
  ::raise(signal_number);
}

void install_fatal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT})
    sigaction(signal_number, &action, nullptr);
}

constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// A shutdown (a signal's, or Quit's) that has not ended the process by then (a
// display thread stuck writing to a terminal that takes nothing) ends it
// without the display, giving the terminal its modes back without waiting for
// it. It leaves the capture its 500 ms to finish, and ends within the second.
constexpr auto kShutdownDeadline = std::chrono::milliseconds(800);
// Of that, what a transfer's child gets to cancel and close its file.
constexpr int kChildEndMs = 200;

// The signals the watcher takes: the terminating ones and job control.
sigset_t watched_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kTerminatingSignals) sigaddset(&set, signal_number);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

void start_shutdown_deadline(int exit_status) {
  std::thread([exit_status] {
    pthread_setname_np(pthread_self(), "deadline");
    std::this_thread::sleep_for(kShutdownDeadline);
    if (g_shutdown_done.load()) return;
    peripherals::Display::emergency_restore();
    unlink_links_from_storage();
    ::_exit(exit_status);
  }).detach();
}

void shut_down(int signal_number) {
  if (g_shutting_down.exchange(true)) return;
  start_shutdown_deadline(kSignalExitBase + signal_number);
  // Nothing on the way out may stop the process: a terminal that the shell
  // has taken meanwhile is left to the shell.
  ::signal(SIGTTOU, SIG_IGN);
  ::signal(SIGTTIN, SIG_IGN);
  std::lock_guard lock(g_undo_mutex);
  // A transfer's child first: it is told to cancel and close its file.
  if (g_desk) g_desk->end_children_now(kChildEndMs);
  if (g_display) g_display->stop();
  remove_links();
  report_losses(g_machine, g_ports, g_capture);
  // The kernel closes the lines: a device keeps DTR (no HUPCL), a socket
  // sends its FIN, a pty's other side sees the hang-up.
  g_shutdown_done.store(true);
  ::_exit(kSignalExitBase + signal_number);
}

// SIGTSTP (kill -TSTP, or a shell's job control): the terminal goes back to
// the shell as it was, and the process stops as SIGTSTP would stop it. A
// process group that no shell would continue (an orphaned one) is not
// stopped, and then goes on at once.
void suspend() {
  {
    std::lock_guard lock(g_undo_mutex);
    if (g_display && !g_shutting_down.load()) g_display->suspend();
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);  // this thread's: it is not blocked here, so it stops the process now
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  sigset_t pending;
  sigpending(&pending);
  // Continued, the SIGCONT waits to be taken and resumes the display.
  if (!sigismember(&pending, SIGCONT)) {
    std::lock_guard lock(g_undo_mutex);
    if (g_display && !g_shutting_down.load()) g_display->resume();
  }
}

// The watched signals are blocked in every thread and taken here, so the
// terminal is handled by the display thread, never from a handler that may
// have interrupted ncurses. SIGCONT resumes the display however the process
// was stopped (SIGSTOP gives no warning).
void start_signal_watcher() {
  std::thread([] {
    pthread_setname_np(pthread_self(), "signals");
    const sigset_t set = watched_signals();
    for (;;) {
      int signal_number = 0;
      if (sigwait(&set, &signal_number) != 0) return;
      if (signal_number == SIGTSTP) {
        suspend();
      } else if (signal_number == SIGCONT) {
        std::lock_guard lock(g_undo_mutex);
        if (g_display && !g_shutting_down.load()) g_display->resume();
      } else {
        shut_down(signal_number);
        return;
      }
    }
  }).detach();
}

int list_devices() {
  std::vector<std::string> devices = peripherals::list_serial_devices();
  if (devices.empty()) std::puts("no serial devices found");
  for (const std::string& device : devices) std::puts(device.c_str());
  return 0;
}

// Keeps a pty's link where the fatal-signal handler and the shutdown deadline
// find it. A link the table has no room for would be left behind by a crash
// (a clean exit removes every link through its line).
void remember_link(const std::string& link) {
  const int count = g_link_count.load();
  if (count >= kMaxLinks) return;
  std::snprintf(g_link_paths[count], PATH_MAX, "%s", link.c_str());
  g_link_count.store(count + 1);
}

struct WiredLine {
  const peripherals::PortWiring* wiring;
  std::unique_ptr<pc::Line> line;
};

// Opens every line before anything else happens, so that a bad one ends the
// run with its one line on standard error.
std::vector<WiredLine> open_lines(const Options& options, peripherals::CaptureLog* capture,
                                  peripherals::transfer::Desk* desk) {
  std::vector<WiredLine> lines;
  try {
    for (const peripherals::PortWiring& wiring : options.ports) {
      std::unique_ptr<pc::Line> line =
          peripherals::open_line(wiring.line, options.modem, options.pace);
      if (!line) continue;
      if (auto* pty = dynamic_cast<peripherals::PtyLine*>(line.get())) {
        std::lock_guard lock(g_undo_mutex);
        g_ptys.push_back(pty);
        std::string where = wiring.name + " is " + pty->slave_path();
        if (!pty->link().empty()) {
          where += ", linked at " + pty->link();
          remember_link(pty->link());
        }
        std::fprintf(stderr, "dialterm: %s\n", where.c_str());
      }
      if (capture)
        line = std::make_unique<peripherals::CaptureLine>(std::move(line), wiring.name, *capture);
      // Between the UART and the capture, so the capture sees the transfer's bytes too.
      if (desk) {
        const auto& transfer = options.transfer;
        line = std::make_unique<peripherals::transfer::TransferLine>(
            std::move(line), wiring.name, *desk, options.pace && transfer.line_pace,
            options.pace_bps, transfer.mode == peripherals::transfer::TransferOptions::Mode::kAuto);
      }
      lines.push_back({&wiring, std::move(line)});
    }
  } catch (...) {
    // The lines opened so far close on the way out and take their links with
    // them; a signal must not reach for them meanwhile.
    std::lock_guard lock(g_undo_mutex);
    g_ptys.clear();
    g_link_count = 0;
    throw;
  }
  return lines;
}

// --help, --version, --list and a bad command line: nothing is powered on.
int act_without_running(const Options& options) {
  switch (options.action) {
    case Options::Action::kError:
      std::fprintf(stderr, "%s\n", options.message.c_str());
      return kExitBadStart;
    case Options::Action::kHelp:
    case Options::Action::kVersion: std::fputs(options.message.c_str(), stdout); return 0;
    case Options::Action::kList: return list_devices();
    case Options::Action::kRun: break;
  }
  return 0;
}

// Before any thread exists, so that every thread inherits the mask.
void take_signals() {
  sigset_t watched = watched_signals();
  pthread_sigmask(SIG_BLOCK, &watched, nullptr);
  // A TCP peer that goes away must silence the line, not end the process.
  ::signal(SIGPIPE, SIG_IGN);
  install_fatal_handlers();
  start_signal_watcher();
}

// The capture and the lines, or false with the reason on standard error.
bool open_capture_and_lines(const Options& options,
                            std::unique_ptr<peripherals::CaptureLog>& capture,
                            peripherals::transfer::Desk* desk, std::vector<WiredLine>& lines) {
  try {
    if (!options.capture.empty()) {
      capture = std::make_unique<peripherals::CaptureLog>(options.capture);
      std::lock_guard lock(g_undo_mutex);
      g_capture = capture.get();
    }
    lines = open_lines(options, capture.get(), desk);
  } catch (const peripherals::LineError& error) {
    std::fprintf(stderr, "dialterm: %s\n", error.what());
    return false;
  }
  return true;
}

// Builds and wires the PC, takes the terminal, runs the program and powers
// off; the lines outlive the machine.
int run_machine(const Options& options, std::vector<WiredLine>& lines,
                peripherals::CaptureLog* capture, peripherals::transfer::Desk* desk) {
  pc::RealClock clock;
  // Unpaced, the wire moves as fast as the program empties its receive ring.
  pc::Machine machine(
      clock,
      pc::MachineOptions{.pace = options.pace,
                         .program_receive_room =
                             [] { return std::size_t{program::RecMask} - program::AsyncInStat(); },
                         .pace_bps = options.pace_bps,
                         .ansi = options.ansi,
                         .ice = options.ice});
  for (WiredLine& wired : lines) machine.wire(wired.wiring->base_port, *wired.line);
  {
    std::lock_guard lock(g_undo_mutex);
    g_machine = &machine;
    g_ports = &options.ports;
  }

  // With the ANSI driver the host's blink bit blinks, where the terminal can.
  peripherals::DisplayOptions display_options;
  display_options.blink = options.ansi;
  display_options.transfer = desk;
  peripherals::Display display(machine, display_options);
  {
    // A signal during the start waits for it, then puts the terminal back.
    std::lock_guard lock(g_undo_mutex);
    try {
      display.start();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "dialterm: %s\n", error.what());
      g_machine = nullptr;  // it goes with this frame
      return kExitDisplayFailed;
    }
    g_display = &display;
  }

  machine.power_on();
  machine.run(program::main);
  if (g_shutting_down.exchange(true)) {
    // A signal is already taking the process down.
    for (;;) ::pause();
  }
  // A signal now finds the shutdown under way: this deadline is its too.
  start_shutdown_deadline(0);
  machine.power_off();
  std::lock_guard lock(g_undo_mutex);
  display.stop();
  g_display = nullptr;
  report_losses(&machine, &options.ports, capture);
  g_shutdown_done.store(true);
  return 0;
}

// A standard descriptor the process was started without (`>&-`) would be
// the next file opened: a line's pty or socket, taken for the terminal and
// drawn on. /dev/null holds each such place, so a closed standard output is
// "not a terminal", as a redirected one is.
void fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) ::close(null);  // only the lowest free one can be fd
  }
}

}  // namespace

int main(int argc, char** argv) {
  fill_closed_standard_descriptors();
  const Options options = peripherals::parse_options(argc, argv);
  if (options.action != Options::Action::kRun) return act_without_running(options);
  take_signals();
  // Declared before the lines, so that it outlives them.
  std::unique_ptr<peripherals::CaptureLog> capture;
  // A signal on the way out must not find the capture it names destroyed.
  struct ForgetCapture {
    ~ForgetCapture() {
      std::lock_guard lock(g_undo_mutex);
      g_capture = nullptr;
    }
  } forget_capture;
  // The transfer desk outlives the lines that report to it.
  std::unique_ptr<peripherals::transfer::Desk> desk;
  if (options.transfer.mode != peripherals::transfer::TransferOptions::Mode::kOff) {
    desk = std::make_unique<peripherals::transfer::Desk>(options.transfer);
    std::lock_guard lock(g_undo_mutex);
    g_desk = desk.get();
  }
  struct ForgetDesk {
    ~ForgetDesk() {
      std::lock_guard lock(g_undo_mutex);
      g_desk = nullptr;
    }
  } forget_desk;
  std::vector<WiredLine> lines;
  if (!open_capture_and_lines(options, capture, desk.get(), lines)) return kExitBadStart;
  return run_machine(options, lines, capture.get(), desk.get());
}
