#include "session/config_items.h"

namespace kelvor {

void ItemReader::endItem() {
  // Skip to just after the comma or line end that ends this item.
  while (!atEnd()) {
    char c = data_[pos_++];
    if (c == ',' || c == '\n') return;
    if (c == '\r') {
      if (pos_ < data_.size() && data_[pos_] == '\n') ++pos_;
      return;
    }
  }
}

std::optional<std::string> ItemReader::next() {
  if (atEnd()) return std::nullopt;
  while (!atEnd() && (data_[pos_] == ' ' || data_[pos_] == '\t')) ++pos_;
  std::string item;
  if (!atEnd() && data_[pos_] == '"') {
    ++pos_;
    while (!atEnd() && data_[pos_] != '"' && data_[pos_] != '\r' && data_[pos_] != '\n') item += data_[pos_++];
    if (!atEnd() && data_[pos_] == '"') ++pos_;
  } else {
    while (!atEnd() && data_[pos_] != ',' && data_[pos_] != '\r' && data_[pos_] != '\n') item += data_[pos_++];
  }
  endItem();
  if (item.size() > kMaxItemLength) item.resize(kMaxItemLength);
  return item;
}

int16_t itemInteger(std::string_view item) {
  size_t i = 0;
  while (i < item.size() && (item[i] == ' ' || item[i] == '\t')) ++i;
  bool negative = false;
  if (i < item.size() && (item[i] == '-' || item[i] == '+')) negative = item[i++] == '-';
  long value = 0;
  bool any = false;
  while (i < item.size() && item[i] >= '0' && item[i] <= '9') {
    value = std::min(value * 10 + (item[i++] - '0'), 100000L);
    any = true;
  }
  if (!any) return 0;
  if (negative) value = -value;
  return static_cast<int16_t>(std::max(-32768L, std::min(32767L, value)));
}

}  // namespace kelvor
