// A real serial device (/dev/ttyUSB0, /dev/ttyS0, a socat pty) as the line:
// the UART's rate and format, DTR and RTS go to the device; its CTS, DSR, DCD
// and RI come back into the UART's modem status.
#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <asio/steady_timer.hpp>

#include "peripherals/lines/modem_status_source.h"
#include "peripherals/lines/modem_status_watch.h"
#include "peripherals/lines/stream_line.h"

namespace peripherals {

class SerialDeviceLine final : public DescriptorLine {
 public:
  // The modem-status inputs are waited on by a thread of the line's own
  // (ModemStatusWatch); where the driver cannot wait for their changes they
  // are read this often instead. A device without them (a pty) has neither.
  static constexpr std::chrono::milliseconds kModemPollInterval{100};

  // Opens the device exclusively, raw and without HUPCL, so that closing it
  // leaves DTR as the program set it. Throws LineError naming the device.
  // The modem-status inputs are the device's own unless given.
  explicit SerialDeviceLine(const std::string& path,
                            std::unique_ptr<ModemStatusSource> modem_status = nullptr);
  ~SerialDeviceLine() override;
  SerialDeviceLine(const SerialDeviceLine&) = delete;
  SerialDeviceLine& operator=(const SerialDeviceLine&) = delete;

  void configure(const pc::LineSettings& settings) override;
  void set_control(bool dtr, bool rts) override;

 protected:
  asio::posix::stream_descriptor make_stream(asio::io_context& io) override;
  void started() override;
  void went_silent() override;
  void closing() override;

 private:
  void post_apply();
  void apply();  // on the event loop
  // On the event loop.
  void follow_modem_status(asio::io_context& loop);
  void read_modem_status();
  void start_polling();
  void poll_modem_status();

  std::string path_;
  int fd_ = -1;  // until the event loop takes it

  // What the UART's side hands over, applied from the event loop.
  std::optional<pc::LineSettings> settings_;
  std::optional<std::pair<bool, bool>> control_;  // DTR, RTS
  bool apply_posted_ = false;

  std::unique_ptr<ModemStatusSource> modem_inputs_;
  // The watch goes before the source it waits on.
  std::optional<ModemStatusWatch> watch_;
  std::optional<asio::steady_timer> poll_timer_;
  std::optional<pc::ModemStatus> modem_status_;
};

}  // namespace peripherals
