// The built binary in a tmux pane of its own server (its own socket), read
// back with capture-pane. Everything waits on a deadline and polls: the
// binary runs in real time, and the test only ever waits for what it expects.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "support/eventually.h"

namespace peripherals::e2e {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a shell command and returns its standard output.
inline std::string run(const std::string& command) {
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t size;
    while ((size = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, size);
    ::pclose(pipe);
  }
  return output;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls until done() holds, for at most timeout; every 50 ms, as each look
// at the pane runs tmux.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  return support::eventually(done, timeout, std::chrono::milliseconds(50));
}

class TmuxSession {
 public:
  // A scratch directory and a tmux server for one test; the pane runs
  // command under sh at 80 x 25, with no status line.
  TmuxSession() {
    static int count = 0;
    std::string name = "dialterm-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(count++);
    dir_ = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::create_directories(dir_);
    socket_ = name;
    std::ofstream(dir_ / "tmux.conf") << "set -g status off\nset -g default-terminal screen\n";
  }
  ~TmuxSession() {
    tmux("kill-server");
    // The binary may still be on its way out, removing its own link, while
    // the directory is walked: what vanishes meanwhile is not an error, and
    // a second walk takes what the first left.
    for (int attempt = 0; attempt < 3 && std::filesystem::exists(dir_); ++attempt) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  const std::filesystem::path& dir() const { return dir_; }

  void start(const std::string& command) {
    tmux("-f " + quoted((dir_ / "tmux.conf").string()) + " new-session -d -s e2e -x 80 -y 25 " +
         quoted("exec sh -c " + quoted(command)));
  }
  // The one way the tests start the binary: command (a binary and its
  // arguments, quoted for sh, with any redirections of its own) runs in the
  // pane inside a shell that records in the scratch directory the terminal's
  // modes before and after ("before", "after"), the process id ("pid": the
  // inner shell's, which execs the command), its standard error ("stderr")
  // and its exit status ("status"), and then prints "finished". A run that
  // hangs is killed after two minutes. environment: shell lines run first,
  // such as exports.
  void start_recorded(const std::string& command, const std::string& environment = "") {
    std::ofstream(dir_ / "run.sh")
        << "stty -g > before\n"
        << environment << "timeout --foreground -s KILL 120 sh -c "
        << quoted("echo $$ > pid; exec env LANG=C.UTF-8 " + command + " 2> stderr") << "\n"
        << "echo $? > status\n"
        << "stty -g > after\n"
        << "echo finished\n"
        << "sleep 30\n";
    start("cd " + quoted(dir_.string()) + " && sh run.sh");
  }
  // The process id start_recorded recorded, once it has; 0 if it never did.
  pid_t recorded_pid() const {
    if (!eventually([&] { return !read_file(dir_ / "pid").empty(); })) return 0;
    return static_cast<pid_t>(std::stoi(read_file(dir_ / "pid")));
  }
  // After start_recorded: the binary has ended with status, and the shell
  // finds its terminal as it left it: the same modes, off the alternate
  // screen, the cursor shown, the keypad and the cursor keys back in normal
  // mode, text_on_screen gone; and the pty link, when it names one, removed.
  void expect_ended_cleanly(const std::string& status, const std::string& text_on_screen,
                            const std::string& link = "") const {
    ASSERT_TRUE(shows("finished")) << capture();
    EXPECT_EQ(read_file(dir_ / "status"), status + "\n") << read_file(dir_ / "stderr");
    EXPECT_EQ(read_file(dir_ / "after"), read_file(dir_ / "before"));
    EXPECT_EQ(format("#{alternate_on} #{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}"),
              "0 1 0 0\n");
    EXPECT_EQ(capture().find(text_on_screen), std::string::npos) << capture();
    if (!link.empty()) {
      EXPECT_FALSE(std::filesystem::is_symlink(dir_ / link));
    }
  }
  std::string tmux(const std::string& arguments) const {
    return run("env -u TMUX tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
  }
  std::string capture() const { return tmux("capture-pane -p -t e2e"); }
  std::string format(const std::string& variables) const {
    return tmux("display-message -p -t e2e " + quoted(variables));
  }
  void resize(int columns, int rows) const {
    tmux("resize-window -t e2e -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  void send_keys(const std::string& keys) const { tmux("send-keys -t e2e " + keys); }
  bool shows(const std::string& text) const {
    return eventually([&] { return capture().find(text) != std::string::npos; });
  }

 private:
  std::filesystem::path dir_;
  std::string socket_;
};

}  // namespace peripherals::e2e
