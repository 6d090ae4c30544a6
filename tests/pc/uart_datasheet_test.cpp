// The shared register map against the 8250's own numbers, written out here as
// literals: the model, the driver and their tests all use the map, so a wrong
// bit in it would be wrong everywhere at once and show nowhere else.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "hardware/uart_8250.h"

namespace {

using namespace pc::uart;

struct Number {
  const char* name;
  std::uint32_t shared;
  std::uint32_t datasheet;
};

std::ostream& operator<<(std::ostream& os, const Number& n) { return os << n.name; }

class UartDatasheet : public testing::TestWithParam<Number> {};

TEST_P(UartDatasheet, SharedConstantIsTheChipsNumber) {
  EXPECT_EQ(GetParam().shared, GetParam().datasheet) << GetParam().name;
}

#define ROW(constant, literal) \
  Number { #constant, constant, literal }

INSTANTIATE_TEST_SUITE_P(
    Registers, UartDatasheet,
    testing::Values(
        // Offsets from the base port.
        ROW(kRbrThr, 0), ROW(kIer, 1), ROW(kIir, 2), ROW(kLcr, 3), ROW(kMcr, 4), ROW(kLsr, 5),
        ROW(kMsr, 6), ROW(kScr, 7),
        // Interrupt enable.
        ROW(kIerReceivedData, 0x01), ROW(kIerThrEmpty, 0x02), ROW(kIerLineStatus, 0x04),
        ROW(kIerModemStatus, 0x08),
        // Interrupt identification.
        ROW(kIirNoInterrupt, 0x01), ROW(kIirModemStatus, 0x00), ROW(kIirThrEmpty, 0x02),
        ROW(kIirReceivedData, 0x04), ROW(kIirLineStatus, 0x06),
        // Line control.
        ROW(kLcrWordLengthMask, 0x03), ROW(kLcrTwoStopBits, 0x04), ROW(kLcrParityEnable, 0x08),
        ROW(kLcrEvenParity, 0x10), ROW(kLcrStickParity, 0x20), ROW(kLcrBreak, 0x40),
        ROW(kLcrDlab, 0x80),
        // Modem control.
        ROW(kMcrDtr, 0x01), ROW(kMcrRts, 0x02), ROW(kMcrOut1, 0x04), ROW(kMcrOut2, 0x08),
        ROW(kMcrLoopback, 0x10),
        // Line status.
        ROW(kLsrDataReady, 0x01), ROW(kLsrOverrun, 0x02), ROW(kLsrParityError, 0x04),
        ROW(kLsrFramingError, 0x08), ROW(kLsrBreak, 0x10), ROW(kLsrThrEmpty, 0x20),
        ROW(kLsrTransmitterEmpty, 0x40),
        // Modem status.
        ROW(kMsrDeltaCts, 0x01), ROW(kMsrDeltaDsr, 0x02), ROW(kMsrTrailingRi, 0x04),
        ROW(kMsrDeltaDcd, 0x08), ROW(kMsrCts, 0x10), ROW(kMsrDsr, 0x20), ROW(kMsrRi, 0x40),
        ROW(kMsrDcd, 0x80),
        // The divisor clock: 1.8432 MHz / 16.
        ROW(kClockDivisorBase, 115200)),
    [](const testing::TestParamInfo<Number>& info) { return std::string(info.param.name + 1); });

#undef ROW

}  // namespace
