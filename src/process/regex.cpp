/*
 * Compiles expressions with PCRE2 and searches names with them. A compiled expression is handed
 * out as a pointer to a type defined only here, belongs to the caller until regex_free, and is
 * only read by a search. Each search writes its offsets into the caller's RegexMatch, and
 * fill_vector copies them out as ints. The next search with the same block overwrites them, so two
 * searches must not use one block at once.
 */
#include "process/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdlib>

#include "base/diagnostics.h"
#include "base/mem_pool.h"

struct CompiledRegex {
  pcre2_code* code;
};

namespace {

pcre2_match_data* match_data(const RegexMatch& match) { return static_cast<pcre2_match_data*>(match.data()); }

int run_match(const pcre2_code* code, const char* subject, std::size_t length, uint32_t options,
              const RegexMatch& match) {
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject), length, 0, options, match_data(match), nullptr);
}

int to_offset(PCRE2_SIZE offset) { return offset == PCRE2_UNSET ? -1 : static_cast<int>(offset); }

// A result of 0 means every pair of the vector was used.
void fill_vector(int result, int* vector, const RegexMatch& match) {
  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match_data(match));
  int pairs_set = result == 0 ? kMatchPairs : result;
  // A result of 2 copies entries 0 to 3 and sets 4 to 29 to -1: the result is one more than the
  // highest group that matched.
  for (int i = 0; i < kMatchVectorSize; ++i) vector[i] = i < 2 * pairs_set ? to_offset(offsets[i]) : -1;
}

}  // namespace

RegexMatch::RegexMatch() : data_(pcre2_match_data_create(kMatchPairs, nullptr)) {
  if (data_ == nullptr) fatal_error("Ran out of memory: cannot continue");
}

RegexMatch::~RegexMatch() { pcre2_match_data_free(match_data(*this)); }

std::size_t regex_prefix_length(const char* text) {
  static constexpr const char* kPrefix = "REGEXP";
  for (std::size_t i = 0; i < 6; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A NUL differs from every prefix letter, so a shorter text returns here before anything past
    // its end is read.
    if (c != kPrefix[i]) return 0;
  }
  if (text[6] == ':') return 7;
  // text[7] is read only after an 'I', so "regexpi:" gives 8 and "REGEXP" alone gives 0.
  if ((text[6] == 'I' || text[6] == 'i') && text[7] == ':') return 8;
  return 0;
}

CompiledRegex* regex_compile(const char* pattern, bool caseless, char* error, std::size_t error_size) {
  uint32_t options = PCRE2_DOTALL | (caseless ? PCRE2_CASELESS : 0u);
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, options,
                                   &error_code, &error_offset, nullptr);
  if (code == nullptr) {
    if (error_size > 0) {
      error[0] = '\0';
      pcre2_get_error_message(error_code, reinterpret_cast<PCRE2_UCHAR*>(error), error_size);
    }
    return nullptr;
  }
  // Where the machine code compiler is missing the interpreter serves as well.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto* regex = static_cast<CompiledRegex*>(xalloc(sizeof(CompiledRegex)));
  regex->code = code;
  return regex;
}

void regex_free(CompiledRegex* regex) {
  if (regex == nullptr) return;
  pcre2_code_free(regex->code);
  // Pairs with the xalloc in regex_compile; the PCRE2 code goes first, as its pointer lives in
  // this block.
  std::free(regex);
}

int regex_capture_count(const CompiledRegex* regex) {
  uint32_t count = 0;
  pcre2_pattern_info(regex->code, PCRE2_INFO_CAPTURECOUNT, &count);
  return static_cast<int>(count);
}

bool regex_search(const CompiledRegex* regex, const char* subject, std::size_t length, int* vector,
                  RegexMatch& match) {
  int result = run_match(regex->code, subject, length, 0, match);
  // The machine code has a small fixed stack; a long name must not turn a
  // match into a miss, so the interpreter, which uses the heap, retries.
  if (result == PCRE2_ERROR_JIT_STACKLIMIT) result = run_match(regex->code, subject, length, PCRE2_NO_JIT, match);
  // Zero is still a match, with more groups than pairs; errors are negative like a plain miss and
  // count as one.
  if (result < 0) return false;
  if (vector != nullptr) fill_vector(result, vector, match);
  return true;
}
