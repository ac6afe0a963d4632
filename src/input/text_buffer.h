// A growable text that format strings are built in: the Apache translation
// and the formats of logfile headers.
#pragma once

#include <cstddef>

class TextBuffer {
 public:
  void clear();
  void add(char c);
  void add(const char* text);
  void assign(const char* text);
  char* text();  // never null
  bool empty() const { return length_ == 0; }

 private:
  void reserve();
  char* text_ = nullptr;
  std::size_t length_ = 0;
  std::size_t capacity_ = 0;
};
