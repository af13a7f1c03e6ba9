/*
 * Holds the string list, checked allocation, text helpers, file-name comparison and date texts. A
 * list keeps a head, a tail so appends cost one step, and one cursor that strlist_first and
 * strlist_next move along. Append and remove adjust that cursor, so a walk in progress picks up
 * appended nodes and never lands on a freed one. Every allocation failure goes through
 * util_out_of_memory, which frees a 64 KB reserve and raises ERR_OUT_OF_MEMORY. The reserve and
 * the new handler exist only after util_handle_out_of_memory has run. Freeing a list gives back
 * its nodes and the list itself, never the items.
 */
#include "postutil.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "posterr.h"

// --- String list ---

strlist* strlist_new(strlist_compare compare) {
    strlist* list = static_cast<strlist*>(util_alloc(sizeof(strlist)));
    list->compare = compare;
    list->cursor = nullptr;
    list->head = nullptr;
    list->tail = nullptr;
    return list;
}

int strlist_append(strlist* list, void* item) {
    if (!list) return 0;
    strlist_node* node = static_cast<strlist_node*>(util_alloc(sizeof(strlist_node)));
    node->next = nullptr;
    node->item = item;
    if (!list->head) {
        // The first node becomes head, tail and cursor at once, so a walk begun with strlist_next
        // on an empty list starts at it.
        list->head = list->tail = list->cursor = node;
        return 1;
    }
    list->tail->next = node;
    list->tail = node;
    // A cursor that ran past the end, null after the last strlist_next, moves onto the new node,
    // so the walk goes on with it.
    if (!list->cursor) list->cursor = node;
    return 1;
}

void* strlist_first(strlist* list) {
    if (!list || !list->head) return nullptr;
    // The cursor is left on the second node, so strlist_next gives the second item, or null on a
    // one-item list.
    list->cursor = list->head->next;
    return list->head->item;
}

void* strlist_next(strlist* list) {
    if (!list || !list->cursor) return nullptr;
    strlist_node* node = list->cursor;
    list->cursor = node->next;
    return node->item;
}

static int strlist_matches(const strlist* list, const void* item, const void* key) {
    // Without a match function, an item matches only the very pointer given as key.
    if (list->compare) return list->compare(item, key) != 0;
    return item == key;
}

void* strlist_find(strlist* list, const void* key) {
    if (!list) return nullptr;
    for (strlist_node* node = list->head; node; node = node->next)
        if (strlist_matches(list, node->item, key)) return node->item;
    return nullptr;
}

void* strlist_remove(strlist* list, const void* key) {
    if (!list) return nullptr;
    strlist_node* previous = nullptr;
    for (strlist_node* node = list->head; node; previous = node, node = node->next) {
        if (!strlist_matches(list, node->item, key)) continue;
        if (previous)
            previous->next = node->next;
        else
            list->head = node->next;
        // Removing the last node makes the previous one the tail. The tail is null when the list
        // becomes empty; head is already null then.
        if (list->tail == node) list->tail = previous;
        // Moving the cursor past the removed node keeps strlist_next from reading it after the
        // free below.
        if (list->cursor == node) list->cursor = node->next;
        void* item = node->item;
        std::free(node);
        return item;
    }
    return nullptr;
}

void strlist_free(strlist* list) {
    if (!list) return;
    strlist_node* node = list->head;
    while (node) {
        strlist_node* next = node->next;
        std::free(node);
        node = next;
    }
    std::free(list);
}

// --- Allocation ---

namespace {
// Memory kept back from the start, given back when memory first runs out, so
// that what the failure does on its way (the unwinding of the run, its
// message) finds some. Any thread may run out first.
std::atomic<char*> memory_reserve{nullptr};
}  // namespace

void util_out_of_memory() {
    // The exchange lets only the first thread that runs out free the reserve; later calls delete
    // null, which does nothing.
    delete[] memory_reserve.exchange(nullptr);
    // The failure shows no texts: raising it takes no memory beyond the
    // runtime's own reserve for exceptions.
    err_fail(ERR_OUT_OF_MEMORY);
}

void util_handle_out_of_memory() {
    // A second call keeps the reserve already made instead of making another.
    if (!memory_reserve.load()) memory_reserve.store(new char[64 * 1024]);
    std::set_new_handler(util_out_of_memory);
}

void* util_alloc(size_t size) {
    // Asking for at least one byte means a null result always means failure, since malloc(0) may
    // return null.
    void* block = std::malloc(size ? size : 1);
    if (!block) util_out_of_memory();
    return block;
}

void* util_realloc(void* block, size_t size) {
    void* moved = std::realloc(block, size ? size : 1);
    if (!moved) util_out_of_memory();
    return moved;
}

void util_free(void* block) { std::free(block); }

