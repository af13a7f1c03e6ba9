// Data files: the binary format (reader and writer) and what is done with the
// counter records read from them in the three reading modes.
#include "postdata.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "postcmdl.h"
#include "posterr.h"
#include "postfiles.h"
#include "postin.h"
#include "postout.h"
#include "postpool.h"
#include "postsym.h"
#include "postutil.h"

namespace {

constexpr uint32_t NUMBER_CHECK_FIRST = 0x12345678u;
constexpr uint32_t NUMBER_CHECK_SECOND = 0x9abcdef0u;
constexpr uint32_t RECORD_MARKER = 0x12345678u;
constexpr uint32_t NAME_LENGTH_MAX = 261;
constexpr const char IDENTIFICATION[] = "RUX++ dat 8|";
constexpr const char TRAILER[] = "[EOF DATAFILE]";
constexpr size_t STAMP_LENGTH = 24;
constexpr size_t HEAD_WORDS = 10;

// Largest block read at once when the size of the file is not known
// (a pipe, say): arrays then grow only as their words arrive.
constexpr uint64_t UNKNOWN_SIZE_CHUNK_WORDS = 1u << 18;
constexpr size_t READ_BUFFER_SIZE = 1u << 16;

// Lines that identify the internal errors of this module.
constexpr unsigned long LINE_INIT_RECORD = 1523;
constexpr unsigned long LINE_ALLOC_COUNTERS = 1753;
constexpr unsigned long LINE_READ_RECORD = 1569;
constexpr unsigned long LINE_READ_RECORD_HEADER = 1639;
constexpr unsigned long LINE_F_COUNTER = 710;
constexpr unsigned long LINE_J_COUNTER = 767;
constexpr unsigned long LINE_D_TRUE = 729;
constexpr unsigned long LINE_D_FALSE = 748;
constexpr unsigned long LINE_C_COUNTER = 786;
constexpr unsigned long LINE_T_SUM = 806;
constexpr unsigned long LINE_T_MAX = 825;
constexpr unsigned long LINE_ADD_NO_RECORD = 890;
constexpr unsigned long LINE_ADD_DIFFERENT = 902;
constexpr unsigned long LINE_COPY_RECORD = 983;
constexpr unsigned long LINE_FREE_COUNTERS = 1804;
constexpr unsigned long LINE_COMPARE_NAMES = 1141;
constexpr unsigned long LINE_WRITE_SIZES = 1591;

constexpr const char MODULE[] = "postdata";

enum read_mode { MODE_CONTENTS, MODE_ADD, MODE_REPORT };

// --- Memory ---

template <typename T>
void resize_checked(std::vector<T>& array, size_t count) {
    try {
        array.resize(count);
    } catch (const std::length_error&) {
        util_out_of_memory();
    }
}

template <typename T>
void release(std::vector<T>& array) {
    std::vector<T>().swap(array);
}

uint64_t array_bytes(const data_record& record) {
    return 4 * (static_cast<uint64_t>(record.F) + record.J + 2 * static_cast<uint64_t>(record.D) + record.C +
                2 * static_cast<uint64_t>(record.T));
}

// --- The reader ---

// A data file open for reading (opened as postin.h says), with its size
// when it is a regular file and the number of bytes consumed so far. The
// reading of a record gives a status: ERR_NONE, ERR_BAD_DATA_FILE or
// ERR_READ_FILE (the system's reason then in read_failure), which its caller
// reports or raises; the header and the opening raise every failure. Its
// name is the file of every message about it.
class data_reader {
public:
    std::string name;   // the file opened last (data_write_file: the target written)
    std::string stamp;  // the stamp text of the header read last (the target's)

    // Opens `file_name`; a file still open is closed first.
    void open(const char* file_name);
    // Tests the header and gives the record count.
    void read_header(uint32_t* record_count);
    // The ten head words and the name of a record.
    int read_record_head(data_record* record);
    // A whole record, or the status of the failure; the arrays must all be
    // in the file before any is allocated.
    int read_record(data_record* record);
    // Passes over `count` words.
    int skip_words(uint32_t count);
    // Writes the message of a failed status; the run goes on.
    void report_status(int code);
    // Ends the run with a failed status.
    [[noreturn]] void fail_status(int code);
    // Closes the file, if open; a failed close ends the run.
    void close_or_fail();

private:
    [[noreturn]] void fail(int code) { err_fail(code, name.c_str(), ""); }
    [[noreturn]] void fail_system(int code, int error_number) {
        err_fail(code, name.c_str(), std::strerror(error_number));
    }
    [[noreturn]] void stamp_unreadable(int error_number);
    int read_block(void* block, size_t bytes);
    template <typename T>
    int read_words(std::vector<T>& array, uint32_t count);
    int short_read_status(int error_number);
    uint64_t bytes_left() const { return position >= size ? 0 : size - position; }
    // Whether `bytes` more bytes can still be in the file; always true when
    // its size is not known.
    bool fits_in_file(uint64_t bytes) const { return !size_known || bytes <= bytes_left(); }

