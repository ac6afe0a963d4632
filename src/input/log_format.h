// Compiled logfile formats: chains of format items, and the lists of
// formats a logfile tries on every line.
#pragma once

#include <cstdint>

struct ItemDescriptor;

// Presence slots: 0-5 the item kinds, 6 status, 7 bytes, 8 processing time,
// 9 Unix time, 10 am/pm marker, 11 date.
inline constexpr int kPresenceSlots = 12;
using PresenceVector = int8_t[kPresenceSlots];

struct FormatItem {
  const ItemDescriptor* descriptor = nullptr;  // null ends the chain
  uint8_t arg = 0;
  FormatItem* next = nullptr;
};

struct LogFormat {
  FormatItem* items = nullptr;
  PresenceVector presence = {};
  // On the head of a list: the next format compiled into it starts a new list.
  uint8_t replace_on_next = 0;
  LogFormat* next = nullptr;
};

// A format list is referred to by its head; every logfile keeps the head
// that was current when it was declared.
using FormatList = LogFormat;
