#include "input/format_pruning.h"

#include "base/diagnostics.h"
#include "base/mem_pool.h"
#include "input/format_items.h"
#include "input/format_plan.h"

namespace {

constexpr const char* kKindPlurals[kItemKinds] = {"virtual hosts", "files", "users", "referrers", "browsers", "hosts"};

// Whether a string item's field is worth copying: it is used, or filtered
// by its include/exclude list, or (the virtual host) feeds the prefix.
bool keeps_field(const Settings& s, const LogfileEntry& entry, int kind, int8_t level) {
  if (level != kReadOnly) return true;
  if (s.item_include[kind] != nullptr || kind == kFileItem) return true;
  return kind == kVirtualHost && entry.vhost_pos != -1;
}

// The file stays in use while anything counted per request comes with it:
// a used date, or any status, bytes or processing time.
bool file_level_may_drop(const PresenceVector& presence) {
  return presence[kDateSlot] != kUsed && presence[kStatusSlot] == kAbsent && presence[kBytesSlot] == kAbsent &&
         presence[kProcTimeSlot] == kAbsent;
}

// Lowers the levels of what the run never uses and turns the string items
// nobody reads into plain junk. Returns how many items remain analysed.
int prune_format(const Settings& s, const LogfileEntry& entry, LogFormat& format) {
  PresenceVector& presence = format.presence;
  if (!s.needed_items[kStatusSlot] && presence[kStatusSlot] == kUsed) presence[kStatusSlot] = kReadOnly;
  if (!s.needed_items[kDateSlot] && presence[kDateSlot] == kUsed) presence[kDateSlot] = kReadOnly;
  int analysed = 0;
  for (FormatItem* item = format.items; item != nullptr && item->descriptor != nullptr; item = item->next) {
    int row = descriptor_row(*item);
    if (row == kRowHeader) {
      ++analysed;
      for (int8_t& level : presence) level = kReadOnly;
      continue;
    }
    if (row > kRowPlusBrowser) continue;
    int kind = item->descriptor->field_slot;  // rows 0-7 carry their item kind there
    int8_t& level = presence[kind];
    if (!s.needed_items[kind] && level == kUsed && (kind != kFileItem || file_level_may_drop(presence)))
      level = kReadOnly;
    if (!keeps_field(s, entry, kind, level)) {
      // The referrer-log item must still find its "->", which junk cannot.
      if (row != kRowReferrerLog) item->descriptor = &kItemDescriptors[kRowJunkReplacement];
      level = kAbsent;
    }
    if (level == kUsed) ++analysed;
  }
  format.plan = make_format_plan(format.items);
  return analysed;
}

// Pruning writes into the format records, which logfiles declared under
// the same LOGFORMAT share. Only the virtual host can be kept for one of
// them (for its prefix) and dropped for another.
bool holds_vhost_item(const FormatList* list) {
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    for (const FormatItem* item = format->items; item != nullptr && item->descriptor != nullptr; item = item->next) {
      if (descriptor_row(*item) == kRowVirtualHost) return true;
    }
  }
  return false;
}

bool reads_prefix_vhost(const LogfileEntry& entry) { return entry.vhost_pos != -1; }

// Whether another logfile still reads the same list and needs the virtual
// host where this one does not, or the other way round.
bool shared_with_other_needs(const Settings& s, const LogfileEntry& entry) {
  if (s.item_include[kVirtualHost] != nullptr || !holds_vhost_item(entry.formats)) return false;
  for (const LogfileEntry* other = s.logfiles; other != nullptr; other = other->next) {
    if (other != &entry && other->formats == entry.formats && reads_prefix_vhost(*other) != reads_prefix_vhost(entry))
      return true;
  }
  return false;
}

FormatItem* copy_items(const FormatItem* items) {
  FormatItem* first = nullptr;
  FormatItem** link = &first;
  for (const FormatItem* item = items; item != nullptr; item = item->next) {
    auto* own = static_cast<FormatItem*>(pool_carve(entry_pool, sizeof(FormatItem)));
    *own = *item;
    *link = own;
    link = &own->next;
  }
  return first;
}

FormatList* copy_list(const FormatList* list) {
  FormatList* first = nullptr;
  FormatList** link = &first;
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    auto* own = static_cast<LogFormat*>(pool_carve(entry_pool, sizeof(LogFormat)));
    *own = *format;
    own->items = copy_items(format->items);
    *link = own;
    link = &own->next;
  }
  return first;
}

bool has_used_level(const PresenceVector& presence) {
  for (int8_t level : presence) {
    if (level == kUsed) return true;
  }
  return false;
}

// Marks the slots that some format with anything in use lacks altogether.
void find_missing(const FormatList* list, bool (&missing)[kPresenceSlots]) {
  for (const LogFormat* format = list; format != nullptr; format = format->next) {
    if (!has_used_level(format->presence)) continue;
    for (int slot = 0; slot < kPresenceSlots; ++slot) {
      if (format->presence[slot] == kAbsent) missing[slot] = true;
    }
  }
}

void warn_missing(Settings& s, const LogfileEntry& entry, const bool (&missing)[kPresenceSlots]) {
  for (int kind = 0; kind < kItemKinds; ++kind) {
    if (s.item_include[kind] != nullptr && missing[kind])
      warning('M', kStyleNormal, "Logfile %s contains lines with no %s, which are being filtered", entry.name,
              kKindPlurals[kind]);
  }
  if (status_first_use(s) != kStatusUnset && missing[kStatusSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no status codes, which are being filtered", entry.name);
  if ((s.window.from != kNoLowerBound || s.window.to != kNoUpperBound) && missing[kDateSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no dates, which are being filtered", entry.name);
  if (missing[kFileItem])
    warning('M', kStyleNormal, "Logfile %s contains lines with no file names: page counts may be low", entry.name);
  if (missing[kBytesSlot])
    warning('M', kStyleNormal, "Logfile %s contains lines with no bytes: byte counts may be low", entry.name);
}

}  // namespace

FormatList* prune_formats(Settings& s, LogfileEntry& entry) {
  if (shared_with_other_needs(s, entry)) entry.formats = copy_list(entry.formats);
  int analysed = 0;
  for (LogFormat* format = entry.formats; format != nullptr; format = format->next)
    analysed += prune_format(s, entry, *format);
  if (analysed == 0) {
    entry.formats = nullptr;
    return nullptr;
  }
  bool missing[kPresenceSlots] = {};
  find_missing(entry.formats, missing);
  warn_missing(s, entry, missing);
  return entry.formats;
}
