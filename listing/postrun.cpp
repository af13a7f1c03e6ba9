#include "postrun.h"

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "postcmdl.h"
#include "postcont.h"
#include "postdata.h"
#include "posterr.h"
#include "postfiles.h"
#include "posthdr.h"
#include "postiter.h"
#include "postjson.h"
#include "postlist.h"
#include "postpart.h"
#include "postpool.h"
#include "postprof.h"
#include "poststruct.h"
#include "postsym.h"
#include "posttime.h"
#include "postutil.h"
#include "postxml.h"

namespace {

int32_t model_loaded = 0;
// The model lives until the program ends: the records that the -onlycf and
// -nf drops may unlink from source_files are not freed and stay referenced
// here, in a container that is never destroyed.
std::vector<source_file*>& unlinked_records() {
    static std::vector<source_file*>* records = new std::vector<source_file*>();
    return *records;
}

bool is_contents(int kind) { return kind == REPORT_CONTENTS || kind == REPORT_CONTENTS_COUNTERS; }

// Loads every symbol file in use (none for a contents listing without one)
// and reads every data file in use, once per run.
void load_model(int kind) {
    // The first data file is read while the main thread would wait for the
    // workers loading the symbol files.
    files_rewind_datafiles();
    if (!is_contents(kind)) {
        data_read_ahead(files_get_datafile_name());
        pool_set_idle_work(data_read_ahead_step);
    }
    files_rewind_symfiles();
    if (!(is_contents(kind) && files_get_symfile_name() == nullptr)) sym_load_all();
    pool_set_idle_work(nullptr);
    files_rewind_datafiles();
    for (const char* name; (name = files_get_datafile_name()) != nullptr; files_next_datafile())
        data_read_file(name);
}

// Unlinks every file, source or extracted header, that a -nf pattern
// matches; the order of the others is kept.
void drop_unchosen_files() {
    strlist* patterns = cmdl_get_unchosen_files();
    if (!patterns) return;
    source_file** link = &source_files;
    while (*link) {
        if (strlist_find(patterns, (*link)->name.c_str())) {
            unlinked_records().push_back(*link);
            *link = (*link)->next;
        } else {
            link = &(*link)->next;
        }
    }
}

// Once per run, for the coverage, time and structured reports: -onlycf,
// counter evaluation, header extraction and the -nf drop. All reports of a
// run are written from the one model this leaves.
void prepare_model() {
    if (counters_evaluated) return;
    if (cmdl_get_onlycf_flag()) {
        for (source_file* file = source_files; file; file = file->next) unlinked_records().push_back(file);
        sym_drop_sources_without_data();
    }
    sym_evaluate_counters();
    if (cmdl_get_nhe_flag()) return;
    hdr_extract_headers();
    drop_unchosen_files();
}

void write_contents(int kind) {
    int32_t any_symfile = 0;
    int32_t any_datafile = 0;
    prof_write_contents_heading(&any_symfile, &any_datafile);
    prof_write_contents_body(kind, any_symfile, any_datafile);
}

// Loads and prepares the model for a report of `kind`, once per run.
void start_report(int kind) {
    prof_clear_run_totals();
    untested_listing = kind == REPORT_UNTESTED_CODE ? 1 : 0;
    if (!model_loaded) {
        model_loaded = 1;
        load_model(kind);
    }
    if (!is_contents(kind)) prepare_model();
}

// The part of a report of the coverage, time or structured kinds, with an
// output of its own.
std::unique_ptr<report_part> make_part(int kind) {
    switch (kind) {
        case REPORT_EXECUTION_PROFILE: return prof_coverage_part(LISTING_PROFILE);
        case REPORT_UNTESTED_CODE: return prof_coverage_part(LISTING_UNTESTED);
        case REPORT_EXECUTION_TIME: return prof_timing_part();
        case REPORT_XML: return struct_report_part(xml_get_syntax());
        default: return struct_report_part(json_get_syntax());
    }
}

// Two names of one file: the same name, or files that exist and are one.
bool same_file(const char* name, const char* other) {
    if (std::strcmp(name, other) == 0) return true;
    struct stat a;
    struct stat b;
    return ::stat(name, &a) == 0 && ::stat(other, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Writes the reports of `requests` side by side; gives how many were
// written (the others are to be written after them, one after the other).
size_t write_side_by_side(const std::vector<report_request>& requests, unsigned workers) {
    std::vector<std::unique_ptr<report_part>> parts;
    for (const report_request& request : requests) parts.push_back(make_part(request.kind));
    // The reports are written beside their files, as far as they can be;
    // the first one, when it cannot, in place, as it would be alone.
    if (!parts[0]->output().open_beside(requests[0].file_name)) parts[0]->output().open(requests[0].file_name);
    size_t side = 1;
    for (; side < requests.size(); ++side) {
        bool named_before = false;
        for (size_t before = 0; before < side; ++before)
            named_before = named_before || same_file(requests[side].file_name, requests[before].file_name);
        if (named_before || !parts[side]->output().open_beside(requests[side].file_name)) break;
    }
    std::vector<report_part*> run;
    for (size_t p = 0; p < side; ++p) {
        parts[p]->output().write_behind();
        run.push_back(parts[p].get());
    }
    // Reports [0, live) go on; the failure is that of report `live`.
    size_t live = side;
    std::optional<err_failure> failure;
    for (size_t p = 0; p < live; ++p) {
        std::optional<err_failure> failed = pool_capture([&] { run[p]->write_heading(); });
        if (failed) {
            failure = std::move(failed);
            live = p;
        }
    }
    run.resize(live);
    // The XML and JSON reports differ in their syntax alone: one walk forms both.
    struct_form_together(run);
    // The texts are formed on one worker fewer than there are cores: the
    // reports' writers and the thread that hands them the texts in order are
    // what every worker waits for in the end, and with every core forming
    // they were short of one (measured: the run a tenth to a fifth slower).
    if (live > 0) live = part_form_on_workers(run, workers - 1, failure);
    for (size_t p = 0; p < live; ++p) {
        std::optional<err_failure> failed = pool_capture([&] {
            run[p]->write_closing();
            run[p]->output().close();
        });
        if (failed) {
            failure = std::move(failed);
            live = p;
        }
    }
    if (live == side) return side;
    // Report `live` ended with its failure: what it wrote stays; the reports
    // after it leave their files as they were.
    // A write of the report that failed before what ended it is the failure
    // met first.
    out_report& failed = parts[live]->output();
    const int write_error = failed.end_failed();
    for (size_t p = live + 1; p < side; ++p) parts[p]->output().discard();
    if (write_error) err_fail(ERR_WRITE_FILE, failed.name().c_str(), std::strerror(write_error));
    pool_fail(*failure);
}

}  // namespace

void report_write(int kind, const char* file_name) {
    if (kind < REPORT_EXECUTION_PROFILE || kind > REPORT_CONTENTS_COUNTERS || !file_name)
        err_internal("postprof", 83);
    start_report(kind);
    if (is_contents(kind)) {
        list_open_output(file_name);
        write_contents(kind);
        list_close_output();
        return;
    }
    std::unique_ptr<report_part> part = make_part(kind);
    part->output().open(file_name);
    part_run(*part);
    part->output().close();
}

void report_write_all(const std::vector<report_request>& requests) {
    size_t written = 0;
    const unsigned workers = pool_worker_count();
    // With two workers, side by side was measured no faster and dearer in
    // processor time: the reports are then formed one after the other.
    if (requests.size() > 1 && workers >= 3) {
        bool any_contents = false;
        for (const report_request& request : requests) any_contents = any_contents || is_contents(request.kind);
        if (!any_contents) {
            start_report(requests[0].kind);
            written = write_side_by_side(requests, workers);
        }
    }
    for (size_t i = written; i < requests.size(); ++i) report_write(requests[i].kind, requests[i].file_name);
}