    // The buffer given to the file, as the C library would make one of a
    // disk block only; kept from file to file. Declared before the file,
    // which is so closed before its buffer goes.
    std::unique_ptr<char[]> buffer;
    in_file file;
    bool size_known = false;
    uint64_t size = 0;
    uint64_t position = 0;
    int read_failure = 0;
};

void data_reader::open(const char* file_name) {
    close_or_fail();
    name = file_name ? file_name : "";
    size_known = false;
    size = 0;
    position = 0;
    file = in_open(name.c_str());
    if (!file) fail_system(ERR_OPEN_FILE, errno);
    size_known = file.is_regular(&size);
    if (!buffer) buffer = std::make_unique_for_overwrite<char[]>(READ_BUFFER_SIZE);
    std::setvbuf(file.get(), buffer.get(), _IOFBF, READ_BUFFER_SIZE);
}

// The identification text or the stamp could not be read: a failed read is a
// read error with the system's reason, anything else a bad stamp.
void data_reader::stamp_unreadable(int error_number) {
    if (std::ferror(file.get())) fail_system(ERR_READ_FILE, error_number ? error_number : EIO);
    fail(ERR_BAD_STAMP);
}

void data_reader::read_header(uint32_t* record_count) {
    std::FILE* stream = file.get();
    // The identification text; each blank in it matches any run of white space.
    for (const char* expected = IDENTIFICATION; *expected; ++expected) {
        errno = 0;
        int c = std::getc(stream);
        if (*expected == ' ') {
            while (c != EOF && std::isspace(c)) {
                ++position;
                c = std::getc(stream);
            }
            if (c != EOF) std::ungetc(c, stream);
            continue;
        }
        if (c == EOF) stamp_unreadable(errno);
        if (c != static_cast<unsigned char>(*expected)) fail(ERR_BAD_STAMP);
        ++position;
    }
    char text[STAMP_LENGTH];
    errno = 0;
    size_t got = std::fread(text, 1, sizeof text, stream);
    position += got;
    if (got < sizeof text) stamp_unreadable(errno);

    uint32_t word = 0;
    int code = read_block(&word, sizeof word);
    if (code != ERR_NONE) fail_status(code);
    if (word != NUMBER_CHECK_FIRST) fail(ERR_NUMBER_FORMAT);
    code = read_block(&word, sizeof word);
    if (code != ERR_NONE) fail_status(code);
    if (word != NUMBER_CHECK_SECOND) fail(ERR_NUMBER_FORMAT);
    code = read_block(&word, sizeof word);
    if (code != ERR_NONE) fail_status(code);
    if (record_count) *record_count = word;
    stamp.assign(text, strnlen(text, sizeof text));
}

// A read that delivered fewer bytes than asked: the end of the file makes the
// file bad, anything else is a read failure.
int data_reader::short_read_status(int error_number) {
    if (std::feof(file.get())) return ERR_BAD_DATA_FILE;
    read_failure = error_number ? error_number : EIO;
    return ERR_READ_FILE;
}

int data_reader::read_block(void* block, size_t bytes) {
    if (bytes == 0) return ERR_NONE;
    errno = 0;
    size_t got = std::fread(block, 1, bytes, file.get());
    position += got;
    if (got < bytes) return short_read_status(errno);
    return ERR_NONE;
}

// Reads `count` words into `array`. When the file's size is known the caller
// has checked that they are there, and they are read as one block; otherwise
// the array grows chunk by chunk as the words arrive.
template <typename T>
int data_reader::read_words(std::vector<T>& array, uint32_t count) {
    if (count == 0) {
        release(array);
        return ERR_NONE;
    }
    uint64_t chunk = size_known ? count : UNKNOWN_SIZE_CHUNK_WORDS;
    uint64_t done = 0;
    array.clear();
    while (done < count) {
        uint64_t step = std::min<uint64_t>(count - done, chunk);
        resize_checked(array, static_cast<size_t>(done + step));
        int code = read_block(array.data() + done, static_cast<size_t>(step * sizeof(T)));
        if (code != ERR_NONE) return code;
        done += step;
    }
    return ERR_NONE;
}

int data_reader::read_record_head(data_record* record) {
    uint32_t head[HEAD_WORDS];
    int code = read_block(head, sizeof head);
    if (code != ERR_NONE) return code;
    uint32_t name_length = head[1];
    record->instr_time = static_cast<int32_t>(head[2]);
    record->rewrite_count = head[3];
    record->update_count = head[4];
    record->F = head[5];
    record->J = head[6];
    record->D = head[7];
    record->C = head[8];
    record->T = head[9];
    bool valid = head[0] == RECORD_MARKER && name_length >= 1 && name_length <= NAME_LENGTH_MAX &&
                 record->instr_time != 0 && record->F != 0;
    if (!valid || !fits_in_file(name_length)) return ERR_BAD_DATA_FILE;
    record->name.assign(name_length, '\0');
    return read_block(record->name.data(), name_length);
}

int data_reader::read_record(data_record* record) {
    int code = read_record_head(record);
    if (code != ERR_NONE) return code;
    if (!fits_in_file(array_bytes(*record))) return ERR_BAD_DATA_FILE;
    code = read_words(record->f_counters, record->F);
    if (code == ERR_NONE) code = read_words(record->j_counters, record->J);
    if (code == ERR_NONE) code = read_words(record->d_true, record->D);
    if (code == ERR_NONE) code = read_words(record->d_false, record->D);
    if (code == ERR_NONE) code = read_words(record->c_counters, record->C);
    if (code == ERR_NONE) code = read_words(record->t_sum, record->T);
    if (code == ERR_NONE) code = read_words(record->t_max, record->T);
    return code;
}

int data_reader::skip_words(uint32_t count) {
    if (count == 0) return ERR_NONE;
    uint64_t bytes = 4 * static_cast<uint64_t>(count);
    if (!size_known) {
        // Not seekable for sure: read the words and drop them.
        char scrap[READ_BUFFER_SIZE];
        while (bytes > 0) {
            size_t step = static_cast<size_t>(std::min<uint64_t>(bytes, sizeof scrap));
            int code = read_block(scrap, step);
            if (code != ERR_NONE) return code;
            bytes -= step;
        }
        return ERR_NONE;
    }
    if (bytes > bytes_left()) return ERR_BAD_DATA_FILE;
    if (::fseeko(file.get(), static_cast<off_t>(bytes), SEEK_CUR) != 0) {
        read_failure = errno;
        return ERR_READ_FILE;
    }
    position += bytes;
    return ERR_NONE;
}

void data_reader::report_status(int code) {
    err_set_args(name.c_str(), code == ERR_READ_FILE ? std::strerror(read_failure) : "");
    err_report(code, ERR_MODE_RETURN);
}

void data_reader::fail_status(int code) {
    if (code == ERR_READ_FILE) fail_system(code, read_failure);
    fail(code);
}

void data_reader::close_or_fail() {
    if (file && file.close() != 0) fail_system(ERR_CLOSE_FILE, errno);
}

// --- Module state ---

// The data file being read: by the report read (after the reading ahead of
// its first file), the contents listings, add mode and the step-by-step
// readers of postdata.h.
data_reader reader;

// Records gathered by add mode: the list in append order (it owns the
// records) and an index from the file-name key to the list node, so that no
// lookup walks the list.
using add_list_type = std::list<data_record>;
struct gathered_records {
    add_list_type list;
    std::unordered_map<std::string, add_list_type::iterator> index;
    uint32_t count = 0;
    add_list_type::const_iterator cursor = list.cend();
};
gathered_records added;

// Entries of the contents listings, in reading order.
struct contents_entries {
    std::vector<datafile_entry> list;
    size_t cursor = 0;
};
contents_entries entries;

void report_notice(int code, const data_record& record) {
    err_set_notice_args(record.name.c_str(), reader.name.c_str());
    err_print_notice(code);
}

// --- Writing ---

template <typename T>
void write_array(out_target& out, const std::vector<T>& array, uint32_t count) {
    if (count == 0) return;
    if (array.size() != count) err_internal(MODULE, LINE_WRITE_SIZES);
    out.write(array.data(), array.size() * sizeof(T));
}

void write_record(out_target& out, const data_record& record) {
    uint32_t head[HEAD_WORDS] = {RECORD_MARKER,
                                 static_cast<uint32_t>(record.name.size()),
                                 static_cast<uint32_t>(record.instr_time),
                                 record.rewrite_count,
                                 record.update_count,
                                 record.F,
                                 record.J,
                                 record.D,
                                 record.C,
                                 record.T};
    out.write(head, sizeof head);
    out.write(record.name.data(), record.name.size());
    write_array(out, record.f_counters, record.F);
    write_array(out, record.j_counters, record.J);
    write_array(out, record.d_true, record.D);
    write_array(out, record.d_false, record.D);
    write_array(out, record.c_counters, record.C);
    write_array(out, record.t_sum, record.T);
    write_array(out, record.t_max, record.T);
}

// --- Add mode ---

void add_list_append(data_record&& record, const std::string& key) {
    added.list.push_back(std::move(record));
    added.index[key] = std::prev(added.list.end());
}

void gather(data_record&& incoming) {
    std::string key = util_file_name_key(incoming.name.c_str());
    auto found = added.index.find(key);
    if (found == added.index.end()) {
        ++added.count;
        add_list_append(std::move(incoming), key);
        return;
    }
    add_list_type::iterator node = found->second;
    data_record* gathered = &*node;
    if (gathered->instr_time > incoming.instr_time) {
        report_notice(NOTICE_OLD_COUNTER_DATA, incoming);
        return;
    }
    if (gathered->instr_time < incoming.instr_time) {
        added.list.erase(node);
        add_list_append(std::move(incoming), key);
        report_notice(NOTICE_NEWER_COUNTER_DATA, added.list.back());
        return;
    }
    bool same_sizes = gathered->F == incoming.F && gathered->J == incoming.J && gathered->D == incoming.D &&
                      gathered->C == incoming.C && gathered->T == incoming.T;
    if (!same_sizes) {
        report_notice(NOTICE_COUNTER_SIZE_MISMATCH, incoming);
        return;
    }
    data_add_counters(gathered, &incoming);
    gathered->update_count = gathered->update_count + incoming.update_count + 1;
    // Taken out and appended again: the node moves to the end, the index stays valid.
    added.list.splice(added.list.end(), added.list, node);
}

// --- The three modes, one record each ---

// Contents mode: false when the record could not be read (the file's
// reading stops there).
bool read_for_contents() {
    data_record record;
    if (data_read_record_header(&record) != ERR_NONE) return false;
    if (data_is_excluded(record.name.c_str())) return true;
    entries.list.push_back(datafile_entry{std::move(record.name), record.instr_time, record.F, record.J, record.D,
                                        record.C, record.T, record.rewrite_count, record.update_count});
    return true;
}

void read_for_add() {
    data_record record;
    data_read_record(&record);
    if (data_is_excluded(record.name.c_str())) return;
    gather(std::move(record));
}

// The record that report mode reads into: kept from record to record, so
// that its arrays are read into memory already in use and only the copy that
// the model keeps takes new memory.
data_record report_record;

// Matches a record read in report mode with the model; `take`: its arrays
// may be moved into the model.
void match_for_report(data_record& record, bool take) {
    if (!sym_find_source(record.name.c_str())) {
        if (cmdl_get_chosen_files() || cmdl_get_unchosen_files()) return;
        report_notice(NOTICE_UNKNOWN_FILE, record);
        return;
    }
    int32_t newest = sym_get_first_instr_time();
    if (record.instr_time != -1 && sym_has_instr_time(record.instr_time)) {
        record.instr_time = newest;
        if (take)
            sym_take_data(&record);
        else
            sym_attach_data(&record);
        return;
    }
    report_notice(record.instr_time > newest ? NOTICE_TOO_NEW_COUNTER_DATA : NOTICE_OLD_COUNTER_DATA, record);
}

void read_for_report() {
    data_read_record(&report_record);
    match_for_report(report_record, false);
}

// A data file read ahead in report mode, step by step, through a reader of
// its own: its records, and the failure that ended the reading, if any,
// after them. The report read of the file takes the reader over where the
// reading ahead stopped.
struct read_ahead_file {
    std::string name;
    data_reader reader;
    bool started = false;  // opened, its header read
    bool done = false;     // read to its end, or to a failure
    bool used = false;     // taken by data_read_file
    uint32_t record_count = 0;
    uint64_t held = 0;     // bytes of the records read ahead
    std::vector<data_record> records;
    std::optional<err_failure> failure;
};

// At most this much is read ahead; data_read_file reads the rest as usual.
// The records read ahead add to the loading's own passing needs (its pieces
// in flight, some megabytes): were the whole data file read by the end of
// the loading, that sum would be the program's peak of memory, above the
// peak of writing the reports.
constexpr uint64_t READ_AHEAD_BYTES = 8u << 20;

read_ahead_file read_ahead;

read_mode selected_mode() {
    if (cmdl_get_list_flag() || cmdl_get_list_counters_flag()) return MODE_CONTENTS;
    if (cmdl_get_target_datafile()) return MODE_ADD;
    return MODE_REPORT;
}

// --- Counter accessors ---

template <typename T>
T counter_at(const std::vector<T>& array, uint32_t size, uint32_t index, unsigned long line) {
    if (index >= size || index >= array.size()) err_internal(MODULE, line);
    return array[index];
}

const char* entry_out(const datafile_entry& entry, int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D,
                      uint32_t* C, uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) {
    if (instr_time) *instr_time = entry.instr_time;
    if (F) *F = entry.F;
    if (J) *J = entry.J;
    if (D) *D = entry.D;
    if (C) *C = entry.C;
    if (T) *T = entry.T;
    if (rewrite_count) *rewrite_count = entry.rewrite_count;
    if (update_count) *update_count = entry.update_count;
    return entry.name.c_str();
}

}  // namespace

