// The shared toolkit of every module: the string list `strlist` (a singly
// linked list of untyped items with an optional match function and one
// iteration cursor; it never owns its items), checked allocation that fails
// the run with "Out of memory" instead of returning failure, the file-name
// comparison rule (ASCII letter case ignored, '/' and '\' alike), and text
// helpers for appending, bounded copying and replacing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Match function of a list: list item first, searched key second; nonzero on a match.
typedef int (*strlist_compare)(const void* item, const void* key);

struct strlist_node {
    strlist_node* next;
    void* item;
};

struct strlist {
    strlist_compare compare;
    strlist_node* cursor;
    strlist_node* head;
    strlist_node* tail;
};

// Every operation accepts a missing (null) list and then behaves as for an empty one.
strlist* strlist_new(strlist_compare compare);
int strlist_append(strlist* list, void* item);
void* strlist_first(strlist* list);
void* strlist_next(strlist* list);
void* strlist_find(strlist* list, const void* key);
void* strlist_remove(strlist* list, const void* key);
void strlist_free(strlist* list);

// Running out of memory is handled in one way: util_out_of_memory raises the
// failure ERR_OUT_OF_MEMORY (on any thread), after giving back a reserve so
// that the failure's way out finds memory. The checked allocations below call
// it, and util_handle_out_of_memory (called once at start) makes operator new
// call it too.
[[noreturn]] void util_out_of_memory();
void util_handle_out_of_memory();

// Checked allocation: raises ERR_OUT_OF_MEMORY when memory runs out.
void* util_alloc(size_t size);
void* util_realloc(void* block, size_t size);
void util_free(void* block);
char* util_try_dup_string(const char* text);
char* util_dup_string(const char* text);
char* util_try_append_string(char* heap_text, const char* add);
void util_append_string(char** holder, const char* add);
char* util_copy_bounded(char* buffer, const char* text, size_t size);
char* util_replace_all(char* heap_text, const char* old_text, const char* new_text);

// File names: letters without regard to ASCII case, '/' and '\' the same.
// The one folding of a file-name character that every comparison of file
// names uses: an ASCII lower-case letter becomes upper case, '\' becomes '/'.
inline char util_fold_name_char(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return c == '\\' ? '/' : c;
}
int util_compare_file_names(const char* a, const char* b);
// The same rule for names given with their lengths.
bool util_same_file_name_text(std::string_view a, std::string_view b);
// Header names have one more rule: a run of slashes counts as one. Writes the
// folded form of the first `limit` characters of `name` to `out` (room for
// `limit` characters, no terminator) and gives its length.
size_t util_fold_header_name(std::string_view name, char* out, size_t limit);
int util_same_file_name(const char* a, const char* b);
// The key under which util_same_file_name considers names equal: ASCII
// upper case, '\' turned into '/'. Two names are the same file exactly when
// their keys are equal, so hash indexes of file names use it.
std::string util_file_name_key(const char* name);

// The standard 24-character local date text of a time, without its line end.
std::string util_date_text(int64_t seconds);
// The same for the current time.
std::string util_now_text();
