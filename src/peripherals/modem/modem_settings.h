// The modem's configuration as the Hayes command set sees it: S registers and
// the letter settings (E, Q, V, X, &C, &D). Everything starts from the factory
// defaults at power-on (a 2400 bps Hayes modem's, except &C1 and &D2, which
// make DCD and DTR mean something from the start); nothing is kept.
#pragma once
#include <array>
#include <cstdint>

namespace peripherals::modem {

// S register numbers with a meaning here.
enum SRegister : int {
  kAutoAnswerRings = 0,    // S0: answer on this ring, 0 never
  kRingCount = 1,          // S1: rings of the waiting call
  kEscapeChar = 2,         // S2: above 127 disables the escape
  kCarriageReturn = 3,     // S3: ends a command line and result codes
  kLineFeed = 4,           // S4
  kBackspace = 5,          // S5: edits the command line
  kDialToneWait = 6,       // S6, seconds; accepted, nothing waits
  kCarrierWait = 7,        // S7, seconds a dial may take
  kCommaPause = 8,         // S8, seconds; accepted
  kCarrierDetectTime = 9,  // S9, 1/10 s; accepted
  kCarrierLossTime = 10,   // S10, 1/10 s; accepted
  kToneDuration = 11,      // S11, ms; accepted
  kGuardTime = 12,         // S12, 1/50 s around the escape
  kDtrDetectTime = 25,     // S25, 1/100 s DTR must stay low to count
};

constexpr int kRegisterCount = 26;

// Registers the S command accepts: S0-S12 and S25.
constexpr bool is_known_register(int n) { return (n >= 0 && n <= 12) || n == kDtrDetectTime; }

// What a drop of DTR does (&D).
enum class DtrMode : std::uint8_t { kIgnore = 0, kCommandMode = 1, kHangUp = 2, kReset = 3 };

struct ModemSettings {
  std::array<std::uint8_t, kRegisterCount> s = factory_registers();
  bool echo = true;                     // E
  bool quiet = false;                   // Q
  bool verbose = true;                  // V
  int result_level = 4;                 // X
  bool dcd_follows_carrier = true;      // &C
  DtrMode dtr_mode = DtrMode::kHangUp;  // &D
  int speaker_volume = 1;               // L, accepted
  int speaker_mode = 1;                 // M, accepted
  int flow_control = 3;                 // &K, accepted

  // Z and &F: every setting back to its factory default.
  void reset() { *this = ModemSettings{}; }
  static std::array<std::uint8_t, kRegisterCount> factory_registers();

  std::uint64_t guard_time_us() const { return s[kGuardTime] * 20'000ULL; }
  std::uint64_t carrier_wait_us() const { return s[kCarrierWait] * 1'000'000ULL; }
  std::uint64_t dtr_detect_us() const { return s[kDtrDetectTime] * 10'000ULL; }
};

}  // namespace peripherals::modem