// --- Records ---

void data_init_record(data_record* record) {
    if (!record) err_internal(MODULE, LINE_INIT_RECORD);
    *record = data_record{};
}

void data_alloc_counters(data_record* record) {
    if (!record) err_internal(MODULE, LINE_ALLOC_COUNTERS);
    resize_checked(record->f_counters, record->F);
    resize_checked(record->j_counters, record->J);
    resize_checked(record->d_true, record->D);
    resize_checked(record->d_false, record->D);
    resize_checked(record->c_counters, record->C);
    resize_checked(record->t_sum, record->T);
    resize_checked(record->t_max, record->T);
}

data_record* data_copy_record(const data_record* source) {
    if (!source) err_internal(MODULE, LINE_COPY_RECORD);
    return new data_record(*source);
}

void data_free_counters(data_record* record) {
    if (!record) err_internal(MODULE, LINE_FREE_COUNTERS);
    release(record->f_counters);
    release(record->j_counters);
    release(record->d_true);
    release(record->d_false);
    release(record->c_counters);
    release(record->t_sum);
    release(record->t_max);
}

int data_compare_names(const void* item, const void* key) {
    if (!item || !key) err_internal(MODULE, LINE_COMPARE_NAMES);
    const data_record* a = static_cast<const data_record*>(item);
    const data_record* b = static_cast<const data_record*>(key);
    return util_same_file_name(a->name.c_str(), b->name.c_str()) ? 1 : 0;
}

