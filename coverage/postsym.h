// Symbol files and the in-memory model of source files.
//
// Symbol-file format (text): the identification line "RUX++ sym 8", a stamp
// line (at most 39 characters are kept), then per source file a description:
//   "@" name                          the name line
//   flags time rewrites updates       the instrumentation line (four numbers;
//                                     flags bit 0 set, bit 1 decision, bit 2
//                                     multicondition, bit 3 inclusive timing,
//                                     bit 4 exclusive timing; time >= 0)
//   kind line sc_count index nesting descr   probe lines, kept as text
//   "%" lines,F,J,D,C,T               the counts line
// and the end line "END OF SYMBOLFILE". Lines end with LF or CR LF, keep at
// most 4095 characters, lose trailing blanks; blank lines are skipped.
//
// The model: `source_files`, a list of `source_file` records in load order,
// each owning its stored lines; repeated descriptions of one file (names
// equal under util_same_file_name) are resolved while loading so that one
// record per file remains (except for the contents listings). Probe lines stay
// text and are parsed again by the probe iteration, which serves the writers
// one `probe_record` at a time; once per run the counter evaluation stores
// every record's counters in its own line node, so that counters travel with
// their lines when header extraction moves them.
//
// The model's operations live in postsym.cpp, the storage of lines in
// poststore.cpp, the reading and header check of symbol files in
// postsymr.cpp, their loading on the workers in postload.cpp, the resolution
// of repeated descriptions in postdup.cpp and the writing of a target symbol
// file in postsymw.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct data_record;

struct instr_time_node {
    int32_t time;
    instr_time_node* next;
    bool in_chunk = false;  // made by loading: freed into the loader's store (poststore.cpp)
};

struct line_node {
    const char* text;  // owned by the model's text storage; no line end
    uint32_t count1;
    uint32_t count2;
    uint32_t timer_sum;
    int32_t timer_max;
    line_node* next;
};

// The statement result of one function of a decision-instrumented file as
// the statement analysis gave it (poststmt.h), kept by the first report of a
// run that analyses the function for the reports after it. Fixed-width
// fields: a run keeps one for every such function of the model.
struct kept_statement_result {
    uint32_t line;               // the line of the function's record: whose result this is
    uint32_t reached;            // statements reached
    uint32_t all;                // statements in all
    uint32_t function_sc_count;  // the sc_count of the function's last record
    uint32_t mark_count;         // its marks, the next ones in the file's marks
};

// The kept statement results of one file: a record for each function, in
// the order in which a report walks them, and the marks of all of them, a
// bit each, one function's after the other's in the same order.
struct kept_statement_results {
    std::vector<kept_statement_result> functions;
    std::vector<bool> marks;
    // A walk went through the whole file with a record for each function:
    // every later walk meets exactly these functions, and adds none.
    bool complete = false;
};

struct source_file {
    std::string name;
    int32_t is_header;
    bool in_chunk;  // made by loading: freed into the loader's store (poststore.cpp)
    instr_time_node* instr_times;  // newest first; shared with extracted headers
    uint32_t sym_rewrite_count;
    uint32_t sym_update_count;
    uint32_t lines;
    uint32_t F, J, D, C, T;
    data_record* data;
    line_node* line_list;
    line_node* line_last;  // last node of line_list (for appending)
    size_t load_block;     // the loader's block holding the lines it read (index + 1), or 0
    size_t load_slot;      // its place among the records of that block
    source_file* previous; // the record before it in the list, as the bookkeeping knows it
    source_file* next;
    // The statement results of its functions, kept by the first report of a
    // run that analysed them for the reports after it (see poststmt.h).
    kept_statement_results statement_results;
};

extern source_file* source_files;

// A new line node holding a stored copy of the text, counters 0, not linked.
line_node* sym_new_line(const char* text);

// --- Loading (symbol files) ---
// Opens a symbol file (postin.h) and checks its first two lines, whose second
// sym_get_stamp then gives; it stays open until sym_close_file.
void sym_check_file(const char* name);
const char* sym_get_stamp();
void sym_close_file();
void sym_load_all();
// For tests: the number of bytes after which loading cuts a symbol file into
// a new piece at the next name line (0: the usual size).
void sym_set_piece_size(size_t bytes);
void sym_write_target();

// --- Model ---
// Records are found by name through an index that the loader keeps up to
// date; a list whose head or end was changed elsewhere is indexed anew.
void sym_resolve_duplicate();
// Frees an unlinked record with its lines and times.
void sym_free_record(source_file* record);
int sym_find_source(const char* name);
int32_t sym_get_first_instr_time();
int32_t sym_get_next_instr_time();
// 1 when the record found last by sym_find_source has this instrumentation
// time among its times, else 0: the answer of the walk above, without the walk.
int sym_has_instr_time(int32_t time);
const char* sym_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count);
const char* sym_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                               uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count);
void sym_drop_sources_without_data();
int sym_has_sources();
uint32_t sym_count_source_files();
uint32_t sym_count_lines();
// The header records that extraction made (is_header 1).
uint32_t sym_count_header_files();
// Attaches a data record to the record that the last sym_find_source found.
void sym_attach_data(data_record* record);
// The same, moving the arrays of the record into the model where
// sym_attach_data would copy them (the record is then left empty).
void sym_take_data(data_record* record);
