// Storage of the model's lines. Lines made outside loading (header
// extraction, compaction) keep their texts in large text blocks and their
// nodes in chunks, the nodes of freed records being used again. Loading
// stores the nodes and texts of each piece's lines in one block of its own
// (source_file::load_block, index + 1), cut from an arena of chunks backed
// with huge pages where the system allows. While symbol files are loaded,
// dropped records are taken out of their blocks, which are freed or
// compacted; once loading is over, texts, nodes and blocks stay for the life
// of the model. The records and instrumentation times that loading makes
// come from chunks, those freed being used again. Blocks are cut on any
// thread, under the arena's lock; everything else here is the main thread's.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "postsym.h"
#include "postsym_impl.h"
#include "postutil.h"

using namespace sym_internal;

namespace {

constexpr size_t TEXT_BLOCK = 1 << 20;   // bytes of one block of line texts

// Room for objects of type T, cut from chunks of `Count` at a time, so that
// many objects cost a few large allocations. The chunks stay for the life
// of the model; what is freed goes on a free list of its owner.
template <typename T, size_t Count>
class chunked_room {
public:
    T* cut() {
        if (used_ == Count) {
            chunks_.push_back(static_cast<T*>(util_alloc(Count * sizeof(T))));
            used_ = 0;
        }
        return chunks_.back() + used_++;
    }

private:
    std::vector<T*> chunks_;
    size_t used_ = Count;
};

// ---------------------------------------------------------------------------
// Storage of line texts and line nodes made outside loading (header
// extraction). Texts live in large blocks and nodes come from chunks, so that
// many lines cost a few large allocations; nodes of freed records are used
// again. The lines that loading stores live in blocks of their own (below).

struct text_block {
    char* data;
    size_t size;
    size_t used;
};

std::vector<text_block> text_blocks;

line_node* free_nodes = nullptr;
chunked_room<line_node, 16384> node_room;

const char* store_text(const char* text, size_t length) {
    size_t need = length + 1;
    if (text_blocks.empty() || text_blocks.back().size - text_blocks.back().used < need) {
        size_t size = need > TEXT_BLOCK ? need : TEXT_BLOCK;
        text_blocks.push_back({static_cast<char*>(util_alloc(size)), size, 0});
    }
    text_block& block = text_blocks.back();
    char* copy = block.data + block.used;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    block.used += need;
    return copy;
}

line_node* new_node() {
    line_node* node = free_nodes;
    if (node) {
        free_nodes = node->next;
    } else {
        node = node_room.cut();
    }
    *node = line_node{};
    return node;
}

// Records and instrumentation times made by loading: from chunks, as many
// descriptions cost a few large allocations, and those freed are used again.
// The chunks stay for the life of the model.
source_file* free_records = nullptr;  // linked by next
chunked_room<source_file, 1024> record_room;
instr_time_node* free_times = nullptr;
chunked_room<instr_time_node, 4096> time_room;

bool loading_open = false;  // symbol files are being loaded

// Memory at least this large is mapped rather than taken from the heap.
constexpr size_t MAPPED_FROM = 256 * 1024;

// The arena that the blocks of loaded pieces are cut from. Its chunks are
// aligned to huge pages and the system is asked to back them with such
// pages: making fresh memory is most of what storing a piece costs, and a
// huge page is made at once where small pages are made one at a time. A
// freed block gives its whole pages back at once, and a chunk left without
// blocks is unmapped. Workers cut blocks side by side, under `arena_lock`.
// Blocks smaller than MAPPED_FROM come from the heap and blocks larger than
// a chunk are mapped on their own (new_load_memory), as are blocks where the
// arena cannot be mapped.
constexpr size_t HUGE_PAGE = 2 * 1024 * 1024;
constexpr size_t CHUNK_SIZE = 16 * HUGE_PAGE;

struct arena_chunk {
    char* base;
    size_t used;
    size_t blocks;  // blocks cut from it and not freed
};

std::mutex arena_lock;
std::vector<arena_chunk> arena_chunks;  // a chunk unmapped keeps its place, with base nullptr
size_t arena_current = 0;               // the chunk blocks are cut from (index + 1), or 0

char* map_chunk() {
#if defined(MAP_ANONYMOUS) && defined(MADV_HUGEPAGE)
    void* mapping = mmap(nullptr, CHUNK_SIZE + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(mapping);
    char* base = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
    if (base > start) munmap(start, static_cast<size_t>(base - start));
    char* tail = base + CHUNK_SIZE;
    const size_t tail_size = static_cast<size_t>(start + CHUNK_SIZE + HUGE_PAGE - tail);
    if (tail_size) munmap(tail, tail_size);
    madvise(base, CHUNK_SIZE, MADV_HUGEPAGE);  // advice only: small pages where refused
    return base;
#else
    return nullptr;
#endif
}

// The pages a block lies on but partly, at its ends, stay.
void give_back_pages(char* data, size_t size) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

// Blocks are no longer cut from `chunk`: it is unmapped if none is left in
// it, else the room after its last block goes back to the system (a huge
// page made for that block would keep it all).
void leave_chunk(arena_chunk& chunk) {
    if (chunk.blocks == 0) {
        munmap(chunk.base, CHUNK_SIZE);
        chunk.base = nullptr;
    } else {
        give_back_pages(chunk.base + chunk.used, CHUNK_SIZE - chunk.used);
    }
}

}  // namespace

namespace sym_internal {

// The block of line nodes and texts of one loaded piece. While files are
// loaded, the resolution of repeated descriptions drops records: a block
// left without records is freed, and one of which half or more belongs to
// dropped records has the lines of the rest copied out and is freed, so
// that repeated descriptions cost no more memory than loading them one by
// one does. Once loading is over, blocks stay for the life of the model,
// and the nodes of freed records are used again like any others.
constinit std::vector<load_block> load_blocks;
constinit size_t joining_block = 0;

// Memory for the lines of a piece. A large block is mapped with its pages
// made at once where the system allows: one call instead of a fault per
// page, which is most of what filling fresh memory costs. Smaller blocks,
// or where mapping fails, come from the heap. `*mapped` is the size mapped.
void* new_load_memory(size_t size, size_t* mapped) {
    *mapped = 0;
#ifdef MAP_POPULATE
    if (size >= MAPPED_FROM) {
        void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory != MAP_FAILED) {
            *mapped = size;
            return memory;
        }
    }
#endif
    return util_alloc(size);
}

void free_load_memory(void* memory, size_t mapped) {
#ifdef MAP_POPULATE
    if (mapped) {
        munmap(memory, mapped);
        return;
    }
#endif
    util_free(memory);
}

block_memory new_block_memory(size_t size) {
    block_memory memory;
    const size_t rounded = (size + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
    if (size >= MAPPED_FROM && rounded <= CHUNK_SIZE) {
        std::lock_guard<std::mutex> guard(arena_lock);
        if (!arena_current || CHUNK_SIZE - arena_chunks[arena_current - 1].used < rounded) {
            if (arena_current) leave_chunk(arena_chunks[arena_current - 1]);
            arena_current = 0;
            arena_chunks.reserve(arena_chunks.size() + 1);
            if (char* base = map_chunk()) {
                arena_chunks.push_back({base, 0, 0});
                arena_current = arena_chunks.size();
            }
        }
        if (arena_current) {
            arena_chunk& chunk = arena_chunks[arena_current - 1];
            memory.data = chunk.base + chunk.used;
            memory.chunk = arena_current;
            chunk.used += rounded;
            ++chunk.blocks;
            return memory;
        }
    }
    memory.data = static_cast<char*>(new_load_memory(size, &memory.mapped));
    return memory;
}

void free_block_memory(block_memory& memory, size_t size) {
    if (!memory.data) return;
    if (!memory.chunk) {
        free_load_memory(memory.data, memory.mapped);
    } else {
        std::lock_guard<std::mutex> guard(arena_lock);
        arena_chunk& chunk = arena_chunks[memory.chunk - 1];
        if (--chunk.blocks == 0 && memory.chunk != arena_current)
            leave_chunk(chunk);
        else
            give_back_pages(memory.data, size);
    }
    memory = block_memory{};
}

source_file* new_record() {
    source_file* record = free_records;
    if (record) {
        free_records = record->next;
        std::string name = std::move(record->name);  // its room is used again
        *record = source_file{};
        record->name = std::move(name);
        record->name.clear();
    } else {
        record = new (record_room.cut()) source_file{};
    }
    record->in_chunk = true;
    return record;
}

instr_time_node* new_time(int32_t time) {
    instr_time_node* node = free_times;
    if (node) {
        free_times = node->next;
    } else {
        node = time_room.cut();
    }
    return new (node) instr_time_node{time, nullptr, true};
}

void free_record_memory(source_file* record) {
    instr_time_node* time = record->instr_times;
    while (time) {
        instr_time_node* next = time->next;
        if (time->in_chunk) {
            time->next = free_times;
            free_times = time;
        } else {
            delete time;
        }
        time = next;
    }
    if (!record->in_chunk) {
        delete record;
        return;
    }
    // Kept constructed, its name's room with it, for the next record made.
    record->instr_times = nullptr;
    record->data = nullptr;
    record->line_list = nullptr;
    record->line_last = nullptr;
    record->next = free_records;
    free_records = record;
}

}  // namespace sym_internal

namespace {

// Moves the lines of a block's records into the storage outside loading
// and frees the block.
void compact_block(load_block& block) {
    for (source_file* record : block.records) {
        line_node* first = nullptr;
        line_node* last = nullptr;
        for (const line_node* node = record->line_list; node; node = node->next) {
            line_node* copy = sym_new_line(node->text);
            if (last)
                last->next = copy;
            else
                first = copy;
            last = copy;
        }
        record->line_list = first;
        record->line_last = last;
        record->load_block = 0;
    }
    block.records.clear();
    free_block_memory(block.memory, block.size);
}

// Takes a record that is being freed out of its block.
void release_from_block(source_file* record) {
    const size_t index = record->load_block;
    load_block& block = load_blocks[index - 1];
    size_t bytes = 0;
    for (const line_node* node = record->line_list; node; node = node->next)
        bytes += sizeof(line_node) + std::strlen(node->text) + 1;
    block.live -= bytes < block.live ? bytes : block.live;
    source_file* moved = block.records.back();  // takes the place of the record
    block.records[record->load_slot] = moved;
    moved->load_slot = record->load_slot;
    block.records.pop_back();
    record->line_list = nullptr;  // its nodes are the block's
    record->load_block = 0;
    if (block.records.empty()) {
        free_block_memory(block.memory, block.size);
    } else if (index != joining_block) {
        compact_if_half_dropped(index);
    }
}

}  // namespace

namespace sym_internal {

void compact_if_half_dropped(size_t index) {
    load_block& block = load_blocks[index - 1];
    if (block.memory.data && block.live < block.size / 2) compact_block(block);
}

// The lines of a record being freed: while files are loaded, those that a
// block holds go with the block; else the nodes go to the free list.
void release_lines(source_file* record) {
    if (record->load_block && loading_open) release_from_block(record);
    line_node* node = record->line_list;
    while (node) {
        line_node* next = node->next;
        node->next = free_nodes;
        free_nodes = node;
        node = next;
    }
    record->line_list = nullptr;
}

void begin_loading() { loading_open = true; }

void end_loading() {
    loading_open = false;
    {
        // No block is cut any more: the room after the last one goes back.
        std::lock_guard<std::mutex> guard(arena_lock);
        if (arena_current) leave_chunk(arena_chunks[arena_current - 1]);
        arena_current = 0;
    }
    // The blocks now stay for the life of the model; records freed from now
    // on give their nodes to the free list.
    for (load_block& block : load_blocks) std::vector<source_file*>().swap(block.records);
}

}  // namespace sym_internal

line_node* sym_new_line(const char* text) {
    line_node* node = new_node();
    node->text = store_text(text, std::strlen(text));
    return node;
}
