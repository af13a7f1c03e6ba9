// Loading symbol files into the model, in pieces on the worker threads.
//
// After its first two lines (checked in postsymr.cpp), a symbol file is read
// in batches of a few pieces each. A piece is cut right before a line that
// begins with "@" (a name line), so that it holds whole descriptions, but for
// the first piece of a file. Every position right after an LF begins a line
// for the line reader (the rest of a long line ends at an LF, or at a CR
// with the character after it, which cannot lie beyond the LF that ends a
// piece), so a piece splits into the lines that the whole file would give.
// Workers parse pieces side by side, each into what its descriptions say
// (kept in the piece, so that parsing takes no memory for each description)
// and one block holding its line nodes and texts (poststore.cpp); the main
// thread makes the records and adds them to the model in file order,
// resolving repeated descriptions as each completes (postdup.cpp), and
// refuses the file where reading it line by line would have: the model, the
// notices and the errors are those of reading the file line by line.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "postcmdl.h"
#include "posterr.h"
#include "postfiles.h"
#include "postline.h"
#include "postpool.h"
#include "postsym.h"
#include "postsym_impl.h"
#include "postutil.h"

using namespace sym_internal;

namespace {

constexpr size_t PIECE_SIZE = 256 * 1024;  // a piece is cut at the first name line after this many bytes
constexpr size_t PIECES_PER_BATCH = 4;     // a batch is read for about this many pieces
constexpr unsigned MOST_LOAD_WORKERS = 16; // more workers would wait for the main thread to add their records
// Below this many bytes of a symbol file for each, a worker costs more to
// start and to hand its pieces over than it saves (measured: a 1.8 MB file
// loads faster on one thread, a 6.5 MB file a little faster on three).
constexpr uint64_t LEAST_LOAD_PER_WORKER = 2 << 20;

size_t piece_size = PIECE_SIZE;

enum class piece_end {
    MORE,         // the file goes on after the piece
    END_OF_FILE,  // the piece ends where the file ends
    READ_ERROR,   // the piece ends where reading the file failed
};

// A line of a piece: NUL-terminated text in the batch read.
struct line_view {
    const char* text;
    size_t length;
};

// A description parsed in a piece. The worker keeps what its lines say here,
// in the piece's vector (which keeps its room from piece to piece), and the
// main thread makes the record of it when it adds the piece to the model: a
// worker takes no memory of the heap for each description.
struct piece_record {
    bool instrumented = false;  // its instrumentation line was read
    bool complete = false;      // its counts line was read: it is resolved when added
    size_t first_line = 0;      // its lines in load_piece::lines
    size_t line_count = 0;
    size_t name_length = 0;     // the name follows the "@" of its first line
    int32_t time = 0;
    uint32_t rewrite_count = 0;
    uint32_t update_count = 0;
    uint32_t counts[6] = {};    // lines, F, J, D, C, T
    line_node* line_list = nullptr;  // its stored lines
    line_node* line_last = nullptr;
};

// Consecutive kept lines of a piece: each line is NUL-terminated in place,
// and the next begins at most MOST_GAP bytes after that NUL (a CR of a line
// end, trailing blanks, a blank line). A run is copied as one, gaps included.
struct text_run {
    const char* begin;
    const char* end;
};

constexpr size_t MOST_GAP = 16;

struct load_batch;

struct load_piece {
    load_piece* next_free = nullptr;  // in the list of pieces free for use again
    load_batch* batch = nullptr;  // the batch it lies in, until it is parsed
    char* begin = nullptr;
    size_t length = 0;
    piece_end end = piece_end::MORE;
    std::vector<piece_record> records;
    std::vector<const char*> lines;  // the lines of the records (in the batch) until they are stored
    std::vector<text_run> runs;      // those lines as runs of the batch, to be copied whole
    size_t text_bytes = 0;           // the bytes of the runs
    block_memory block;            // the stored lines of the records
    size_t block_size = 0;
    bool parsed = false;           // parsing ran to its end (not cut short by a failure)
    bool refused = false;          // the file is refused after what the piece adds
    bool ended = false;            // the end line was read
};

// The next line of a piece from `*position`, split as reader_raw_line
// (postsymr.cpp) splits it. `failed` is true where a failed read ended the data.
line_status piece_raw_line(char* data, size_t end, bool failed, size_t* position, char** text, size_t* length) {
    const line_status at_data_end = failed ? line_status::FAILED : line_status::LINE;
    size_t at = *position;
    if (at == end) return failed ? line_status::FAILED : line_status::END;
    char* start = data + at;
    size_t available = end - at;
    size_t span = available < MAX_LINE + 1 ? available : MAX_LINE + 1;
    *text = start;
    if (char* lf = static_cast<char*>(std::memchr(start, '\n', span))) {
        size_t count = static_cast<size_t>(lf - start);
        *position = at + count + 1;
        if (count > 0 && start[count - 1] == '\r') --count;
        *length = count;
        return line_status::LINE;
    }
    if (available <= MAX_LINE) {  // the data ends within the line
        *length = available;
        *position = end;
        return at_data_end;
    }
    // MAX_LINE characters are kept; the rest goes up to and including the
    // next LF, or up to a CR together with the character after it.
    *length = MAX_LINE;
    for (size_t next = at + MAX_LINE; next < end; ++next) {
        if (data[next] == '\n') {
            *position = next + 1;
            return line_status::LINE;
        }
        if (data[next] == '\r') {
            if (next + 1 == end) break;
            *position = next + 2;
            return line_status::LINE;
        }
    }
    *position = end;
    return at_data_end;
}

// The next line that is not blank, cut at a NUL byte, without trailing
// blanks, NUL-terminated in place (the batch has room for one byte after
// its data).
line_status piece_next_line(load_piece& piece, bool has_nul, size_t* position, line_view* line) {
    const bool failed = piece.end == piece_end::READ_ERROR;
    for (;;) {
        char* text;
        size_t length;
        line_status status = piece_raw_line(piece.begin, piece.length, failed, position, &text, &length);
        if (status != line_status::LINE) return status;
        if (has_nul) {
            if (const void* nul = std::memchr(text, '\0', length))
                length = static_cast<size_t>(static_cast<const char*>(nul) - text);
        }
        while (length > 0 && text[length - 1] == ' ') --length;
        size_t first = 0;
        while (first < length && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (first == length) continue;  // blank
        text[length] = '\0';
        line->text = text;
        line->length = length;
        return line_status::LINE;
    }
}

[[noreturn]] void refuse_line() { symbol_file_error(ERR_SYMBOL_FILE, nullptr); }

// The state of the description being parsed in a piece.
struct piece_parser {
    load_piece& piece;
    strlist* chosen;            // -f patterns, or none
    piece_record* current = nullptr;  // the last of piece.records, while its lines are read
    bool skipping = false;      // a description that -f leaves out
    bool counted = false;       // the counts line of the description was read
};

void keep_line(piece_parser& parser, const line_view& line) {
    load_piece& piece = parser.piece;
    piece.lines.push_back(line.text);
    const char* end = line.text + line.length + 1;
    if (!piece.runs.empty() && line.text >= piece.runs.back().end &&
        static_cast<size_t>(line.text - piece.runs.back().end) <= MOST_GAP) {
        piece.text_bytes += static_cast<size_t>(end - piece.runs.back().end);
        piece.runs.back().end = end;
    } else {
        piece.text_bytes += line.length + 1;
        piece.runs.push_back({line.text, end});
    }
    ++parser.piece.records.back().line_count;
}

// A description must have its instrumentation line before the next one begins.
bool description_finished(const piece_parser& parser) { return !parser.current || parser.current->instrumented; }

bool parse_name_line(piece_parser& parser, const line_view& line) {
    if (!description_finished(parser)) return false;
    parser.skipping = false;
    parser.counted = false;
    parser.current = nullptr;
    const char* name = line.text + 1;
    if (parser.chosen && !strlist_find(parser.chosen, name)) {
        parser.skipping = true;
        return true;
    }
    piece_record& record = parser.piece.records.emplace_back();
    record.first_line = parser.piece.lines.size();
    record.name_length = line.length - 1;
    parser.current = &record;
    keep_line(parser, line);
    return true;
}

// A line of four numbers, of which one may not fit its field (`status`).
bool parse_instrumentation_line(piece_parser& parser, const line_view& line, line_result status,
                                const instrumentation_line& values) {
    if (parser.skipping) return true;
    piece_record* record = parser.current;
    if (!record || record->instrumented || status != LINE_OK || !(values.flags & 1u)) return false;
    record->instrumented = true;
    record->time = values.time;
    record->rewrite_count = values.rewrite_count;
    record->update_count = values.update_count;
    keep_line(parser, line);
    return true;
}

bool parse_counts_line(piece_parser& parser, const line_view& line) {
    if (parser.skipping) return true;
    piece_record* record = parser.current;
    uint32_t values[6];
    if (!record || !record->instrumented || parser.counted || line_read_counts(line.text, values) != LINE_OK)
        return false;
    std::memcpy(record->counts, values, sizeof values);
    keep_line(parser, line);
    parser.counted = true;
    parser.current = nullptr;  // complete: every further line but a name line is refused
    record->complete = true;
    return true;
}

bool parse_probe_line(piece_parser& parser, const line_view& line) {
    if (parser.skipping) return true;
    const piece_record* record = parser.current;
    if (!record || !record->instrumented || parser.counted) return false;
    keep_line(parser, line);
    return true;
}

// False where the line makes the symbol file refused.
bool parse_line(piece_parser& parser, const line_view& line) {
    const char first = line.text[0];
    if (first == '@') return parse_name_line(parser, line);
    if (first == '#' && line.text[1] == 'l') return false;
    instrumentation_line values;
    line_result instrumentation = line_read_instrumentation(line.text, &values);
    if (instrumentation != LINE_OTHER) return parse_instrumentation_line(parser, line, instrumentation, values);
    if (first == '%') return parse_counts_line(parser, line);
    return parse_probe_line(parser, line);
}

// Copies the kept lines of a piece into one block: the nodes, then the texts
// (run by run).
void store_piece_lines(load_piece& piece) {
    if (piece.lines.empty()) return;
    const size_t node_bytes = piece.lines.size() * sizeof(line_node);
    piece.block_size = node_bytes + piece.text_bytes;
    piece.block = new_block_memory(piece.block_size);
    char* memory = piece.block.data;
    line_node* nodes = reinterpret_cast<line_node*>(memory);
    char* texts = memory + node_bytes;
    for (const text_run& run : piece.runs) {
        std::memcpy(texts, run.begin, static_cast<size_t>(run.end - run.begin));
        texts += run.end - run.begin;
    }
    // Lines and runs are both in the order of the batch.
    const text_run* run = piece.runs.data();
    const char* run_copy = memory + node_bytes;
    for (piece_record& entry : piece.records) {
        line_node* last = nullptr;
        for (size_t i = entry.first_line; i < entry.first_line + entry.line_count; ++i) {
            const char* text = piece.lines[i];
            while (text >= run->end) {
                run_copy += run->end - run->begin;
                ++run;
            }
            line_node* node = new (nodes + i) line_node{};
            node->text = run_copy + (text - run->begin);
            if (last)
                last->next = node;
            else
                entry.line_list = node;
            last = node;
        }
        entry.line_last = last;
    }
    piece.lines.clear();
    piece.runs.clear();
}

// Parses a piece into records (on a worker).
void parse_piece(load_piece& piece, strlist* chosen) {
    piece_parser parser{piece, chosen};
    const bool has_nul = std::memchr(piece.begin, '\0', piece.length) != nullptr;
    constexpr size_t END_LENGTH = sizeof END_LINE - 1;
    size_t position = 0;
    for (;;) {
        line_view line;
        line_status status = piece_next_line(piece, has_nul, &position, &line);
        if (status != line_status::LINE) {
            // A piece that the file goes on after is followed by a name line.
            piece.refused = piece.end != piece_end::MORE || status != line_status::END || !description_finished(parser);
            break;
        }
        if (line.length == END_LENGTH && std::memcmp(line.text, END_LINE, END_LENGTH) == 0) {
            piece.ended = true;
            piece.refused = !description_finished(parser);
            break;
        }
        if (!parse_line(parser, line)) {
            piece.refused = true;
            break;
        }
    }
    store_piece_lines(piece);
    piece.parsed = true;
}

// The record of a description parsed in a piece (on the main thread).
source_file* make_record(const piece_record& entry) {
    source_file* record = new_record();
    record->name.assign(entry.line_list->text + 1, entry.name_length);
    if (entry.instrumented) {
        record->instr_times = new_time(entry.time);
        record->sym_rewrite_count = entry.rewrite_count;
        record->sym_update_count = entry.update_count;
    }
    record->lines = entry.counts[0];
    record->F = entry.counts[1];
    record->J = entry.counts[2];
    record->D = entry.counts[3];
    record->C = entry.counts[4];
    record->T = entry.counts[5];
    record->line_list = entry.line_list;
    record->line_last = entry.line_last;
    return record;
}

// Gives back a piece that is not added to the model (it lies beyond the end
// line, or its parsing was cut short).
void discard_piece(load_piece& piece) {
    piece.records.clear();
    free_block_memory(piece.block, piece.block_size);
}

// The memory of a batch (see new_load_memory), given back to the system
// when freed, so that no batch-sized hole stays in the heap after loading.
class load_buffer {
public:
    load_buffer() = default;
    load_buffer(const load_buffer&) = delete;
    load_buffer& operator=(const load_buffer&) = delete;
    ~load_buffer() { release(); }

    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }

    // Makes room for `size` bytes, keeping the first `keep`.
    void grow(size_t size, size_t keep) {
        if (size <= size_) return;
        size_t mapped = 0;
        char* data = static_cast<char*>(new_load_memory(size, &mapped));
        if (keep) std::memcpy(data, data_, keep);
        release();
        data_ = data;
        size_ = size;
        mapped_ = mapped;
    }

    void release() {
        if (data_) free_load_memory(data_, mapped_);
        data_ = nullptr;
        size_ = 0;
        mapped_ = 0;
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t mapped_ = 0;
};

// A batch read from the symbol file being loaded: what is carried over from
// the batch before (the start of a description), then what was read since.
// Its pieces point into it until they are parsed.
struct load_batch {
    load_buffer data;        // one byte more than the data it may hold
    size_t filled = 0;
    size_t searched = 0;     // no cut lies before this offset but where the first piece may end
    size_t squeezed = 0;     // a line begins here, and squeeze_long_lines went up to it
    piece_end end = piece_end::MORE;
    size_t unparsed = 0;     // its pieces not parsed yet
    bool cut = false;        // every piece of it is cut, and what follows them carried on
};

// In a batch that holds no cut yet (a description longer than a batch),
// drops what line splitting passes over in lines longer than MAX_LINE
// characters, so that the batch grows with what is kept of them only. Of
// such a line, MAX_LINE characters are kept and the rest is passed over up
// to an LF, or a CR with the character after it; of that rest, the first
// character stays, and the others up to the LF or CR go (they hold neither,
// so the lines, and the places where a name line may begin, stay as they were).
void squeeze_long_lines(load_batch& batch) {
    char* data = batch.data.data();
    size_t read = batch.squeezed;
    size_t write = batch.squeezed;
    size_t line_start = batch.squeezed;  // where the line being read begins, once written
    auto keep = [&](size_t count) {
        if (write != read && count) std::memmove(data + write, data + read, count);
        read += count;
        write += count;
    };
    while (read < batch.filled) {
        line_start = write;
        const size_t available = batch.filled - read;
        const size_t span = available < MAX_LINE + 1 ? available : MAX_LINE + 1;
        if (const void* lf = std::memchr(data + read, '\n', span)) {
            keep(static_cast<size_t>(static_cast<const char*>(lf) - (data + read)) + 1);
            continue;
        }
        if (available <= MAX_LINE) break;  // a line that goes on in the next read
        keep(MAX_LINE);
        size_t end = read;
        while (end < batch.filled && data[end] != '\n' && data[end] != '\r') ++end;
        if (end > read) {
            keep(1);
            read = end;  // the rest up to the LF or CR goes
        }
        if (end == batch.filled) break;  // the line goes on in the next read
        if (data[read] == '\n') {
            keep(1);
        } else if (read + 1 < batch.filled) {
            keep(2);  // a CR and the character after it
        } else {
            break;  // a CR at the end: the character after it comes with the next read
        }
    }
    const size_t rest = batch.filled - read;
    if (rest && write != read) std::memmove(data + write, data + read, rest);
    const bool all_searched = batch.searched + 1 >= batch.filled;
    batch.filled -= read - write;
    batch.searched = all_searched && batch.filled ? batch.filled - 1 : 0;
    batch.squeezed = line_start;
}

// Reads until the batch holds `want` bytes or the file ends. A batch holds
// 64 KB at first, so that a small file costs no batch-sized buffer, and
// grows to what is wanted at once when the file goes on.
void batch_read(load_batch& batch, size_t want) {
    constexpr size_t FIRST_SIZE = 64 * 1024;
    while (batch.end == piece_end::MORE && batch.filled < want) {
        if (batch.data.size() < batch.filled + 2) {
            size_t size = batch.data.size() < FIRST_SIZE ? FIRST_SIZE : want + 1;
            if (size > want + 1) size = want + 1;
            batch.data.grow(size, batch.filled);
        }
        size_t room = batch.data.size() - 1 - batch.filled;
        size_t got = std::fread(batch.data.data() + batch.filled, 1, room, reader.file.get());
        batch.filled += got;
        if (got < room) batch.end = std::ferror(reader.file.get()) ? piece_end::READ_ERROR : piece_end::END_OF_FILE;
    }
}

// The offset right after the first LF at or after `from` that a "@" follows,
// or 0 when the batch holds none.
size_t find_cut(const load_batch& batch, size_t from) {
    const char* data = batch.data.data();
    while (from + 1 < batch.filled) {
        const char* lf = static_cast<const char*>(std::memchr(data + from, '\n', batch.filled - 1 - from));
        if (!lf) break;
        size_t at = static_cast<size_t>(lf - data);
        if (data[at + 1] == '@') return at + 1;
        from = at + 1;
    }
    return 0;
}

// Starts `next` with the rest of `batch` from `carried` on.
void carry_into(load_batch& next, const load_batch& batch, size_t carried) {
    const size_t rest = batch.filled - carried;
    next.data.grow(rest + 1, 0);
    if (rest) std::memcpy(next.data.data(), batch.data.data() + carried, rest);
    next.filled = rest;
    next.searched = batch.searched > carried ? batch.searched - carried : 0;
    next.squeezed = batch.squeezed > carried ? batch.squeezed - carried : 0;
    next.end = batch.end;
}

// Batches and pieces are used again from file to file, with the memory they
// hold; a batch that a long description made large is not kept. A piece is
// given back without taking memory (the main thread does so with the
// stream locked, where a failure to get memory must not happen).
std::vector<std::unique_ptr<load_batch>> free_batches;
// Never destroyed: when a failure ends the run, the records of pieces
// parsed ahead of it are still held here.
std::vector<std::unique_ptr<load_piece>>& pieces_made = *new std::vector<std::unique_ptr<load_piece>>;
load_piece* free_pieces = nullptr;

std::unique_ptr<load_batch> new_batch() {
    std::unique_ptr<load_batch> batch;
    if (free_batches.empty()) {
        batch = std::make_unique<load_batch>();
    } else {
        batch = std::move(free_batches.back());
        free_batches.pop_back();
    }
    batch->filled = 0;
    batch->searched = 0;
    batch->squeezed = 0;
    batch->end = piece_end::MORE;
    batch->unparsed = 0;
    batch->cut = false;
    return batch;
}

load_piece* new_piece() {
    if (load_piece* piece = free_pieces) {
        free_pieces = piece->next_free;
        return piece;
    }
    pieces_made.push_back(std::make_unique<load_piece>());
    return pieces_made.back().get();
}

// Makes a piece ready for use again; its vectors keep their room.
void recycle_piece(load_piece* piece) {
    piece->batch = nullptr;
    piece->records.clear();
    piece->lines.clear();
    piece->runs.clear();
    piece->text_bytes = 0;
    piece->block = block_memory{};
    piece->block_size = 0;
    piece->parsed = false;
    piece->refused = false;
    piece->ended = false;
    piece->next_free = free_pieces;
    free_pieces = piece;
}

// The loading of one symbol file. A thread that needs a piece not cut yet,
// or finds few cut ahead of its own, reads the next batch (the stream
// unlocked meanwhile; one thread reads at a time) and cuts it; pieces are
// parsed side by side and taken in file order. `lock` guards everything here
// but the pieces themselves, each of which one thread works on at a time,
// and the batch being read.
struct load_stream {
    std::mutex lock;
    size_t batch_bytes = 0;
    std::deque<load_piece*> cut;           // cut and not taken, from piece number first_cut on
    size_t first_cut = 0;
    bool all_cut = false;                  // the last piece of the file is cut
    std::unique_ptr<load_batch> filling;   // the batch being read
    std::vector<std::unique_ptr<load_batch>> in_use;  // batches cut, with pieces not parsed yet
    // What ended a read that failed (no memory): the pieces not cut then
    // fail with it, each where its turn comes.
    std::exception_ptr failure;
    bool reading = false;                  // a thread reads into `filling`, the stream unlocked
    std::condition_variable read_done;

    // A batch holds batch_bytes; more only while a long description is carried.
    size_t want(const load_batch& batch) const {
        return batch.filled <= batch_bytes / 2 ? batch_bytes : 2 * batch.filled;
    }
};

// Cuts the filled batch of `stream` into pieces. The rest after the last
// cut, from `*carried` on, goes into the next batch, unless the file ended.
size_t cut_pieces(load_stream& stream, load_batch& batch, size_t* carried) {
    size_t start = 0;
    size_t count = 0;
    auto add = [&](size_t end_offset, piece_end end) {
        load_piece* piece = new_piece();  // owned by pieces_made, should the next line fail
        piece->batch = &batch;
        piece->begin = batch.data.data() + start;
        piece->length = end_offset - start;
        piece->end = end;
        stream.cut.push_back(piece);
        ++batch.unparsed;
        ++count;
        start = end_offset;
    };
    for (;;) {
        size_t from = start + piece_size - 1;
        if (from < batch.searched) from = batch.searched;
        if (from + 1 >= batch.filled) break;
        size_t cut = find_cut(batch, from);
        if (!cut) {
            batch.searched = batch.filled - 1;
            break;
        }
        add(cut, piece_end::MORE);
    }
    if (batch.end != piece_end::MORE) add(batch.filled, batch.end);
    *carried = start;
    return count;
}

// Throws a copy of a stored failure: one thread may take a failure apart
// while another throws it too.
[[noreturn]] void rethrow_copy(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const err_failure& stored) {
        throw err_failure(stored);
    }
}

// Cuts the batch just read (with the stream locked) and starts the next.
void cut_batch(load_stream& stream) {
    load_batch& batch = *stream.filling;
    size_t carried = 0;
    const size_t count = cut_pieces(stream, batch, &carried);
    if (batch.end != piece_end::MORE) {
        stream.all_cut = true;
        batch.cut = true;
        stream.in_use.push_back(std::move(stream.filling));
        return;
    }
    if (count == 0) {
        // No cut yet: the batch grows in place, with what is kept of long lines.
        squeeze_long_lines(batch);
        return;
    }
    std::unique_ptr<load_batch> next = new_batch();
    carry_into(*next, batch, carried);
    batch.cut = true;
    stream.in_use.push_back(std::move(stream.filling));
    stream.filling = std::move(next);
}

// A piece of the batch is parsed (with the stream locked): a batch cut
// whole with every piece parsed is free for the next read.
void piece_parsed(load_stream& stream, load_batch* batch) {
    if (--batch->unparsed != 0 || !batch->cut) return;
    for (auto& kept : stream.in_use) {
        if (kept.get() != batch) continue;
        free_batches.push_back(std::move(kept));
        kept = std::move(stream.in_use.back());
        stream.in_use.pop_back();
        return;
    }
}

void load_one_file(const char* name, strlist* chosen, bool keep_all) {
    // Opened and checked at its turn; the stamp of a stream, which the lists
    // of input files did not open, is known from here on.
    sym_check_file(name);
    files_note_symfile_stamp(sym_get_stamp());
    load_stream stream;
    stream.batch_bytes = piece_size * PIECES_PER_BATCH;
    // Reading on the workers only where a read cannot wait for a writer, so
    // that an error found meanwhile never waits for one either: a stream (or
    // its copy) is read and parsed on the main thread alone.
    uint64_t size = 0;
    const bool regular = reader.file.is_regular(&size);
    unsigned workers = regular ? pool_workers_for(size, LEAST_LOAD_PER_WORKER) : 1;
    if (workers > MOST_LOAD_WORKERS) workers = MOST_LOAD_WORKERS;

    // What the reading of the first two lines read beyond them comes first.
    stream.filling = new_batch();
    load_batch& first = *stream.filling;
    const size_t rest = reader.length - reader.position;
    first.data.grow(rest + 1, 0);
    if (rest) std::memcpy(first.data.data(), reader.buffer.data() + reader.position, rest);
    first.filled = rest;
    first.end = reader.read_errno ? piece_end::READ_ERROR : reader.at_end ? piece_end::END_OF_FILE : piece_end::MORE;
    reader.position = reader.length;

    // Pieces are kept cut ahead, one for every two workers, so that a worker
    // seldom waits for a read and few batches are held at a time.
    const size_t stock = workers / 2;
    auto form = [&](size_t item, size_t) {
        load_piece* piece = nullptr;
        {
            std::unique_lock<std::mutex> guard(stream.lock);
            for (;;) {
                const size_t cut_end = stream.first_cut + stream.cut.size();
                if (item < cut_end) {
                    piece = stream.cut[item - stream.first_cut];
                    if (cut_end - item > stock || stream.all_cut || stream.reading || stream.failure) break;
                } else {
                    if (stream.all_cut) break;  // beyond the last piece of the file
                    if (stream.failure) rethrow_copy(stream.failure);
                    if (stream.reading) {
                        stream.read_done.wait(guard);
                        continue;
                    }
                }
                // This thread reads the next batch, the stream unlocked while it reads.
                stream.reading = true;
                guard.unlock();
                std::exception_ptr failed;
                try {
                    batch_read(*stream.filling, stream.want(*stream.filling));
                } catch (...) {
                    failed = std::current_exception();
                }
                guard.lock();
                stream.reading = false;
                if (!failed) {
                    try {
                        cut_batch(stream);
                    } catch (...) {
                        failed = std::current_exception();
                    }
                }
                if (failed) stream.failure = failed;
                stream.read_done.notify_all();
                if (piece) break;  // the read was for the pieces after it
            }
        }
        if (!piece) return;  // beyond the last piece of the file
        parse_piece(*piece, chosen);
        std::lock_guard<std::mutex> guard(stream.lock);
        piece_parsed(stream, piece->batch);
        piece->batch = nullptr;
    };
    std::vector<source_file*> made;  // the records of the piece being added
    auto take = [&](size_t, size_t) {
        load_piece* taken = nullptr;
        {
            std::lock_guard<std::mutex> guard(stream.lock);
            // A piece that is not there failed to be read: the failure is reported next.
            if (stream.cut.empty()) return false;
            taken = stream.cut.front();
            stream.cut.pop_front();
            ++stream.first_cut;
        }
        load_piece& piece = *taken;
        if (!piece.parsed) {  // its parsing failed: the failure is reported next
            discard_piece(piece);
            return false;
        }
        made.clear();
        for (const piece_record& entry : piece.records) made.push_back(make_record(entry));
        size_t block = 0;
        if (piece.block.data) {
            load_blocks.push_back({piece.block, piece.block_size, piece.block_size, {}});
            block = load_blocks.size();
            piece.block = block_memory{};
            load_blocks.back().records.assign(made.begin(), made.end());
            for (size_t i = 0; i < made.size(); ++i) {
                made[i]->load_block = block;
                made[i]->load_slot = i;
            }
        }
        joining_block = block;
        for (size_t i = 0; i < made.size(); ++i) {
            append_record(made[i]);
            if (piece.records[i].complete && !keep_all) sym_resolve_duplicate();
        }
        joining_block = 0;
        if (block) compact_if_half_dropped(block);
        piece.records.clear();
        if (piece.refused) {
            // No read may go on in a file that the refusal closes.
            {
                std::unique_lock<std::mutex> guard(stream.lock);
                stream.all_cut = true;
                stream.read_done.wait(guard, [&] { return !stream.reading; });
            }
            refuse_line();
        }
        // The last piece of a file is refused or ends it.
        const bool more = !piece.ended;
        std::lock_guard<std::mutex> guard(stream.lock);
        recycle_piece(taken);
        return more;
    };
    pool_run_until(workers, size_t(2) * workers, form, take);

    // Pieces beyond the end line are not added.
    for (load_piece* piece : stream.cut) {
        discard_piece(*piece);
        recycle_piece(piece);
    }
    stream.cut.clear();
    for (auto& batch : stream.in_use) free_batches.push_back(std::move(batch));
    if (stream.filling) free_batches.push_back(std::move(stream.filling));
    // A batch that a long description made larger is not kept for the next file.
    for (auto& batch : free_batches)
        if (batch->data.size() > 4 * stream.batch_bytes) batch->data.release();
    sym_close_file();
}

}  // namespace

void sym_load_all() {
    files_rewind_symfiles();
    const char* name = files_get_symfile_name();
    if (!name) err_internal("postsym", 1693);
    strlist* chosen = cmdl_get_chosen_files();
    const bool keep_all = cmdl_get_list_flag() || cmdl_get_list_counters_flag();
    begin_loading();
    while (name) {
        load_one_file(name, chosen, keep_all);
        files_next_symfile();
        name = files_get_symfile_name();
    }
    end_loading();
    free_batches.clear();
    free_pieces = nullptr;
    pieces_made.clear();
}

void sym_set_piece_size(size_t bytes) { piece_size = bytes ? bytes : PIECE_SIZE; }
