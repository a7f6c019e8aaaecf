#include "search/search_report.h"

namespace {

// The search's one outlet, installed once like searchInputs (the front
// end's reporter, or the bench's or a test's).
SearchReporter silentReporter;
SearchReporter* installedReporter = &silentReporter;

}  // namespace

void installSearchReporter(SearchReporter* reporter) { installedReporter = reporter ? reporter : &silentReporter; }

SearchReporter& searchReporter() { return *installedReporter; }
