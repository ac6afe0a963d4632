#include "process/canonicalise.h"

// Placeholder until the canonical forms land: every name is its own.
char* name_work_buffer = nullptr;

int canonicalise_name(const char*, MemPool&, const AliasEntry*, const CanonParams&, uint8_t) { return 0; }
bool canon_vhost(char*) { return true; }
bool canon_file(char*, const char*, std::size_t) { return true; }
bool canon_user(char*, uint8_t) { return true; }
bool canon_referrer(char*) { return true; }
bool canon_browser(char*) { return true; }
bool canon_host(char*) { return true; }
