// Apache LogFormat strings turned into format strings of our own language.
#pragma once

// The translated text, in a buffer of this module that the next call
// reuses; null when the text asks for a time with a sub-format of its own
// (a brace directive followed by t), which the format language cannot read.
const char* apache_translate(const char* text);
