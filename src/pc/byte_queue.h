// Bytes in the order they came, taken from the front: a vector and the
// place of its first byte not yet taken. Taking is an index step, so a byte
// at a time costs next to nothing; what was taken goes at the next append
// once it is as much as what still waits, so the vector never holds more
// than twice what waits, plus the append.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class ByteQueue {
 public:
  void append(const std::uint8_t* data, std::size_t size) {
    if (head_ > 0 && head_ >= this->size()) {
      bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + size);
  }
  std::size_t size() const { return bytes_.size() - head_; }
  bool empty() const { return head_ == bytes_.size(); }
  // The waiting bytes, size() of them, until the next append.
  const std::uint8_t* front() const { return bytes_.data() + head_; }
  std::uint8_t take() { return bytes_[head_++]; }
  // The first count waiting bytes (no more than size()) are taken.
  void drop(std::size_t count) { head_ += count; }
  void clear() {
    bytes_.clear();
    head_ = 0;
  }
  // What the queue keeps in memory, taken bytes not yet let go included.
  std::size_t stored() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t head_ = 0;
};

}  // namespace pc
