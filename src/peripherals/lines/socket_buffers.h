// How deep our side of a TCP wire is. At the UART's pace a real wire holds
// next to nothing, so a socket's receive and send buffers are kept as small
// as the kernel allows: what the program has not taken waits at the host, a
// host told to stop (Ctrl+C to a shell) stops soon, and a host that does not
// read what we send soon holds the modem back. Unpaced, the kernel's defaults
// keep a flood fast.
#pragma once
#include <asio/error_code.hpp>
#include <asio/socket_base.hpp>

namespace peripherals {

enum class SocketBuffers { kKernelDefault, kSmallest };

// Before connect() or listen(), so that the window offered to the peer is
// small from the first segment (an accepted socket inherits the listener's).
template <typename Socket>
void set_socket_buffers(Socket& socket, SocketBuffers size) {
  if (size == SocketBuffers::kKernelDefault) return;
  // The kernel rounds these up to its minimum; one that refuses keeps its own.
  asio::error_code ignored;
  socket.set_option(asio::socket_base::receive_buffer_size(1), ignored);
  socket.set_option(asio::socket_base::send_buffer_size(1), ignored);
}

}  // namespace peripherals
