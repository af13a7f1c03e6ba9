// The report run: the model is loaded on the first report of a run and
// prepared once (-onlycf, counter evaluation, header extraction, the -nf
// drop), then handed to the writer of each requested report: the execution
// profile and untested code listings, the execution time listing, the
// contents listings, or the XML and JSON writers.
//
// With workers, the reports of a run are formed side by side in one walk of
// the ranges of source files (report parts), each written by a thread of
// its own; the XML and JSON reports, which differ in their syntax alone, are
// formed together. What a run leaves is what writing the reports one after
// the other leaves: when a report fails, the reports before it are
// complete, it holds what came before its failure, and the files of the
// reports after it are as they were. The reports are therefore written
// beside their files (see out_report). Where that cannot be done, the
// first report is written in place; a later one and the reports after it
// are written one after the other once the reports before them are
// complete.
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
