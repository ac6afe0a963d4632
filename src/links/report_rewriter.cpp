#include "links/report_rewriter.h"

// Placeholder until the rewriter lands.
void reports_off(Settings&) {}
void check_preconditions(Settings&) {}
void collect_pass(Settings&) {}
void rewrite_pass(Settings&) {}
