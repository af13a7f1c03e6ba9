/*
 * Writes the contents listings. prof_write_contents_heading writes the heading and reports through
 * its two flags whether symbol files and data files were listed. prof_write_contents_body then
 * writes one section for each kind that was listed. Each section walks its entries with a
 * first/next pair of reader functions, from sym_ or data_.
 */
#include "postcont.h"

#include <string>

#include "postdata.h"
#include "postlist.h"
#include "postprof.h"
#include "postsym.h"
#include "postutil.h"

namespace {

// A reader fills the time, the five counter sizes and the rewrite and update counts through the
// pointers, and gives the entry's name; a null name ends the section.
typedef const char* (*entry_reader)(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                    uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count);

// One section: its entries, then an empty line when there was one, then the
// count.
void write_entries(list_output& out, int kind, entry_reader first, entry_reader next) {
    uint32_t count = 0;
    int32_t instr_time = 0;
    uint32_t F = 0, J = 0, D = 0, C = 0, T = 0, rewrite_count = 0, update_count = 0;
    for (const char* name = first(&instr_time, &F, &J, &D, &C, &T, &rewrite_count, &update_count); name;
         name = next(&instr_time, &F, &J, &D, &C, &T, &rewrite_count, &update_count)) {
        ++count;
        list_write_instr_time(out, name, instr_time);
        if (kind == REPORT_CONTENTS_COUNTERS) list_write_counters(out, F, J, D, C, T, rewrite_count, update_count);
    }
    // With no entries the blank line is left out, but the count, 0, is still written.
    if (count != 0) list_write_newline(out);
    list_write_source_file_count(out, count);
}

}  // namespace

void prof_write_contents_heading(list_output& out, int32_t* any_symfile, int32_t* any_datafile) {
    std::string date = util_now_text();
    list_write_contents_banner(out);
    prof_write_input_files(out, 0, any_symfile, any_datafile);
    list_write_produced_at(out, date.c_str());
    list_write_newline(out);
}

void prof_write_contents_body(list_output& out, int kind, int32_t any_symfile, int32_t any_datafile) {
    if (any_symfile) {
        list_write_symfile_times_title(out);
        write_entries(out, kind, sym_get_first_entry, sym_get_next_entry);
    }
    if (any_datafile) {
        // A blank line separates the data file section from a symbol file section before it.
        if (any_symfile) list_write_newline(out);
        list_write_datafile_times_title(out);
        write_entries(out, kind, data_get_first_entry, data_get_next_entry);
    }
}
