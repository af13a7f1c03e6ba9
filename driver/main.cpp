// Entry point: start-up (unbuffered console streams, command line,
// configuration, -C parameters, the TICK test), then exactly one kind of
// work: the requested reports (in one run), adding data files, adding
// symbol files, or the version banner. The one place where the program ends:
// a failure raised anywhere in the run comes here, is reported and gives the
// exit status.
#include <cstdio>
#include <string>
#include <vector>

#include "postcfg.h"
#include "postcmdl.h"
#include "postdata.h"
#include "posterr.h"
#include "postfiles.h"
#include "postout.h"
#include "postpool.h"
#include "postprof.h"
#include "postrun.h"
#include "postsym.h"
#include "postutil.h"

namespace {

// The work of the run, after the console streams are set.
void run(int argc, char** argv) {
    // Wildcard arguments are expanded before the options are read.
    std::vector<std::string> expanded = cmdl_expand_wildcards(argc, argv);
    std::vector<char*> arguments;
    arguments.reserve(expanded.size() + 1);
    for (std::string& word : expanded) arguments.push_back(word.data());
    arguments.push_back(nullptr);

    cmdl_parse(static_cast<int>(expanded.size()), arguments.data());
    cfg_load(cmdl_get_config_files(), cmdl_get_verbose_flag());
    strlist* params = cmdl_get_config_params();
    for (void* text = strlist_first(params); text; text = strlist_next(params))
        cfg_apply_param(static_cast<const char*>(text));
    cfg_check_tick();

    const char* profile = cmdl_get_profile_file();
    const char* untested = cmdl_get_untested_file();
    const char* timing = cmdl_get_timing_file();
    const char* xml = cmdl_get_xml_file();
    const char* json = cmdl_get_json_file();
    int list = cmdl_get_list_flag();
    int list_counters = cmdl_get_list_counters_flag();

    if (profile || untested || timing || xml || json || list || list_counters) {
        files_collect_inputs(cmdl_get_symfiles(), cmdl_get_datafiles(), list || list_counters);
        if (list) {
            report_write(REPORT_CONTENTS, "stdout");
        } else if (list_counters) {
            report_write(REPORT_CONTENTS_COUNTERS, "stdout");
        } else {
            std::vector<report_request> requests;
            if (profile) requests.push_back({REPORT_EXECUTION_PROFILE, profile});
            if (untested) requests.push_back({REPORT_UNTESTED_CODE, untested});
            if (timing) requests.push_back({REPORT_EXECUTION_TIME, timing});
            if (xml) requests.push_back({REPORT_XML, xml});
            if (json) requests.push_back({REPORT_JSON, json});
            report_write_all(requests);
        }
    } else if (cmdl_get_target_datafile()) {
        files_collect_datafiles(cmdl_get_datafiles());
        data_add_files(cmdl_get_datafiles(), cmdl_get_target_datafile());
    } else if (cmdl_get_target_symfile()) {
        files_collect_symfiles(cmdl_get_symfiles());
        sym_write_target();
    } else if (cmdl_get_verbose_flag()) {
        err_print_banner();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Memory that operator new cannot get fails the run like every other
    // failed allocation.
    util_handle_out_of_memory();
    pool_bound_thread_memory();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    int status = 0;
    try {
        run(argc, argv);
    } catch (const err_failure& failure) {
        // By now the run has let go of what it held: its workers have left,
        // an unfinished target file is gone, and the text of the reports it
        // gathered waits to be written before the message.
        status = err_report_failure(failure);
    }
    // Report text still gathered is written before the program ends.
    out_report::write_pending_of_all();
    return status;
}
