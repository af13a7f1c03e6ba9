// The report run: the model is loaded on the first report of a run and
// prepared once (-onlycf, counter evaluation, header extraction, the -nf
// drop), then handed to the writer of each requested report: the execution
// profile and untested code listings, the execution time listing, the
// contents listings, or the XML and JSON writers.
//
// The reports of a run are written one after the other, each into its file
// opened in place when its turn comes: when a report fails, the reports
// before it are complete, it holds what came before its failure, and the
// files of the reports after it are untouched.
#pragma once

#include <vector>

// Writes the report of `kind` (a report_kind) to the named file ("-" and
// "stdout": standard output).
void report_write(int kind, const char* file_name);

// A report asked for by the command line.
struct report_request {
    int kind;
    const char* file_name;
};
// Writes the reports in the order given.
void report_write_all(const std::vector<report_request>& requests);
