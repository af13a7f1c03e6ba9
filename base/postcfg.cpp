#include "postcfg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "posterr.h"
#include "postutil.h"

namespace {

// --- Library state ---

param_set* param_sets = nullptr;
cfg_texts cfg_error_texts = {{0}, {0}};
cfg_log_function cfg_log_callback = nullptr;
bool cfg_search_announced = false;
// The failure code of the last read that stopped before the end of a file.
int read_failure = 0;

// While configuration files are read, the sections of each set by name and
// its last section, so that a section line finds its section, or links a new
// one at the end, without walking the list of sections. Built for a set when
// a reading first needs it; no longer used once the reading ends.
struct section_index {
    param_section* last = nullptr;
    std::unordered_map<std::string, param_section*> by_name;
};
std::unordered_map<const param_set*, section_index>* reading_sections = nullptr;

// Makes the section index available for the life of the scope, unless an
// enclosing scope already did.
class section_index_scope {
public:
    section_index_scope() : owner_(reading_sections == nullptr) {
        if (owner_) reading_sections = &indexes_;
    }
    ~section_index_scope() {
        if (owner_) reading_sections = nullptr;
    }
    section_index_scope(const section_index_scope&) = delete;
    section_index_scope& operator=(const section_index_scope&) = delete;

private:
    bool owner_;
    std::unordered_map<const param_set*, section_index> indexes_;
};

section_index& sections_of(const param_set* set) {
    auto [entry, made] = reading_sections->try_emplace(set);
    if (made) {
        for (param_section* section = set->sections; section; section = section->next) {
            if (section->name) entry->second.by_name.try_emplace(section->name, section);
            entry->second.last = section;
        }
    }
    return entry->second;
}

// Log lines are cut to this many characters.
constexpr size_t LOG_LINE_LIMIT = 1024;

void set_error_texts(const char* subject, const char* reason) {
    util_copy_bounded(cfg_error_texts.subject, subject, sizeof cfg_error_texts.subject);
    util_copy_bounded(cfg_error_texts.reason, reason, sizeof cfg_error_texts.reason);
}

void set_subject(const char* subject) {
    util_copy_bounded(cfg_error_texts.subject, subject, sizeof cfg_error_texts.subject);
}

int out_of_memory() {
    set_subject("out of memory");
    return ERR_OUT_OF_MEMORY;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

bool is_name_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

std::string trim_blanks(const std::string& text) {
    size_t start = 0;
    size_t end = text.size();
    while (start < end && is_blank(text[start])) ++start;
    while (end > start && is_blank(text[end - 1])) --end;
    return text.substr(start, end - start);
}

// A heap copy with the plain allocator; none for none or when memory runs out.
char* cfg_dup_string(const char* text) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

// The text with every double quote removed.
std::string cfg_strip_quotes(const char* text) {
    std::string result;
    for (const char* p = text; *p; ++p)
        if (*p != '"') result.push_back(*p);
    return result;
}

void cfg_log_line(const char* first, const char* second, const char* third) {
    if (!cfg_log_callback || !first) return;
    std::string line(first);
    if (second) line += second;
    if (third) line += third;
    if (line.size() > LOG_LINE_LIMIT) line.resize(LOG_LINE_LIMIT);
    cfg_log_callback(line.c_str());
}

void announce_search(cfg_log_function log) {
    cfg_log_callback = log;
    if (cfg_search_announced) return;
    cfg_log_line("Searching for configuration files:", nullptr, nullptr);
    cfg_search_announced = true;
}

// --- Reading lines ---

// One physical line without its line end (and without a carriage return
// right before it); `found` is false at the end of the file.
int read_physical_line(std::FILE* file, std::string& line, bool& found) {
    line.clear();
    found = false;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, file)) {
        found = true;
        size_t length = std::strlen(buffer);
        if (length > 0 && buffer[length - 1] == '\n') {
            line.append(buffer, length - 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return ERR_NONE;
        }
        line.append(buffer, length);
    }
    if (std::ferror(file)) {
        read_failure = errno;
        return ERR_READ_FILE;
    }
    return ERR_NONE;
}

// The next logical line: continuation lines joined, leading blanks skipped,
// empty and comment lines passed over; `found` is false at the end of the file.
int cfg_read_line(std::FILE* file, std::string& line, bool& found) {
    std::string physical;
    for (;;) {
        line.clear();
        found = false;
        for (;;) {
            bool got = false;
            int status = read_physical_line(file, physical, got);
            if (status != ERR_NONE) return status;
            if (!got) break;
            found = true;
            bool continued = !physical.empty() && physical.back() == '\\';
            if (continued) physical.pop_back();
            line += physical;
            if (!continued) break;
        }
        if (!found) return ERR_NONE;
        size_t start = 0;
        while (start < line.size() && is_blank(line[start])) ++start;
        line.erase(0, start);
        if (!line.empty() && line[0] != '#') return ERR_NONE;
    }
}

// Replaces each "$(NAME)" by the value of the environment variable NAME
// (nothing when unset); inserted values are not scanned again.
std::string expand_references(const std::string& line) {
    std::string result;
    size_t position = 0;
    for (;;) {
        size_t open = line.find("$(", position);
        if (open == std::string::npos) break;
        size_t close = line.find(')', open + 2);
        if (close == std::string::npos) break;
        result.append(line, position, open - position);
        std::string name = line.substr(open + 2, close - open - 2);
        if (const char* value = std::getenv(name.c_str())) result += value;
        position = close + 1;
    }
    result.append(line, position, std::string::npos);
    return result;
}

// Removes every backslash that stands right before a line end, with that line end.
std::string join_escaped_line_ends(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

// One piece of a line: nothing, a section line or an assignment.
int apply_piece(const std::string& raw, param_set* sets) {
    std::string piece = trim_blanks(raw);
    if (piece.empty() || piece[0] == '#') return ERR_NONE;
    if (piece.size() >= 2 && piece.front() == '[' && piece.back() == ']')
        return cfg_select_section(piece.substr(1, piece.size() - 2).c_str(), sets);
    return cfg_parse_assignment(piece.c_str(), sets);
}

int apply_line(const std::string& line, param_set* sets) {
    std::string text = join_escaped_line_ends(expand_references(line));
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        int status = apply_piece(text.substr(start, end == std::string::npos ? std::string::npos : end - start), sets);
        if (status != ERR_NONE || end == std::string::npos) return status;
        start = end + 1;
    }
}

int find_parameter(const param_set* set, const std::string& name) {
    for (int32_t i = 0; i < set->count; ++i)
        if (name == set->names[i].name) return i;
    return -1;
}

// --- Storing ---

int store_text(param_value*& slot, const std::string& text) {
    char* copy = cfg_dup_string(text.c_str());
    if (!copy) return out_of_memory();
    if (!slot) {
        slot = static_cast<param_value*>(std::malloc(sizeof(param_value)));
        if (!slot) {
            std::free(copy);
            return out_of_memory();
        }
        slot->text = nullptr;
    }
    std::free(slot->text);
    slot->text = copy;
    slot->length = std::strlen(copy);
    slot->capacity = slot->length + 1;
    return ERR_NONE;
}

// Appends to a value in place; its room at least doubles when it grows, so
// that many appends to one value cost time in proportion to their length.
int append_text(param_value* slot, const std::string& text) {
    size_t added = std::strlen(text.c_str());
    size_t needed = slot->length + added + 1;
    if (needed > slot->capacity) {
        size_t capacity = slot->capacity * 2 > needed ? slot->capacity * 2 : needed;
        char* grown = static_cast<char*>(std::realloc(slot->text, capacity));
        if (!grown) return out_of_memory();
        slot->text = grown;
        slot->capacity = capacity;
    }
    std::memcpy(slot->text + slot->length, text.c_str(), added + 1);
    slot->length += added;
    return ERR_NONE;
}

int cfg_store_value(int index, const std::string& value, char operation, param_set* set) {
    param_value*& slot = set->current->values[index];
    if (operation == '-') return ERR_ILLEGAL_VALUE;
    if (operation == '+' && slot) return append_text(slot, value);
    size_t quote = value.find('"');
    if (quote == std::string::npos) return store_text(slot, value);
    size_t closing = value.find('"', quote + 1);
    if (quote == 0 && closing == std::string::npos) return ERR_ILLEGAL_VALUE;
    size_t length = closing == std::string::npos ? std::string::npos : closing - quote - 1;
    return store_text(slot, value.substr(quote + 1, length));
}

// --- Loading files ---

int load_file(const char* path, cfg_log_function log, bool tried);

void load_home_file(int* status, int* count, const std::string& path, cfg_log_function log) {
    if (*status != ERR_NONE) return;
    int result = load_file((path + ".ini").c_str(), log, true);
    if (result == ERR_NONE)
        ++*count;
    else if (result != ERR_OPEN_FILE)
        *status = result;
}

int cfg_load_file_list(const std::string& text, bool tolerate_missing, cfg_log_function log, int* status) {
    int count = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            int result = load_file(text.substr(start, end - start).c_str(), log, tolerate_missing);
            if (result == ERR_NONE) {
                ++count;
            } else if (!(tolerate_missing && result == ERR_OPEN_FILE)) {
                *status = result;
                return count;
            }
        }
        start = end + 1;
    }
    return count;
}

