// Handlers of the commands that build lists, trees and file lists:
// sub-item patterns, pair lists, include/exclude lists, aliases, status
// codes, ERRFILE, OUTFILE, LOGFILE, CACHEFILE and CONFIGFILE.
#pragma once

#include "config/value_handlers.h"

VALUE_HANDLER(handle_subitems);        // TreeSpec** (created at the first pattern)
VALUE_HANDLER(handle_suborg);          // StringEntry**
VALUE_HANDLER(handle_uncompress);      // PairEntry** (g_run.uncompress)
VALUE_HANDLER(handle_searchengine);    // PairEntry** (SEARCHENGINE, INTSEARCHENGINE)
VALUE_HANDLER(handle_domlevel);        // PairEntry* dom_levels[677] (g_run.dom_levels)
VALUE_HANDLER(handle_include);         // IncludeEntry**
VALUE_HANDLER(handle_exclude);         // IncludeEntry**
VALUE_HANDLER(handle_include_dot);     // IncludeEntry**, drops one leading '.'
VALUE_HANDLER(handle_exclude_dot);
VALUE_HANDLER(handle_include_slash);   // IncludeEntry**, drops one trailing '/'
VALUE_HANDLER(handle_exclude_slash);
VALUE_HANDLER(handle_alias);           // AliasEntry**
VALUE_HANDLER(handle_statusinclude);   // uint8_t status_table[601]
VALUE_HANDLER(handle_statusexclude);
VALUE_HANDLER(handle_errfile);         // no target
VALUE_HANDLER(handle_outfile);         // char** (a string, which a held ERRFILE is checked against)
VALUE_HANDLER(handle_logfile);         // no target (the lists of Settings)
VALUE_HANDLER(handle_cachefile);       // no target
VALUE_HANDLER(handle_configfile);      // no target; the dispatcher reads the file
