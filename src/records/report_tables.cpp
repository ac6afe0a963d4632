#include "records/report_tables.h"

const ReportInfo kReports[kReportCount] = {
    {'1', "Yearly Report", "year"},
    {'Q', "Quarterly Report", "quartly"},
    {'m', "Monthly Report", "month"},
    {'W', "Weekly Report", "week"},
    {'D', "Daily Report", "dayrep"},
    {'d', "Daily Summary", "daysum"},
    {'H', "Hourly Report", "hourrep"},
    {'h', "Hourly Summary", "hoursum"},
    {'w', "Hour of the Week Summary", "weekhour"},
    {'4', "Quarter-Hour Report", "quartrep"},
    {'6', "Quarter-Hour Summary", "quartsum"},
    {'5', "Five-Minute Report", "five"},
    {'7', "Five-Minute Summary", "fivesum"},
    {'x', "General Summary", "gensum"},
    {'r', "Request Report", "req"},
    {'E', "Redirection Report", "redir"},
    {'I', "Failure Report", "fail"},
    {'t', "File Type Report", "type"},
    {'i', "Directory Report", "dir"},
    {'S', "Host Report", "host"},
    {'l', "Host Redirection Report", "redihost"},
    {'L', "Host Failure Report", "failhost"},
    {'o', "Domain Report", "dom"},
    {'f', "Referrer Report", "ref"},
    {'s', "Referring Site Report", "refsite"},
    {'k', "Redirected Referrer Report", "redirref"},
    {'K', "Failed Referrer Report", "failref"},
    {'B', "Browser Report", "browrep"},
    {'v', "Virtual Host Report", "vhost"},
    {'R', "Virtual Host Redirection Report", "redirvh"},
    {'M', "Virtual Host Failure Report", "failvh"},
    {'u', "User Report", "user"},
    {'j', "User Redirection Report", "rediuser"},
    {'J', "User Failure Report", "failuser"},
    {'Z', "Organisation Report", "org"},
    {'N', "Search Query Report", "searchq"},
    {'n', "Search Word Report", "searchw"},
    {'Y', "Internal Search Query Report", "isearchq"},
    {'y', "Internal Search Word Report", "isearchw"},
    {'b', "Browser Summary", "browsum"},
    {'p', "Operating System Report", "os"},
    {'z', "File Size Report", "size"},
    {'c', "Status Code Report", "code"},
    {'P', "Processing Time Report", "proctime"},
};

int report_of_letter(char letter) {
  for (int id = 0; id < kReportCount; ++id) {
    if (kReports[id].letter == letter) return id;
  }
  return -1;
}

namespace {
// Item-kind codes beyond the six ItemKinds.
constexpr uint8_t kStatusCodeItems = 6;
constexpr uint8_t kFileSizeItems = 7;
constexpr uint8_t kProcTimeItems = 8;
constexpr uint8_t kTimeItems = 11;
constexpr uint8_t kNoItems = 255;
// ItemKind values, spelt out here so the table below reads like its source.
constexpr uint8_t kVhostItems = 0, kFileItems = 1, kUserItems = 2, kRefItems = 3, kBrowItems = 4, kHostItems = 5;
}  // namespace

const uint8_t report_item_kind[kReportCount] = {
    kTimeItems, kTimeItems, kTimeItems, kTimeItems, kTimeItems, kTimeItems, kTimeItems,  // 0-6
    kTimeItems, kTimeItems, kTimeItems, kTimeItems, kTimeItems, kTimeItems,              // 7-12
    kNoItems,                                                                            // General Summary
    kFileItems,   // Request
    kFileItems,   // Redirection
    kFileItems,   // Failure
    kFileItems,   // File Type
    kFileItems,   // Directory
    kHostItems,   // Host
    kHostItems,   // Host Redirection
    kHostItems,   // Host Failure
    kHostItems,   // Domain
    kRefItems,    // Referrer
    kRefItems,    // Referring Site
    kRefItems,    // Redirected Referrer
    kRefItems,    // Failed Referrer
    kBrowItems,   // Browser Report
    kVhostItems,  // Virtual Host
    kVhostItems,  // Virtual Host Redirection
    kVhostItems,  // Virtual Host Failure
    kUserItems,   // User
    kUserItems,   // User Redirection
    kUserItems,   // User Failure
    kHostItems,   // Organisation
    kRefItems,    // Search Query
    kRefItems,    // Search Word
    kFileItems,   // Internal Search Query
    kFileItems,   // Internal Search Word
    kBrowItems,   // Browser Summary
    kBrowItems,   // Operating System
    kFileSizeItems,
    kStatusCodeItems,
    kProcTimeItems,
};

// ItemData counters read for requests, 7-day requests, last date, first date.
#define SUCCESS_COUNTERS {0, 1, 8, 11}
#define REDIRECT_COUNTERS {4, 5, 9, 12}
#define FAILURE_COUNTERS {6, 7, 10, 13}

const uint8_t report_counter_index[kGenericReportCount][4] = {
    SUCCESS_COUNTERS,   // Request
    REDIRECT_COUNTERS,  // Redirection
    FAILURE_COUNTERS,   // Failure
    SUCCESS_COUNTERS,   // File Type
    SUCCESS_COUNTERS,   // Directory
    SUCCESS_COUNTERS,   // Host
    REDIRECT_COUNTERS,  // Host Redirection
    FAILURE_COUNTERS,   // Host Failure
    SUCCESS_COUNTERS,   // Domain
    SUCCESS_COUNTERS,   // Referrer
    SUCCESS_COUNTERS,   // Referring Site
    REDIRECT_COUNTERS,  // Redirected Referrer
    FAILURE_COUNTERS,   // Failed Referrer
    SUCCESS_COUNTERS,   // Browser Report
    SUCCESS_COUNTERS,   // Virtual Host
    REDIRECT_COUNTERS,  // Virtual Host Redirection
    FAILURE_COUNTERS,   // Virtual Host Failure
    SUCCESS_COUNTERS,   // User
    REDIRECT_COUNTERS,  // User Redirection
    FAILURE_COUNTERS,   // User Failure
    SUCCESS_COUNTERS,   // Organisation
    SUCCESS_COUNTERS,   // Search Query
    SUCCESS_COUNTERS,   // Search Word
    SUCCESS_COUNTERS,   // Internal Search Query
    SUCCESS_COUNTERS,   // Internal Search Word
    SUCCESS_COUNTERS,   // Browser Summary
    SUCCESS_COUNTERS,   // Operating System
    SUCCESS_COUNTERS,   // File Size
    SUCCESS_COUNTERS,   // Status Code
    SUCCESS_COUNTERS,   // Processing Time
};

#undef SUCCESS_COUNTERS
#undef REDIRECT_COUNTERS
#undef FAILURE_COUNTERS

const uint32_t time_units_per_day[kTimeReportCount] = {1, 1, 1, 1, 1, 1, 24, 24, 24, 96, 96, 288, 288};
