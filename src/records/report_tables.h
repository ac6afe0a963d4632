// The 44 reports of the configuration language: identities, letters, names
// and the fixed per-report tables.
#pragma once

#include <cstdint>

using ReportId = uint8_t;

inline constexpr int kReportCount = 44;
inline constexpr int kTimeReportCount = 13;
inline constexpr int kGenericReportCount = 30;
inline constexpr int kFirstGenericReport = 14;
inline constexpr ReportId kReportOrderEnd = 255;

// Report letters in ReportId order.
inline constexpr const char* kReportLetters = "1QmWDdHhw4657xrEItiSlLofskKBvRMujJZNnYybpzcP";

enum : ReportId {
  kYearly = 0, kQuarterly, kMonthly, kWeekly, kDailyReport, kDailySummary, kHourlyReport, kHourlySummary,
  kWeekHour, kQuarterReport, kQuarterSummary, kFiveReport, kFiveSummary,
  kGeneralSummary = 13,
  kRequestReport = 14, kRedirectionReport, kFailureReport, kFileTypeReport, kDirectoryReport, kHostReport,
  kHostRedirectionReport, kHostFailureReport, kDomainReport, kReferrerReport, kReferringSiteReport,
  kRedirectedReferrerReport, kFailedReferrerReport, kBrowserReport, kVirtualHostReport,
  kVirtualHostRedirectionReport, kVirtualHostFailureReport, kUserReport, kUserRedirectionReport,
  kUserFailureReport, kOrganisationReport, kSearchQueryReport, kSearchWordReport,
  kInternalSearchQueryReport, kInternalSearchWordReport, kBrowserSummary, kOperatingSystemReport,
  kFileSizeReport, kStatusCodeReport, kProcessingTimeReport,
};

constexpr int generic_index(ReportId id) { return id - kFirstGenericReport; }

struct ReportInfo {
  char letter;
  const char* name;    // English title, e.g. "Failure Report"
  const char* anchor;  // name of its section anchor in the HTML report
};

// One row per ReportId.
extern const ReportInfo kReports[kReportCount];

// ReportId of a report letter, or -1.
int report_of_letter(char letter);

// Fixed tables (values never change during a run).
// Item kind of each report: an ItemKind 0-5, 6 status code, 7 file size,
// 8 processing time, 11 the time reports, 255 the General Summary.
extern const uint8_t report_item_kind[kReportCount];
// Counters a generic report reads for requests, 7-day requests, last date, first date.
extern const uint8_t report_counter_index[kGenericReportCount][4];
extern const uint32_t time_units_per_day[kTimeReportCount];
