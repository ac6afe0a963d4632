#include "input/text_buffer.h"

#include "base/mem_pool.h"

// At least 32 bytes, grown whenever fewer than 20 are free, so that it never
// overflows.
void TextBuffer::reserve() {
  if (text_ != nullptr && capacity_ - length_ >= 20) return;
  capacity_ = capacity_ < 32 ? 32 : capacity_ * 2;
  text_ = static_cast<char*>(xrealloc(text_, capacity_));
}

void TextBuffer::clear() {
  reserve();
  length_ = 0;
  text_[0] = '\0';
}

void TextBuffer::add(char c) {
  reserve();
  text_[length_++] = c;
  text_[length_] = '\0';
}

void TextBuffer::add(const char* text) {
  for (; *text != '\0'; ++text) add(*text);
}

void TextBuffer::assign(const char* text) {
  clear();
  add(text);
}

char* TextBuffer::text() {
  if (text_ == nullptr) clear();
  return text_;
}
