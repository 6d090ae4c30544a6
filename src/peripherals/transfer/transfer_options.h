// How file transfers behave, from the command line.
#pragma once
#include <string>

namespace peripherals::transfer {

struct TransferOptions {
  // auto: a ZMODEM start header from the host starts one; manual: only the
  // keys do; off: no line is touched at all.
  enum class Mode { kAuto, kManual, kOff };
  // What a download does with a name that exists already.
  enum class Overwrite { kRename, kSkip, kReplace };
  Mode mode = Mode::kAuto;
  std::string download_dir = ".";
  std::string upload_dir = ".";
  Overwrite overwrite = Overwrite::kRename;
  // The line's rate holds during a transfer too (when the machine paces);
  // false: as fast as the line goes.
  bool line_pace = true;
  bool operator==(const TransferOptions&) const = default;
};

}  // namespace peripherals::transfer
