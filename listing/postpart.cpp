#include "postpart.h"

#include "postiter.h"
#include "postpool.h"

namespace {

// Forms the files of `part` on `workers` (at least 2), a range of files at a
// time, and takes the ranges in file order. A failure, on a worker or in the
// taking, comes out of here once what came before it is written.
void form_on_workers(report_part& part, unsigned workers) {
    // Ranges of files: a few per worker ahead of the writer.
    std::vector<source_file*> files = sym_split_ranges(part.ranges_per_worker() * workers);
    const size_t count = files.size() - 1;
    const size_t window = size_t(2) * workers;
    part.make_slots(window);
    // A range whose forming failed is still taken (what was formed of it is
    // written), then the failure is reported.
    pool_run_ordered(
        count, workers, window, [&](size_t item, size_t slot) { part.form(files[item], files[item + 1], slot); },
        [&](size_t item, size_t slot) { part.take(files[item], files[item + 1], slot); });
}

}  // namespace

void part_run(report_part& part) {
    part.write_heading();
    const unsigned workers = sym_range_workers();
    if (workers < 2)
        part.write_files();
    else
        form_on_workers(part, workers);
    part.write_closing();
}

void part_release_text(std::string& text) {
    constexpr size_t KEPT_CAPACITY = size_t(4) << 20;
    if (text.capacity() > KEPT_CAPACITY) std::string().swap(text);
}
