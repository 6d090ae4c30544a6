// The control codes the console acts on and the key services deliver.
#pragma once

namespace pc::code {

constexpr int kBell = 7;
constexpr int kBackspace = 8;
constexpr int kTab = 9;
constexpr int kLineFeed = 10;
constexpr int kCarriageReturn = 13;
constexpr int kEscape = 27;

}  // namespace pc::code
