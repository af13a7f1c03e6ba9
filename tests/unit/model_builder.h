// Test support: models built by hand. Records and their lines are made the
// way loading makes them and linked into `source_files`; like the program's
// model they are never freed (a list keeps them reachable).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "postsym.h"

inline std::vector<source_file*>& kept_test_files() {
    static std::vector<source_file*>& files = *new std::vector<source_file*>;
    return files;
}

// A source record of the given lines (the first instrumentation time 100,
// rewrite and update counts 4 and 5), optionally with counter data.
inline source_file* make_file(const std::string& name, std::initializer_list<const char*> lines,
                              data_record* data = nullptr) {
    source_file* file = new source_file{};
    kept_test_files().push_back(file);
    file->name = name;
    file->instr_times = new instr_time_node{100, nullptr};
    file->sym_rewrite_count = 4;
    file->sym_update_count = 5;
    file->data = data;
    for (const char* text : lines) {
        line_node* node = sym_new_line(text);
        node->next = nullptr;
        if (file->line_last)
            file->line_last->next = node;
        else
            file->line_list = node;
        file->line_last = node;
    }
    return file;
}

// Makes the model the given records, in order.
inline void set_model(std::initializer_list<source_file*> files) {
    source_file** link = &source_files;
    for (source_file* file : files) {
        *link = file;
        link = &file->next;
    }
    *link = nullptr;
}
