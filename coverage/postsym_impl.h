// What the modules of symbol files and the model share, and no other module
// includes: the line limits of the format, the storage of loaded lines, the
// bookkeeping of the list, the reader of the open symbol file and the times
// that merged descriptions leave. Each part names the file that owns it.
//
// State shared here is plain data or constant-initialised (`constinit` where
// it is defined and every compiler allows it), and no static initialisation
// reads another file's state; state that needs dynamic initialisation stays
// within its file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "postin.h"
#include "postsym.h"

namespace sym_internal {

// ---------------------------------------------------------------------------
// The format of symbol files: their first and last lines, and the characters
// kept of a line.

inline constexpr char IDENTIFICATION_LINE[] = "RUX++ sym 8";
inline constexpr char END_LINE[] = "END OF SYMBOLFILE";
inline constexpr size_t MAX_LINE = 4095;  // characters kept of a symbol-file line

// ---------------------------------------------------------------------------
// Storage (poststore.cpp): line texts and nodes, and the blocks that loading
// stores the lines of a piece in.

struct block_memory {
    char* data = nullptr;
    size_t mapped = 0;  // its size when mapped on its own, else 0
    size_t chunk = 0;   // the arena chunk it was cut from (index + 1), else 0
};

struct load_block {
    block_memory memory;
    size_t size;    // bytes of nodes and texts
    size_t live;    // of them, about what its records hold
    std::vector<source_file*> records;  // the records holding lines of it (each at its load_slot)
};

extern std::vector<load_block> load_blocks;  // source_file::load_block is an index + 1
extern size_t joining_block;  // the block whose records are being added to the model (index + 1)

// Memory for a batch or a piece's lines; `*mapped` is the size mapped.
void* new_load_memory(size_t size, size_t* mapped);
void free_load_memory(void* memory, size_t mapped);
// A block for the lines of a piece (on any thread).
block_memory new_block_memory(size_t size);
void free_block_memory(block_memory& memory, size_t size);
// Copies the lines out of a block of which half or more was dropped.
void compact_if_half_dropped(size_t index);
// A record and an instrumentation time made by loading, from chunks of their
// own (on the main thread): records and times freed are used again.
source_file* new_record();
instr_time_node* new_time(int32_t time);
// Frees a record's times and the record itself: those made by loading go
// back to their chunks, the others (made with new) are deleted.
void free_record_memory(source_file* record);
// Gives back the lines of a record that is being freed.
void release_lines(source_file* record);
// Symbol files are loaded between these two: blocks are cut from the arena,
// and a record freed meanwhile is taken out of its block.
void begin_loading();
void end_loading();

// ---------------------------------------------------------------------------
// Bookkeeping of the list `source_files` (postsym.cpp).

// The last record of the list, the bookkeeping brought up to date first.
source_file* index_last();
// The first record of the list whose name has the key of `name`, or none
// (the bookkeeping up to date).
source_file* index_first_named(const char* name);
void append_record(source_file* record);
// Unlinks a record of the list.
void unlink_record(source_file* record);

// ---------------------------------------------------------------------------
// Reading the open symbol file (postsymr.cpp).

enum class line_status { LINE, END, FAILED };

struct symbol_reader {
    in_file file;
    std::vector<char> buffer;
    size_t position = 0;
    size_t length = 0;
    bool at_end = false;
    int read_errno = 0;
};

extern symbol_reader reader;
extern std::string reader_name;  // the symbol file open now, or being loaded

// Raises an error about the symbol file (its name the first text); the file
// is closed first.
[[noreturn]] void symbol_file_error(int code, const char* failure_text);

// ---------------------------------------------------------------------------
// Times of merged descriptions (postdup.cpp).

bool has_time(const source_file* record, int32_t time);
// A record that is being freed.
void forget_merged_times(const source_file* record);

}  // namespace sym_internal