void data_add_counters(data_record* destination, const data_record* source) {
    if (!destination || !source) err_internal(MODULE, LINE_ADD_NO_RECORD);
    if (!util_same_file_name(destination->name.c_str(), source->name.c_str()) ||
        destination->instr_time != source->instr_time)
        err_internal(MODULE, LINE_ADD_DIFFERENT);
    auto add_counts = [](std::vector<uint32_t>& to, const std::vector<uint32_t>& from, uint32_t size) {
        size_t n = std::min<size_t>({size, to.size(), from.size()});
        for (size_t i = 0; i < n; ++i) to[i] = data_add_saturating(to[i], from[i]);
    };
    add_counts(destination->f_counters, source->f_counters, destination->F);
    add_counts(destination->j_counters, source->j_counters, destination->J);
    add_counts(destination->d_true, source->d_true, destination->D);
    add_counts(destination->d_false, source->d_false, destination->D);
    add_counts(destination->c_counters, source->c_counters, destination->C);
    size_t timers = std::min<size_t>({destination->T, destination->t_sum.size(), source->t_sum.size()});
    for (size_t i = 0; i < timers; ++i) destination->t_sum[i] += source->t_sum[i];
    timers = std::min<size_t>({destination->T, destination->t_max.size(), source->t_max.size()});
    for (size_t i = 0; i < timers; ++i) destination->t_max[i] = std::max(destination->t_max[i], source->t_max[i]);
}