// --- Program parameters ---

const param_def program_param_defs[] = {{"TIMER"}, {"TICK"}, {"EXECUTION_COST_TYPE"}};
constexpr int32_t PROGRAM_PARAM_COUNT = 3;
param_set* program_param_set = nullptr;

// The value of a parameter of the program's set: the current section's,
// else the default section's; none when neither defines it.
const param_value* find_program_value(int index) {
    if (!program_param_set || index < 0 || index >= program_param_set->count) return nullptr;
    const param_value* value = program_param_set->current->values[index];
    if (!value) value = program_param_set->sections->values[index];
    return value;
}

bool tick_is_valid(const char* text) {
    if (!*text) return false;
    char* end = nullptr;
    long long value = std::strtoll(text, &end, 0);
    if (end == text || *end != '\0') return false;
    if (value > INT32_MAX) value = INT32_MAX;
    return value > 0;
}

}  // namespace

// --- Library ---

namespace {

// A new empty section, not linked yet; none when memory runs out.
param_section* new_section(const param_set* set, const char* name) {
    param_section* section = static_cast<param_section*>(std::malloc(sizeof(param_section)));
    if (!section) return nullptr;
    size_t count = set->count > 0 ? static_cast<size_t>(set->count) : 1;
    section->values = static_cast<param_value**>(std::calloc(count, sizeof(param_value*)));
    section->name = name ? cfg_dup_string(name) : nullptr;
    if (!section->values || (name && !section->name)) {
        std::free(section->values);
        std::free(section->name);
        std::free(section);
        return nullptr;
    }
    section->next = nullptr;
    return section;
}

}  // namespace

