// Formats built by hand for the tests that read or change compiled formats:
// their items (row and argument) and their levels.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "input/format_items.h"
#include "records/log_format.h"

// A format built by hand: its items (row and argument) and its levels.
struct ItemSpec {
  int row;
  uint8_t arg;
};

class FormatBuilder {
 public:
  LogFormat* make(const std::vector<ItemSpec>& items, const std::vector<int>& levels, LogFormat* next = nullptr) {
    auto& chain = chains_.emplace_back(std::make_unique<std::vector<FormatItem>>(items.size() + 1));
    for (std::size_t i = 0; i < items.size(); ++i) {
      (*chain)[i].descriptor = &kItemDescriptors[items[i].row];
      (*chain)[i].arg = items[i].arg;
      (*chain)[i].next = &(*chain)[i + 1];
    }
    auto& format = formats_.emplace_back(std::make_unique<LogFormat>());
    format->items = chain->data();
    const std::size_t slots = std::min(levels.size(), static_cast<std::size_t>(kPresenceSlots));
    for (std::size_t slot = 0; slot < slots; ++slot) format->presence[slot] = static_cast<int8_t>(levels[slot]);
    format->next = next;
    return format.get();
  }

 private:
  std::vector<std::unique_ptr<std::vector<FormatItem>>> chains_;
  std::vector<std::unique_ptr<LogFormat>> formats_;
};

inline std::vector<int> rows_of(const LogFormat& format) {
  std::vector<int> out;
  for (const FormatItem* item = format.items; item->descriptor != nullptr; item = item->next)
    out.push_back(descriptor_row(*item));
  return out;
}

inline std::vector<int> levels_of(const LogFormat& format) { return {format.presence, format.presence + kPresenceSlots}; }