// --- Counter accessors ---

uint32_t data_get_f_counter(uint32_t index, const data_record* record) {
    return record ? counter_at(record->f_counters, record->F, index, LINE_F_COUNTER) : 0;
}

uint32_t data_get_j_counter(uint32_t index, const data_record* record) {
    return record ? counter_at(record->j_counters, record->J, index, LINE_J_COUNTER) : 0;
}

uint32_t data_get_d_true(uint32_t index, const data_record* record) {
    return record ? counter_at(record->d_true, record->D, index, LINE_D_TRUE) : 0;
}

uint32_t data_get_d_false(uint32_t index, const data_record* record) {
    return record ? counter_at(record->d_false, record->D, index, LINE_D_FALSE) : 0;
}

uint32_t data_get_c_counter(uint32_t index, const data_record* record) {
    return record ? counter_at(record->c_counters, record->C, index, LINE_C_COUNTER) : 0;
}

uint32_t data_get_t_sum(uint32_t index, const data_record* record) {
    return record ? counter_at(record->t_sum, record->T, index, LINE_T_SUM) : 0;
}

int32_t data_get_t_max(uint32_t index, const data_record* record) {
    return record ? counter_at(record->t_max, record->T, index, LINE_T_MAX) : 0;
}

// --- Reading the format ---