param_section* cfg_add_section(param_set* set, const char* name) {
    param_section* section = new_section(set, name);
    if (!section) return nullptr;
    param_section** link = &set->sections;
    while (*link) link = &(*link)->next;
    *link = section;
    set->current = section;
    return section;
}

int cfg_search_files(const char* base_name, const char* home_variable, const char* init_variable,
                     const char* command_line_files, cfg_log_function log, int* status) {
    *status = ERR_NONE;
    int count = 0;
    announce_search(log);
    section_index_scope sections;
    const char* home = home_variable ? std::getenv(home_variable) : nullptr;
    if (home) load_home_file(status, &count, cfg_strip_quotes(home) + "/" + base_name, log);
    const char* init = init_variable ? std::getenv(init_variable) : nullptr;
    if (init && *status == ERR_NONE) count += cfg_load_file_list(cfg_strip_quotes(init), true, log, status);
    load_home_file(status, &count, std::string("./") + base_name, log);
    if (command_line_files && *command_line_files && *status == ERR_NONE)
        count += cfg_load_file_list(cfg_strip_quotes(command_line_files), false, log, status);
    cfg_log_line("", nullptr, nullptr);
    if (*status == ERR_NONE && count == 0) {
        std::string name = std::string(base_name) + ".ini";
        set_error_texts(name.c_str(), "No such file could be found");
        *status = ERR_OPEN_FILE;
    }
    return count;
}

