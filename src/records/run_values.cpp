/*
 * Picks a domain code's list from its first two letters: "de" gives 3 * 26 + 4 = 82.
 */
#include "records/run_values.h"

RunValues g_run;

int dom_level_chain(const char* code) {
  auto first = static_cast<unsigned char>(code[0]);
  auto second = first != '\0' ? static_cast<unsigned char>(code[1]) : 0;
  int chain = (first - 'a') * 26 + (second - 'a');
  return (chain >= 0 && chain < kDomLevelChains - 1) ? chain : kDomLevelChains - 1;
}
