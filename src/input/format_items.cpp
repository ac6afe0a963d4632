#include "input/format_items.h"

// Codes, field slots and separators of every row; the parse routines and
// their targets come with the line reader.
const ItemDescriptor kItemDescriptors[kDescriptorRows] = {
    {'v', 0, true, nullptr, nullptr},   {'r', 1, true, nullptr, nullptr},   {'u', 2, true, nullptr, nullptr},
    {'f', 3, true, nullptr, nullptr},   {'B', 4, true, nullptr, nullptr},   {'S', 5, true, nullptr, nullptr},
    {'F', 3, true, nullptr, nullptr},   {'A', 4, true, nullptr, nullptr},   {'q', 16, true, nullptr, nullptr},
    {'s', 17, true, nullptr, nullptr},  {'n', 15, false, nullptr, nullptr}, {'h', 14, false, nullptr, nullptr},
    {'a', 10, false, nullptr, nullptr}, {'d', 11, false, nullptr, nullptr}, {'m', 13, false, nullptr, nullptr},
    {'M', 13, false, nullptr, nullptr}, {'y', 12, false, nullptr, nullptr}, {'Y', 12, false, nullptr, nullptr},
    {'U', 9, false, nullptr, nullptr},  {'T', 8, false, nullptr, nullptr},  {'t', 8, false, nullptr, nullptr},
    {'c', 6, false, nullptr, nullptr},  {'C', 6, true, nullptr, nullptr},   {'b', 7, false, nullptr, nullptr},
    {'w', kNoFieldSlot, false, nullptr, nullptr}, {'W', kNoFieldSlot, false, nullptr, nullptr},
    {'j', kNoFieldSlot, true, nullptr, nullptr},  {'x', kNoFieldSlot, false, nullptr, nullptr},
    {0, kNoFieldSlot, false, nullptr, nullptr},   {'\n', kNoFieldSlot, false, nullptr, nullptr},
    {0, kNoFieldSlot, false, nullptr, nullptr},   {'j', kNoFieldSlot, true, nullptr, nullptr},
};