namespace {

// Opens a configuration file that the search only tries: opened without
// waiting, so that a FIFO without a writer cannot hold the run, and taken
// only when it is a regular file or a directory (whose read fails as for a
// named one); any other special file counts as one that does not open.
std::FILE* open_tried_file(const char* path) {
    int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat info;
    if (fstat(descriptor, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
        close(descriptor);
        errno = ENXIO;
        return nullptr;
    }
    int flags = fcntl(descriptor, F_GETFL);
    if (flags != -1) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = fdopen(descriptor, "r");
    if (!file) close(descriptor);
    return file;
}

int load_file(const char* path, cfg_log_function log, bool tried);

}  // namespace

int cfg_load_file(const char* path, cfg_log_function log) { return load_file(path, log, false); }

namespace {

// Loads one file into every registered set and logs the outcome; a file that
// is only tried is opened by open_tried_file.
int load_file(const char* path, cfg_log_function log, bool tried) {
    announce_search(log);
    int status = ERR_NONE;
    std::FILE* file = tried ? open_tried_file(path) : std::fopen(path, "r");
    if (!file) {
        set_error_texts(path, std::strerror(errno));
        status = ERR_OPEN_FILE;
    } else {
        status = cfg_read_file(file, param_sets);
        if (status == ERR_READ_FILE) set_error_texts(path, std::strerror(read_failure));
        if (status == ERR_OUT_OF_MEMORY) set_subject("out of memory");
        if (std::fclose(file) != 0 && status == ERR_NONE) {
            set_error_texts(path, std::strerror(errno));
            status = ERR_CLOSE_FILE;
        }
    }
    const char* outcome = status == ERR_NONE ? " ... Loaded" : status == ERR_OPEN_FILE ? " ... Not found" : " ...";
    cfg_log_line("   ", path, outcome);
    return status;
}

}  // namespace

int cfg_read_file(std::FILE* file, param_set* sets) {
    for (param_set* set = sets; set; set = set->next) set->current = set->sections;
    section_index_scope sections;
    std::string line;
    for (;;) {
        bool found = false;
        int status = cfg_read_line(file, line, found);
        if (status != ERR_NONE || !found) return status;
        status = apply_line(line, sets);
        if (status != ERR_NONE) return status;
    }
}

int cfg_parse_assignment(const char* text, param_set* sets) {
    size_t length = 0;
    while (is_name_char(text[length])) ++length;
    size_t position = length;
    while (is_blank(text[position])) ++position;
    char operation = text[position];
    if (length == 0 || (operation != '=' && operation != '+' && operation != '-')) {
        set_subject(text);
        return ERR_ILLEGAL_VALUE;
    }
    std::string name(text, length);
    std::string value = trim_blanks(text + position + 1);
    for (param_set* set = sets; set; set = set->next) {
        int index = find_parameter(set, name);
        if (index < 0) continue;
        int status = cfg_store_value(index, value, operation, set);
        if (status == ERR_ILLEGAL_VALUE) set_subject(name.c_str());
        if (status != ERR_NONE) return status;
    }
    return ERR_NONE;
}

int cfg_select_section(const char* name, param_set* sets) {
    int status = ERR_NONE;
    for (param_set* set = sets; set; set = set->next) {
        if (!name) {
            set->current = set->sections;
            continue;
        }
        if (!reading_sections) {
            param_section* found = nullptr;
            for (param_section* section = set->sections; section && !found; section = section->next)
                if (section->name && std::strcmp(section->name, name) == 0) found = section;
            if (found)
                set->current = found;
            else if (!cfg_add_section(set, name))
                status = out_of_memory();
            continue;
        }
        section_index& index = sections_of(set);
        auto found = index.by_name.find(name);
        if (found != index.by_name.end()) {
            set->current = found->second;
            continue;
        }
        param_section* section = new_section(set, name);
        if (!section) {
            status = out_of_memory();
            continue;
        }
        index.by_name.emplace(name, section);
        if (index.last)
            index.last->next = section;
        else
            set->sections = section;
        index.last = section;
        set->current = section;
    }
    return status;
}

const cfg_texts* cfg_get_error_texts() { return &cfg_error_texts; }

void cfg_register_set(param_set* set) {
    set->next = param_sets;
    param_sets = set;
}

param_set* cfg_get_param_sets() { return param_sets; }

// --- Program parameters ---

void cfg_load(const char* command_line_files, int32_t verbose) {
    int status = ERR_NONE;
    param_set* set = static_cast<param_set*>(std::malloc(sizeof(param_set)));
    if (set) {
        set->names = program_param_defs;
        set->count = PROGRAM_PARAM_COUNT;
        set->sections = nullptr;
        set->current = nullptr;
        set->next = nullptr;
        if (!cfg_add_section(set, nullptr)) {
            std::free(set);
            set = nullptr;
        }
    }
    if (!set) {
        status = out_of_memory();
    } else {
        program_param_set = set;
        cfg_register_set(set);
        cfg_search_files("rux", "RUXHOME", "RUXINIT", command_line_files, verbose ? cfg_print_log_line : nullptr,
                         &status);
    }
    if (status == ERR_NONE) return;
    bool with_reason = status == ERR_OPEN_FILE || status == ERR_READ_FILE || status == ERR_CLOSE_FILE;
    err_fail(status, cfg_error_texts.subject, with_reason ? cfg_error_texts.reason : "");
}

void cfg_apply_param(const char* text) {
    int status = ERR_NONE;
    char* copy = cfg_dup_string(text);
    if (!copy) {
        status = out_of_memory();
    } else {
        status = cfg_parse_assignment(copy, param_sets);
        std::free(copy);
    }
    if (status != ERR_NONE) err_fail(status, cfg_error_texts.subject, "");
}

void cfg_check_tick() {
    const param_value* value = find_program_value(PARAM_TICK);
    if (!value) {
        err_fail(ERR_MISSING_DEFINITION, "TICK", nullptr);
    }
    if (tick_is_valid(value->text)) return;
    err_fail(ERR_ILLEGAL_VALUE, "TICK", value->text);
}

const char* cfg_get_param(int index) {
    const param_value* value = find_program_value(index);
    return value ? value->text : "";
}

void cfg_print_log_line(const char* line) {
    std::string text(line);
    text.push_back('\n');
    err_write_stderr(text.c_str());
}

int32_t cfg_get_tick_divisor() {
    unsigned long long value = std::strtoull(cfg_get_param(PARAM_TICK), nullptr, 0);
    // A value beyond the signed range is taken at the largest divisor, so
    // that no division by it can overflow.
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}
