/*
 * Prints the command-line help from three constant tables of two-column rows. print_usage writes
 * an introduction, passes each table to print_rows with its heading, and closes with a pointer to
 * the manual page. The caller chooses the stream, and changing the text means editing rows, not
 * code.
 */
#include "config/usage.h"

namespace {

struct UsageRow {
  // Empty, never null, in a continuation row, since it is printed with %s either way.
  const char* what;
  const char* meaning;
};

// A row with no option continues the meaning of the row above it. Every
// line fits in 79 columns.
constexpr UsageRow kOptions[] = {
    {"+gFILE, -gFILE", "read another configuration file, at this point"},
    {"-G, +G", "do not read / read the default quorix.cfg"},
    {"-CCOMMAND, +CCOMMAND", "apply one configuration line, e.g."},
    {"", "-C'BASEURL http://www.example.com'"},
    {"+OFILE, -OFILE", "the report to rewrite (OUTFILE)"},
    {"+UFILE, -UFILE", "a cache file to read first (CACHEFILE)"},
    {"+FDATE, +TDATE", "only lines from / to a date (FROM, TO)"},
    {"-F, -T", "clear the lower / upper date bound"},
    {"+V[LETTERS], -V", "debugging classes (DEBUG)"},
    {"+q[LETTERS], -q", "warning classes (WARNINGS)"},
    {"+A, -A", "every report on / off (ALL)"},
    {"+a, -a", "plain-text / HTML output (OUTPUT)"},
    {"+X, -X", "the \"Go to\" lines on / off (GOTOS)"},
    {"+L[SORT][FLOOR], -L", "report letter L on / off; only N (Search Query"},
    {"", "Report) and I (Failure Report) are kept"},
    {"+settings", "list the effective settings and stop"},
    {"--dry-run", "the whole run, writing nothing: each listed item"},
    {"", "with its target or why it stays unlinked; the"},
    {"", "number after a target is its weighted count:"},
    {"", "64 a line, or, under a last-seven-days sort"},
    {"", "(REQUESTS7, PAGES7, BYTES7), 128 a line of the"},
    {"", "last 7 days, halved for each week before them"},
    {"--summary", "one line of what was linked, after the run"},
    {"--help", "the version, then this text, and stop"},
    {"-help, -version, --version", "the version only, and stop"},
    {"+, -", "read standard input as a logfile"},
    {"FILE", "a logfile (LOGFILE); the first one given here"},
    {"", "replaces the configured logfiles"},
};

constexpr UsageRow kFiles[] = {
    {"quorix.cfg", "the configuration, in the directory of the"},
    {"", "program as typed, or the current one when the"},
    {"", "program was found through PATH"},
    {"lang/uk.lng, lang/ukdom.tab", "beside the program, else in"},
    {"", "../share/vantrel/lang/ from it"},
    {"logfiles, cache files", "as LOGFILE and CACHEFILE name them, read plain"},
    {"", "or through an UNCOMPRESS command"},
    {"OUTFILE", "the report, read at start-up and rewritten at"},
    {"", "the end"},
};

constexpr UsageRow kExitCodes[] = {
    {"0", "the report was rewritten (or left as it was, the"},
    {"", "new text being the same), the settings listed or"},
    {"", "the version shown"},
    {"1", "a fatal error; the report is left as it was"},
    {"2", "an interrupt or termination signal"},
};

// Counts the characters before the meaning: two of indent and 29 of padded option text. A meaning
// can thus have up to 48 characters before a line passes 79.
constexpr int kMeaningColumn = 31;

// N is deduced from the array, so a table can grow or shrink without a separate count to keep in
// step.
template <std::size_t N>
void print_rows(std::FILE* out, const char* heading, const UsageRow (&rows)[N]) {
  std::fprintf(out, "\n%s:\n", heading);
  // The star takes the field width, 31 - 2 = 29, from the arguments. An empty option becomes 29
  // spaces, which lines its text up under the row above. The width is only a minimum: an option of
  // 29 characters or more would leave no gap before its meaning. The longest now has 27.
  for (const UsageRow& row : rows) std::fprintf(out, "  %-*s%s\n", kMeaningColumn - 2, row.what, row.meaning);
}

}  // namespace

// Only writes to the stream; ending the program is left to the caller.
void print_usage(std::FILE* out) {
  std::fputs("Usage: vantrel [option ...] [logfile ...]\n"
             "Rewrites the Search Query Report and the Failure Report of an HTML report\n"
             "so that each item links to its page, learning the targets from the logfiles.\n",
             out);
  print_rows(out, "Options", kOptions);
  print_rows(out, "Files read", kFiles);
  print_rows(out, "Exit codes", kExitCodes);
  std::fputs("\nThe whole description: man vantrel\n", out);
}
