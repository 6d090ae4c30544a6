// Result code texts and numbers of a Hayes 2400 modem. The X level first
// folds the codes it does not know into those it does, then V picks words or
// digits.
#include "peripherals/modem/result_code.h"

namespace peripherals::modem {

namespace {

struct Text {
  int number;
  std::string words;
};

// X0 knows no rates; X2 and X4 detect the dial tone; X3 and X4 detect busy.
ResultCode filter(ResultCode code, int level) {
  switch (code) {
    case ResultCode::kNoDialtone: return (level == 2 || level == 4) ? code : ResultCode::kNoCarrier;
    case ResultCode::kBusy: return level >= 3 ? code : ResultCode::kNoCarrier;
    default: return code;
  }
}

Text connect_text(std::uint32_t rate_bps, int level) {
  if (level == 0 || rate_bps <= 300) return {1, "CONNECT"};
  std::string words = "CONNECT " + std::to_string(rate_bps);
  switch (rate_bps) {
    case 1200: return {5, words};
    case 2400: return {10, words};
    case 4800: return {11, words};
    case 9600: return {12, words};
    default: return {1, words};
  }
}

Text text_of(ResultCode code, std::uint32_t rate_bps, int level) {
  switch (code) {
    case ResultCode::kOk: return {0, "OK"};
    case ResultCode::kConnect: return connect_text(rate_bps, level);
    case ResultCode::kRing: return {2, "RING"};
    case ResultCode::kNoCarrier: return {3, "NO CARRIER"};
    case ResultCode::kError: return {4, "ERROR"};
    case ResultCode::kNoDialtone: return {6, "NO DIALTONE"};
    case ResultCode::kBusy: return {7, "BUSY"};
  }
  return {4, "ERROR"};
}

std::string line_end(const ModemSettings& settings) {
  return {static_cast<char>(settings.s[kCarriageReturn]), static_cast<char>(settings.s[kLineFeed])};
}

}  // namespace

std::string format_result(ResultCode code, const ModemSettings& settings, std::uint32_t rate_bps) {
  if (settings.quiet) return {};
  Text text = text_of(filter(code, settings.result_level), rate_bps, settings.result_level);
  if (!settings.verbose) {
    return std::to_string(text.number) + static_cast<char>(settings.s[kCarriageReturn]);
  }
  return line_end(settings) + text.words + line_end(settings);
}

std::string format_info(const std::string& lines, const ModemSettings& settings) {
  std::string out;
  std::string end = line_end(settings);
  std::size_t start = 0;
  while (start < lines.size()) {
    std::size_t stop = lines.find('\n', start);
    if (stop == std::string::npos) stop = lines.size();
    out += end + lines.substr(start, stop - start);
    start = stop + 1;
  }
  return out + end;
}

}  // namespace peripherals::modem
