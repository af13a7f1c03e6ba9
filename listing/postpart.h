// Report parts: a report formed a range of source files at a time, and the
// run that forms the ranges of one or more reports side by side on the
// workers and hands them, in file order, to the report they belong to. A
// part whose range fails is written up to its failure; neither it nor the
// parts after it are formed or written any more, and the parts before it go
// on to the end, so that a run of parts leaves what writing the reports one
// after the other would.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "posterr.h"

class out_report;
struct source_file;

// One report formed on the workers a range of source files at a time: the
// ranges are formed side by side, each into a slot of its own, and taken in
// file order, which writes them and adds their sums.
class report_part {
public:
    virtual ~report_part() = default;
    // The report's file; opened by the run.
    virtual out_report& output() = 0;
    // What comes before the files.
    virtual void write_heading() = 0;
    // The files one after the other on the calling thread (no workers).
    virtual void write_files() = 0;
    // Makes the slots of a run with a window of `window` ranges.
    virtual void make_slots(size_t window) = 0;
    // Forms the files [first, end) into `slot`, on a worker.
    virtual void form(source_file* first, source_file* end, size_t slot) = 0;
    // Writes the formed slot and adds its sums, in file order; when the
    // range held a record that ends the report, what comes before it is
    // written and the report's failure follows.
    virtual void take(source_file* first, source_file* end, size_t slot) = 0;
    // What comes after the files.
    virtual void write_closing() = 0;
};

// Writes the report of `part`, whose output is open: its heading, its files
// (on the workers when there are), its closing. A failure ends the program.
void part_run(report_part& part);

// Forms the files of `parts` side by side on `workers` (at least 2), a range
// of files at a time, and takes each range for every part in the parts'
// order. Gives the number of parts that went on to the end (all: no
// failure), with the failure of the part after them in `failure`.
size_t part_form_on_workers(const std::vector<report_part*>& parts, unsigned workers,
                            std::optional<err_failure>& failure);