void data_open_file(const char* name) { reader.open(name); }

void data_read_header(uint32_t* record_count) { reader.read_header(record_count); }

void data_read_record(data_record* record) {
    if (!record) err_internal(MODULE, LINE_READ_RECORD);
    int code = reader.read_record(record);
    if (code != ERR_NONE) reader.fail_status(code);
}

int data_read_record_header(data_record* record) {
    if (!record) err_internal(MODULE, LINE_READ_RECORD_HEADER);
    int code = reader.read_record_head(record);
    const uint32_t sizes[] = {record->F, record->J, record->D, record->D, record->C, record->T, record->T};
    for (size_t i = 0; code == ERR_NONE && i < std::size(sizes); ++i) code = reader.skip_words(sizes[i]);
    if (code != ERR_NONE) reader.report_status(code);
    return code;
}

int data_skip_array(uint32_t count) {
    int code = reader.skip_words(count);
    if (code != ERR_NONE) reader.report_status(code);
    return code;
}

void data_check_header(const char* name) {
    reader.open(name);
    reader.read_header(nullptr);
    reader.close_or_fail();
}

const char* data_get_stamp() { return reader.stamp.c_str(); }

const char* data_get_file_name() { return reader.name.c_str(); }

int data_is_readable(const char* name) {
    if (!name) return 0;
    // Only a regular file or a directory (whose read fails later, as for a
    // named one) counts as readable, any other file as one that does not
    // open. A stream is not even opened: its opening would take the one of a
    // writer waiting for it. The opening does not wait, so that a name that
    // turned into a FIFO meanwhile cannot hold the run either.
    if (in_is_stream(name)) return 0;
    int descriptor = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return 0;
    struct stat info;
    bool readable = fstat(descriptor, &info) == 0 && (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode));
    close(descriptor);
    return readable ? 1 : 0;
}

// --- Writing the format ---

void data_write_file(const char* target) {
    reader.close_or_fail();
    reader.name = target ? target : "";
    out_target out(reader.name);
    out.open();

    reader.stamp = util_now_text();
    if (reader.stamp.size() > STAMP_LENGTH) reader.stamp.resize(STAMP_LENGTH);
    char identification[64];
    int length = std::snprintf(identification, sizeof identification, "RUX++ dat 8|%24s", reader.stamp.c_str());
    out.write(identification, static_cast<size_t>(length));

    const uint32_t words[] = {NUMBER_CHECK_FIRST, NUMBER_CHECK_SECOND, added.count};
    out.write(words, sizeof words);
    for (const data_record& record : added.list) write_record(out, record);
    out.write(TRAILER, sizeof TRAILER - 1);

    out.finish();
}

// --- Reading data files in the three modes ---

int data_is_excluded(const char* name) {
    strlist* chosen = cmdl_get_chosen_files();
    if (chosen && !strlist_find(chosen, name)) return 1;
    strlist* unchosen = cmdl_get_unchosen_files();
    if (unchosen && strlist_find(unchosen, name)) return 1;
    return 0;
}