char* util_try_dup_string(const char* text) {
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

char* util_dup_string(const char* text) {
    char* copy = util_try_dup_string(text);
    if (!copy) util_out_of_memory();
    return copy;
}

char* util_try_append_string(char* heap_text, const char* add) {
    size_t old_length = std::strlen(heap_text);
    size_t add_length = std::strlen(add);
    // On failure realloc leaves heap_text as it was, and the caller still holds it.
    char* grown = static_cast<char*>(std::realloc(heap_text, old_length + add_length + 1));
    if (!grown) return nullptr;
    std::memcpy(grown + old_length, add, add_length + 1);
    return grown;
}

void util_append_string(char** holder, const char* add) {
    if (!*holder) {
        *holder = util_dup_string(add);
        return;
    }
    char* grown = util_try_append_string(*holder, add);
    if (!grown) util_out_of_memory();
    *holder = grown;
}

char* util_copy_bounded(char* buffer, const char* text, size_t size) {
    buffer[0] = '\0';
    size_t length = std::strlen(text);
    // The copy is cut to size-1 characters so the terminator fits: size 4 and "hello" give "hel".
    if (length > size - 1) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return buffer;
}

char* util_replace_all(char* heap_text, const char* old_text, const char* new_text) {
    size_t old_length = std::strlen(old_text);
    size_t new_length = std::strlen(new_text);
    size_t occurrences = 0;
    // Each search starts past the previous match, so matches never overlap: "aa" occurs once in
    // "aaa".
    for (const char* p = std::strstr(heap_text, old_text); p; p = std::strstr(p + old_length, old_text))
        ++occurrences;
    if (occurrences == 0) return heap_text;
    size_t text_length = std::strlen(heap_text);
    // Replacing "." with "::" in "a.b.c": 5 - 2*1 + 2*2 = 7, which is "a::b::c".
    size_t result_length = text_length - occurrences * old_length + occurrences * new_length;
    // The copy is read while heap_text is rewritten in place. If the copy cannot be made,
    // heap_text is freed and null returned.
    char* copy = util_try_dup_string(heap_text);
    if (!copy) {
        std::free(heap_text);
        return nullptr;
    }
    // A longer result needs the room before writing starts. A shorter one is written into the old
    // buffer and trimmed afterwards.
    if (result_length > text_length) heap_text = static_cast<char*>(util_realloc(heap_text, result_length + 1));
    char* out = heap_text;
    const char* from = copy;
    for (const char* p = std::strstr(from, old_text); p; p = std::strstr(from, old_text)) {
        std::memcpy(out, from, static_cast<size_t>(p - from));
        out += p - from;
        std::memcpy(out, new_text, new_length);
        out += new_length;
        from = p + old_length;
    }
    size_t rest = std::strlen(from);
    std::memcpy(out, from, rest + 1);
    std::free(copy);
    if (result_length < text_length) heap_text = static_cast<char*>(util_realloc(heap_text, result_length + 1));
    return heap_text;
}

// --- File names ---

int util_compare_file_names(const char* a, const char* b) {
    for (size_t i = 0;; ++i) {
        // The folded bytes compare as signed char, so bytes above 127 sort before ASCII. "abc"
        // against "ABD" gives -1.
        signed char ca = static_cast<signed char>(util_fold_name_char(a[i]));
        signed char cb = static_cast<signed char>(util_fold_name_char(b[i]));
        if (ca != cb) return ca > cb ? 1 : -1;
        // Both characters are equal here, so a terminator on one means both names ended.
        if (ca == 0) return 0;
    }
}

int util_same_file_name(const char* a, const char* b) { return util_compare_file_names(a, b) == 0; }

std::string util_file_name_key(const char* name) {
    std::string key(name);
    for (char& c : key) c = util_fold_name_char(c);
    return key;
}

bool util_same_file_name_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (util_fold_name_char(a[i]) != util_fold_name_char(b[i])) return false;
    return true;
}

size_t util_fold_header_name(std::string_view name, char* out, size_t limit) {
    size_t length = name.size() < limit ? name.size() : limit;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = util_fold_name_char(name[i]);
        // A slash made from '\' collapses too: "a/\\b//c" folds to "A/B/C", length 5.
        if (c == '/' && used > 0 && out[used - 1] == '/') continue;
        out[used++] = c;
    }
    return used;
}

// --- Dates ---

std::string util_date_text(int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm calendar{};
    char text[64];
    // The reentrant forms keep threads from sharing a static buffer. If either call fails, the
    // text is empty.
    if (!localtime_r(&t, &calendar) || !asctime_r(&calendar, text)) return std::string();
    std::string result(text);
    size_t end = result.find('\n');
    // The asctime text ends in a line feed, which is cut off here.
    if (end != std::string::npos) result.erase(end);
    return result;
}

std::string util_now_text() { return util_date_text(static_cast<int64_t>(std::time(nullptr))); }
