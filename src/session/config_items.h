// The item reader of the configuration file: an item ends at a line end or a
// comma, blanks before it are skipped, double quotes enclose a text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvor {

class ItemReader {
 public:
  explicit ItemReader(std::string_view data) : data_(data) {}
  // The next item, or nothing at the end of the file.
  std::optional<std::string> next();

 private:
  bool atEnd() const { return pos_ >= data_.size() || data_[pos_] == 0x1A; }
  void endItem();
  std::string_view data_;
  size_t pos_ = 0;
};

// Texts longer than this are cut: no line of the file is longer in use.
constexpr size_t kMaxItemLength = 255;

// An integer item: optional sign and decimal digits; a text that is not a
// number reads as 0, and values are held to the 16-bit range.
int16_t itemInteger(std::string_view item);

}  // namespace kelvor
