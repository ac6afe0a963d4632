#include "config/value_handlers.h"

// Placeholder bodies: each command is accepted and has no effect yet.
VALUE_HANDLER(handle_onoff) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_all_reports) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_allback) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_gotos) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_case) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_weekbeginson) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_output) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_dns) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_sortby) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_chart) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_allchart) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_language) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_string) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_char) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_barstyle) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_graph) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_allgraph) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_unsigned) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_lowmem) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_timeoffset) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_cols) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_timecols) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_floor) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_letterset) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
VALUE_HANDLER(handle_reportorder) { (void)s; (void)target; (void)keyword; (void)arg1; (void)arg2; (void)arg_count; }