void data_read_ahead(const char* name) {
    if (!read_ahead.name.empty() || !name || !*name || selected_mode() != MODE_REPORT) return;
    // Only a file that is checked is read ahead: opening a stream may wait
    // for its writer, and its header is checked at its turn.
    if (in_is_stream(name)) return;
    read_ahead.name = name;
}

bool data_read_ahead_step() {
    if (read_ahead.name.empty() || read_ahead.done || read_ahead.used || read_ahead.held > READ_AHEAD_BYTES)
        return false;
    // A step of a few records, so that the thread soon goes back to what it waits for.
    constexpr uint32_t STEP_RECORDS = 16;
    data_reader& ahead = read_ahead.reader;
    size_t complete = read_ahead.records.size();
    read_ahead.failure = pool_capture([&] {
        if (!read_ahead.started) {
            read_ahead.started = true;
            ahead.open(read_ahead.name.c_str());
            ahead.read_header(&read_ahead.record_count);
        }
        for (uint32_t i = 0; i < STEP_RECORDS && complete < read_ahead.record_count; ++i) {
            data_record& record = read_ahead.records.emplace_back();
            int code = ahead.read_record(&record);
            if (code != ERR_NONE) ahead.fail_status(code);
            ++complete;
            read_ahead.held += sizeof(data_record) + array_bytes(record);
        }
        if (complete == read_ahead.record_count) {
            ahead.close_or_fail();
            read_ahead.done = true;
        }
    });
    if (read_ahead.failure) {
        read_ahead.records.resize(complete);  // not the record whose reading failed
        read_ahead.done = true;
    }
    return !read_ahead.done;
}

void data_read_file(const char* name) {
    uint32_t first = 0;  // the records read already
    uint32_t record_count = 0;
    if (!read_ahead.used && read_ahead.started && name && read_ahead.name == name) {
        // The records read ahead, then the rest of the file, still open where
        // the reading ahead stopped, through the reader that read them.
        read_ahead.used = true;
        reader.close_or_fail();
        std::swap(reader, read_ahead.reader);
        first = static_cast<uint32_t>(read_ahead.records.size());
        record_count = read_ahead.record_count;
        for (data_record& record : read_ahead.records) {
            match_for_report(record, true);
            record = data_record();
        }
        std::vector<data_record>().swap(read_ahead.records);
        if (read_ahead.failure) {
            // The failure that ended the reading ahead, where the reading meets it.
            err_failure failure = std::move(*read_ahead.failure);
            read_ahead.failure.reset();
            throw failure;
        }
        if (read_ahead.done) return;
    } else {
        read_ahead.used = true;
        reader.open(name);
        reader.read_header(&record_count);
    }
    read_mode mode = selected_mode();
    for (uint32_t i = first; i < record_count; ++i) {
        if (mode == MODE_CONTENTS) {
            if (!read_for_contents()) break;
        } else if (mode == MODE_ADD) {
            read_for_add();
        } else {
            read_for_report();
        }
    }
    reader.close_or_fail();
}

void data_read_all() {
    files_rewind_datafiles();
    for (const char* name; (name = files_get_datafile_name()) != nullptr; files_next_datafile()) {
        data_read_file(name);
        files_note_datafile_stamp(data_get_stamp());
    }
}

void data_add_files(strlist* names, const char* target) {
    for (void* name = strlist_first(names); name; name = strlist_next(names))
        data_read_file(static_cast<const char*>(name));
    data_write_file(target);
    data_discard_add_list();
}

void data_gather_record(data_record* record) {
    if (!record) err_internal(MODULE, LINE_ADD_NO_RECORD);
    gather(std::move(*record));
    data_init_record(record);
}

uint32_t data_get_add_count() { return added.count; }

const data_record* data_get_first_added() {
    added.cursor = added.list.cbegin();
    return data_get_next_added();
}

const data_record* data_get_next_added() {
    if (added.cursor == added.list.cend()) return nullptr;
    return &*added.cursor++;
}

void data_discard_add_list() {
    added.list.clear();
    added.index.clear();
    added.count = 0;
    added.cursor = added.list.cend();
}

// --- Contents entries ---

const char* data_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                 uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) {
    entries.cursor = 0;
    return data_get_next_entry(instr_time, F, J, D, C, T, rewrite_count, update_count);
}

const char* data_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                                uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) {
    if (entries.cursor >= entries.list.size()) return nullptr;
    return entry_out(entries.list[entries.cursor++], instr_time, F, J, D, C, T, rewrite_count, update_count);
}
