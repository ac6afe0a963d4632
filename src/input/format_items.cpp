/*
 * Expands the shared row list into the descriptor table, so that each DescriptorRow value indexes
 * its own row.
 */
#include "input/format_items.h"

#include <cstddef>

#include "input/format_detection.h"
#include "input/item_parsers.h"

namespace {

constexpr FieldAt value_field_at(std::size_t offset) { return static_cast<FieldAt>(offset); }

}  // namespace

// A macro, since offsetof needs the member's name itself, which no function can take.
#define value_field(member) value_field_at(offsetof(LineFields, member))
#define VANTREL_ROW(name, code, slot, separator, parse, target) {code, slot, separator, parse, target},
const ItemDescriptor kItemDescriptors[kDescriptorRows] = {VANTREL_ITEM_ROWS(VANTREL_ROW)};
#undef VANTREL_ROW
#undef value_field
