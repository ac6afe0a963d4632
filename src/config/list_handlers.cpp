#include "config/list_handlers.h"

// Placeholder bodies: each command is accepted and has no effect yet.
VALUE_HANDLER(handle_subitems) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_suborg) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_uncompress) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_searchengine) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_domlevel) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_include) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_exclude) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_include_dot) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_exclude_dot) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_include_slash) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_exclude_slash) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_alias) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_statusinclude) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_statusexclude) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_errfile) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_logfile) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_cachefile) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_configfile) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
