// Report parts: a report formed a range of source files at a time, the
// ranges side by side on the workers, and handed in file order to the
// report, which writes them. A report whose range fails is written up to its
// failure, as the one-threaded walk leaves it.
#pragma once

#include <cstddef>
#include <string>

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
    // The ranges of files a worker forms in a run: enough for the workers
    // to share the work evenly, and so many that the ranges formed ahead of
    // the writer hold little text at a time.
    virtual size_t ranges_per_worker() const { return 128; }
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
// (on the workers where the model splits into ranges for more than one), its
// closing. A failure, raised here or on a worker, leaves the report written up
// to it and goes on up to main, which reports it.
void part_run(report_part& part);

// A formed range's text once it is written: a text that grew beyond 4 MB
// gives its memory back, so that one large file does not hold it for the
// rest of the run.
void part_release_text(std::string& text);
