/*
 * Holds the single definition of g_run, the state shared program-wide.
 */
#include "config/run_values.h"

RunValues g_run;
