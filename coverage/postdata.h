// Data files and counter data.
//
// Data-file format (binary, 32-bit little-endian words, nothing between fields):
//   0   12  "RUX++ dat 8|"            (each blank matches any run of white space on reading)
//   12  24  time stamp                (24-character local date text)
//   36  4   0x12345678, 40 4 0x9abcdef0   number-format check words
//   44  4   record_count
//   48      records, each: marker 0x12345678, name_length (1..261),
//           instr_time (signed, != 0), rewrite_count, update_count,
//           F (!= 0), J, D, C, T; the name (no terminator); then the arrays
//           f[F], j[J], d_true[D], d_false[D], c[C], t_sum[T], t_max[T] (signed)
//   then    "[EOF DATAFILE]"          (written; never read)
//
// Counters add saturating at 4294967295, timer sums wrap, timer maxima keep the
// signed maximum. A data file is read in one of three modes: contents (entries
// for -l/-L; a damaged record is reported and the listing of that file stops),
// add (-a: one record per source file, newest instrumentation wins) or report
// (records matched to the model by name and instrumentation time). Sizes read
// from a file are checked against what is left of it before anything is
// allocated. A target is written to a temporary file beside it and renamed
// over it only once complete.
//
// A data file is opened as postin.h says: a stream (a pipe, a terminal) is
// not opened when the lists of input files are built, but checked at its
// reading, and a stream named more than once is read from a copy. Every
// reading goes through one reader object, which holds the open file and
// where its reading stands; the reading ahead of the first data file has a
// reader of its own, which the report read of that file takes over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct strlist;

struct data_record {
    std::string name;
    int32_t instr_time = 0;
    uint32_t rewrite_count = 0;
    uint32_t update_count = 0;
    uint32_t F = 0, J = 0, D = 0, C = 0, T = 0;
    std::vector<uint32_t> f_counters;
    std::vector<uint32_t> j_counters;
    std::vector<uint32_t> d_true;
    std::vector<uint32_t> d_false;
    std::vector<uint32_t> c_counters;
    std::vector<uint32_t> t_sum;
    std::vector<int32_t> t_max;
};

struct datafile_entry {
    std::string name;
    int32_t instr_time;
    uint32_t F, J, D, C, T;
    uint32_t rewrite_count;
    uint32_t update_count;
};

// --- Format (reading and writing) ---
void data_init_record(data_record* record);
void data_alloc_counters(data_record* record);
// Tests the header of a data file, whose stamp data_get_stamp then gives, and
// closes it again (a run may name more data files than it may hold open):
// the lists of input files check every data file but a stream this way.
void data_check_header(const char* name);
const char* data_get_stamp();
const char* data_get_file_name();
// 1 for a regular file (or a directory) that opens, else 0; a stream counts
// as a file that does not open, and is not opened.
int data_is_readable(const char* name);

// Reading a data file step by step: data_open_file closes a file still
// open; data_read_header tests the header and gives the record count;
// data_read_record reads one whole record (every failure is raised);
// data_read_record_header reads a record's head words and name and passes
// over its arrays, writing the message of a failure without raising it and
// returning its code (ERR_NONE on success); data_skip_array passes over
// `count` words the same way.
void data_open_file(const char* name);
// Report mode: names the data file that data_read_ahead_step reads ahead,
// a few records a step (up to a bound), while the main thread would
// otherwise wait for the workers loading the symbol files; a stream is not
// read ahead (its opening may wait for a writer). The data_read_file of that
// name uses what was read, then reads the rest; a failure met ahead is
// reported where data_read_file would have met it, after the records before
// it.
void data_read_ahead(const char* name);
// Reads the next few records ahead; true while more are left.
bool data_read_ahead_step();
void data_read_header(uint32_t* record_count);
void data_read_record(data_record* record);
int data_read_record_header(data_record* record);
int data_skip_array(uint32_t count);
// Writes the records gathered by add mode as a complete data file.
void data_write_file(const char* target);

// --- Counter data ---
data_record* data_copy_record(const data_record* source);
void data_free_counters(data_record* record);
void data_add_counters(data_record* destination, const data_record* source);
int data_is_excluded(const char* name);
void data_read_file(const char* name);
// Reads every data file in use (used_datafiles, in order) with
// data_read_file, and records the stamp of each stream in the list.
void data_read_all();
void data_add_files(strlist* names, const char* target);
// Match function of the gathered records: 1 when the names are the same file.
int data_compare_names(const void* item, const void* key);

// The records gathered by add mode: data_gather_record hands one record that
// passed the file-name patterns to the gathering (it takes the record's
// contents and leaves it empty); the walk and the count show the result in
// list order; data_discard_add_list releases it.
void data_gather_record(data_record* record);
uint32_t data_get_add_count();
const data_record* data_get_first_added();
const data_record* data_get_next_added();
void data_discard_add_list();

uint32_t data_get_f_counter(uint32_t index, const data_record* record);
uint32_t data_get_j_counter(uint32_t index, const data_record* record);
uint32_t data_get_d_true(uint32_t index, const data_record* record);
uint32_t data_get_d_false(uint32_t index, const data_record* record);
uint32_t data_get_c_counter(uint32_t index, const data_record* record);
uint32_t data_get_t_sum(uint32_t index, const data_record* record);
int32_t data_get_t_max(uint32_t index, const data_record* record);

const char* data_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                 uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count);
const char* data_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count);

// Saturating and wrapping arithmetic of counters (shared with header extraction).
inline uint32_t data_add_saturating(uint32_t a, uint32_t b) {
    uint32_t sum = a + b;
    return sum < a ? 4294967295u : sum;
}
