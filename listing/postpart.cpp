#include "postpart.h"

#include <atomic>

#include "postpool.h"
#include "poststmt.h"
#include "postiter.h"

size_t part_form_on_workers(const std::vector<report_part*>& parts, unsigned workers,
                             std::optional<err_failure>& failure) {
    // Ranges of files: a few per worker ahead of the writer.
    std::vector<source_file*> files = sym_split_ranges(size_t(128) * workers);
    const size_t count = files.size() - 1;
    const size_t window = size_t(2) * workers;
    for (report_part* part : parts) part->make_slots(window);
    if (count == 0) return parts.size();
    // Parts [0, live) are formed and taken; it only falls.
    std::atomic<size_t> live{parts.size()};
    // Per slot and part: what failed in forming the range.
    std::vector<std::vector<std::optional<err_failure>>> form_failures(
        window, std::vector<std::optional<err_failure>>(parts.size()));
    stmt_keep_results(parts.size() > 1);
    pool_run_until(
        workers, window,
        [&](size_t item, size_t slot) {
            if (item >= count) return;
            const size_t formed = live.load();
            for (size_t p = 0; p < formed; ++p)
                form_failures[slot][p] = pool_capture([&] { parts[p]->form(files[item], files[item + 1], slot); });
        },
        [&](size_t item, size_t slot) {
            const size_t taken = live.load();
            for (size_t p = 0; p < taken; ++p) {
                // What was formed is written before the failure of forming it.
                std::optional<err_failure> failed =
                    pool_capture([&] { parts[p]->take(files[item], files[item + 1], slot); });
                if (!failed) failed = std::move(form_failures[slot][p]);
                if (failed) {
                    failure = std::move(failed);
                    live.store(p);
                    break;
                }
            }
            for (auto& failed : form_failures[slot]) failed.reset();
            return live.load() > 0 && item + 1 < count;
        });
    stmt_keep_results(false);
    return live.load();
}

void part_run(report_part& part) {
    part.write_heading();
    const unsigned workers = pool_worker_count();
    if (workers < 2) {
        part.write_files();
    } else {
        std::vector<report_part*> parts{&part};
        std::optional<err_failure> failure;
        if (part_form_on_workers(parts, workers, failure) == 0) pool_fail(*failure);
    }
    part.write_closing();
}
