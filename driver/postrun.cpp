#include "postrun.h"

#include <cstring>
#include <memory>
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
#include "poststmt.h"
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
    {
        // The reading ahead ends with the loading, also when a failure ends it.
        struct idle_work_scope {
            ~idle_work_scope() { pool_set_idle_work(nullptr); }
        } reading_ahead;
        if (!is_contents(kind)) {
            data_read_ahead(files_get_datafile_name());
            pool_set_idle_work(data_read_ahead_step);
        }
        files_rewind_symfiles();
        if (!(is_contents(kind) && files_get_symfile_name() == nullptr)) sym_load_all();
    }
    data_read_all();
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

void write_contents(list_output& out, int kind) {
    int32_t any_symfile = 0;
    int32_t any_datafile = 0;
    prof_write_contents_heading(out, &any_symfile, &any_datafile);
    prof_write_contents_body(out, kind, any_symfile, any_datafile);
}

// Loads and prepares the model for a report of `kind`, once per run.
void start_report(int kind) {
    if (!model_loaded) {
        model_loaded = 1;
        load_model(kind);
    }
    if (!is_contents(kind)) prepare_model();
}

// The part of a report of the coverage, time or structured kinds, with an
// output of its own; one that analyses statements keeps its results as
// `keeping` says.
std::unique_ptr<report_part> make_part(int kind, stmt_keeping keeping) {
    switch (kind) {
        case REPORT_EXECUTION_PROFILE: return prof_coverage_part(LISTING_PROFILE, keeping);
        case REPORT_UNTESTED_CODE: return prof_coverage_part(LISTING_UNTESTED, keeping);
        case REPORT_EXECUTION_TIME: return prof_timing_part();
        case REPORT_XML: return struct_report_part(xml_get_syntax(), keeping);
        default: return struct_report_part(json_get_syntax(), keeping);
    }
}

// The reports that analyse the statements of functions.
bool analyses_statements(int kind) {
    return kind == REPORT_EXECUTION_PROFILE || kind == REPORT_UNTESTED_CODE || kind == REPORT_XML ||
           kind == REPORT_JSON;
}

void write_report(int kind, const char* file_name, stmt_keeping keeping) {
    if (kind < REPORT_EXECUTION_PROFILE || kind > REPORT_CONTENTS_COUNTERS || !file_name)
        err_internal("postprof", 83);
    start_report(kind);
    if (is_contents(kind)) {
        list_output out;
        list_open_output(out, file_name);
        write_contents(out, kind);
        list_close_output(out);
        return;
    }
    std::unique_ptr<report_part> part = make_part(kind, keeping);
    part->output().open(file_name);
    part_run(*part);
    part->output().close();
}

}  // namespace

void report_write(int kind, const char* file_name) { write_report(kind, file_name, STMT_TAKE_KEPT); }

void report_write_all(const std::vector<report_request>& requests) {
    // Of the reports that analyse statements, each but the last keeps the
    // results it is the first to make, for those after it.
    size_t last_analysing = 0;
    for (size_t i = 0; i < requests.size(); ++i)
        if (analyses_statements(requests[i].kind)) last_analysing = i;
    for (size_t i = 0; i < requests.size(); ++i) {
        const report_request& request = requests[i];
        const bool keeps = analyses_statements(request.kind) && i < last_analysing;
        write_report(request.kind, request.file_name, keeps ? STMT_KEEP_NEW : STMT_TAKE_KEPT);
    }
}
