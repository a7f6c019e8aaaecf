#include "search/search_report.h"

namespace {

SearchReporter silentReporter;
SearchReporter* installedReporter = &silentReporter;

}  // namespace

void installSearchReporter(SearchReporter* reporter) { installedReporter = reporter ? reporter : &silentReporter; }

SearchReporter& searchReporter() { return *installedReporter; }
