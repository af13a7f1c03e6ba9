// The report run: report_write loads the model on the first call of a run,
// prepares it once (-onlycf, counter evaluation, header extraction, the -nf
// drop) and hands it to the writer of the requested report: the execution
// profile and untested code listings, the execution time listing, the
// contents listings, or the XML and JSON writers.
#pragma once

// Writes the report of `kind` (a report_kind) to the named file ("-" and
// "stdout": standard output).
void report_write(int kind, const char* file_name);
