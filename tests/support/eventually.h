// The one poll-until loop: for what real time brings (a socket, a pty,
// another process). What runs on the test clock needs none; the rig's steps
// return once the machine is idle.
#pragma once
#include <chrono>
#include <functional>
#include <thread>

namespace support {

// Calls done() every step until it holds (true) or timeout has passed
// (false). done() may do the waiting itself (run an event loop, wait on a
// condition) and leave step 0.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5),
                       std::chrono::milliseconds step = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (step.count() > 0) std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace support
