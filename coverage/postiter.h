// The probe iteration over the model: the walk over the stored lines, the
// parsing of probe lines into probe_record values, the state of the file being
// read (all of it in a sym_walk, one per walk), the counter evaluation and the
// second reading of one function. The model itself lives in postsym.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "postsym.h"

enum read_result {
    READ_NEW_FILE = 0,
    READ_FUNCTION = 1,
    READ_PROBE = 2,
    READ_LINEDIR = 3,
    READ_END = 4,
    READ_ERROR = 5,
    READ_INCLUDE = 6,
};

struct probe_record {
    int32_t kind = 0;
    uint32_t line = 0;
    uint32_t sc_count = 0;
    uint32_t nesting = 0;
    std::string descr;  // at most 4095 characters
    uint32_t count1 = 0;
    uint32_t count2 = 0;
    uint32_t timer_sum = 0;
    int32_t timer_max = 0;
};

struct instr_mode {
    int32_t function;
    int32_t decision;
    int32_t multicondition;
    int32_t inclusive_timing;
    int32_t exclusive_timing;
};

extern int counters_evaluated;

// Source names as the iteration serves them: at most this many characters.
constexpr size_t SYM_SOURCE_NAME_LIMIT = 260;

// The fields of a line that the second reading of a function parsed (private
// to the iteration).
struct sym_reread_line;

// One walk over the stored lines of a range of records: its cursor, the file
// it is in, the saved position of the second reading of a function and what
// that reading parsed. A walk changes nothing but itself; the model is only
// read (the counter evaluation aside, and the statement results that a
// report keeps in the files of its range), so walks over different ranges
// may run at the same time. An idle walk starts at its first record on its
// next read and becomes idle again past its last one.
struct sym_walk {
    sym_walk();
    ~sym_walk();
    sym_walk(const sym_walk&) = delete;
    sym_walk& operator=(const sym_walk&) = delete;

    // The range: from `first` (none: the head of source_files when the walk
    // starts) up to, not including, `end` (none: the end of the model).
    source_file* first = nullptr;
    source_file* end = nullptr;

    // The cursor.
    source_file* file = nullptr;           // current file, none while idle
    line_node* next = nullptr;             // next line node of the current file
    source_file* finished_file = nullptr;  // the file whose lines ran out last
    source_file* line_file = nullptr;      // file of the line returned last
    line_node* saved_next = nullptr;
    source_file* saved_file = nullptr;

    // The current file, set at its name line.
    char name[SYM_SOURCE_NAME_LIMIT + 1] = "";
    instr_mode mode = {0, 0, 0, 0, 0};
    int32_t time = 0;
    uint32_t sym_rewrite = 0;
    uint32_t sym_update = 0;
    uint32_t data_rewrite = 0;
    uint32_t data_update = 0;

    // The record whose description a READ_ERROR met (none: no file).
    const source_file* error_file = nullptr;

    // The lines of the second reading, for the walk that follows over them.
    std::vector<sym_reread_line> reread_lines;
    size_t reread_taken = 0;
};

// Makes the walk idle over the records from `first` up to, not including,
// `end` (nullptr for either: the whole model as it stands when the walk starts).
void sym_walk_range(sym_walk& walk, source_file* first, source_file* end);
// The source name of the last READ_ERROR of the walk, for its message.
const char* sym_walk_error_source(const sym_walk& walk);

// The model split into ranges of consecutive records for walks side by
// side: about `parts` ranges of similar size (by their counters), none below
// a least size unless the model is smaller. Gives the first record of each
// range, then nullptr, the end of the last one; only nullptr when the model
// is empty.
std::vector<source_file*> sym_split_ranges(size_t parts);
// The workers for walks of the model side by side: as many as its size
// pays for (see pool_workers_for), and one where it is a single file.
unsigned sym_range_workers();

// What a walk carries from one file into the next: the counts of the sum
// lines read last (a record of the counter evaluation that takes them takes
// them from an earlier file when its own file has read none) and the number
// of the multicondition row written last (the rows of a function without an
// end line number on into the next file). Walks side by side form each range
// of files with the default carry (all 0) taken in; the carry says what the
// range took in and what it leaves, so that the ranges taken in file order
// come out as one walk of the model would give them (see take).
struct walk_carry {
    uint32_t count1 = 0;
    uint32_t count2 = 0;
    uint32_t row_number = 0;
    // Out: a record of the range used what was taken in.
    bool took = false;
    // Out: the range set the value itself (it no longer depends on what was
    // taken in).
    bool set_count1 = false;
    bool set_count2 = false;
    bool set_row_number = false;

    // The carry in at the start of a range: the values of `given`, nothing
    // taken or set yet.
    void start(const walk_carry& given) {
        *this = walk_carry();
        count1 = given.count1;
        count2 = given.count2;
        row_number = given.row_number;
    }
    bool is_default() const { return count1 == 0 && count2 == 0 && row_number == 0; }

    // In file order, with this the carry before `range`, which was formed
    // with the default carry taken in: a range that took what it was given
    // is formed again by `form_again(*this)` (which starts its carry with
    // the given one) unless this is the default; this then becomes the
    // carry after the range.
    template <typename FormAgain>
    void take(walk_carry& range, FormAgain&& form_again) {
        if (range.took && !is_default()) form_again(static_cast<const walk_carry&>(*this));
        if (range.took) {
            // Formed with this carry taken in: what it leaves is whole.
            count1 = range.count1;
            count2 = range.count2;
            row_number = range.row_number;
            return;
        }
        if (range.set_count1) count1 = range.count1;
        if (range.set_count2) count2 = range.count2;
        if (range.set_row_number) row_number = range.row_number;
    }
};

// The accessors of one walk.
const char* sym_read_next_line(sym_walk& walk, source_file** file);
int sym_read_next_probe(sym_walk& walk, probe_record* record);
void sym_save_position(sym_walk& walk);
int sym_reread_probe(sym_walk& walk, probe_record* record);
void sym_restore_position(sym_walk& walk);
const char* sym_get_source_name(const sym_walk& walk);
int32_t sym_get_is_header(const sym_walk& walk);
instr_mode* sym_get_instr_mode(sym_walk& walk, instr_mode* mode);
int32_t sym_get_instr_time(const sym_walk& walk);
void sym_get_counts(const sym_walk& walk, uint32_t* sym_rewrite_count, uint32_t* sym_update_count,
                    uint32_t* data_rewrite_count, uint32_t* data_update_count);
uint32_t sym_get_lines(const sym_walk& walk);

// The counter evaluation over the whole model, once per run, its files
// evaluated side by side on the workers; a damaged description ends the run
// with ERR_SYMBOL_FILE naming the first damaged file.
void sym_evaluate_counters();
