#include "postcmdl.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "posterr.h"
#include "postutil.h"

namespace {

// Options files may name further options files; a chain deeper than this
// (a file that names itself, directly or through others) is refused.
constexpr int MAX_OPTIONS_FILE_DEPTH = 64;

// A text option that is either missing or holds a text.
struct option_text {
    bool set = false;
    std::string text;
    const char* get() const { return set ? text.c_str() : nullptr; }
    void assign(const char* value) {
        set = true;
        text = value;
    }
};

// The option state.
struct option_state {
    strlist* config_params = nullptr;
    option_text config_files;
    option_text target_datafile;
    option_text target_symfile;
    option_text profile_file;
    option_text untested_file;
    option_text timing_file;
    option_text xml_file;
    option_text json_file;
    std::string chosen_text;
    std::string unchosen_text;
    option_text options_text;
    int32_t width_given = 0;
    int32_t view_given = 0;
    int32_t v_flag = 0;
    int32_t verbose = 0;
    int32_t list_flag = 0;
    int32_t list_counters_flag = 0;
    int32_t nhe_flag = 0;
    int32_t onlycf_flag = 0;
    strlist* symfile_names = nullptr;
    strlist* datafile_names = nullptr;
    strlist* chosen_files = nullptr;
    strlist* unchosen_files = nullptr;
    int32_t listing_width = 4096;
};

option_state options;
int coverage_view = COVERAGE_VIEW_AS_INSTRUMENTED;

// The words of the command line while it is parsed, and the cursor on them.
std::vector<const char*> parse_words;
size_t parse_cursor = 0;

// --- Word lists ---

struct word_chain {
    cmdl_word* head = nullptr;
    cmdl_word* tail = nullptr;
};

void chain_append(word_chain& chain, char* text, int32_t owned) {
    cmdl_word* word = static_cast<cmdl_word*>(util_alloc(sizeof(cmdl_word)));
    word->text = text;
    word->owned = owned;
    word->next = nullptr;
    if (chain.tail)
        chain.tail->next = word;
    else
        chain.head = word;
    chain.tail = word;
}

// Links a whole list (as the options-file reader gives it) behind the chain.
void chain_append_list(word_chain& chain, cmdl_word* list) {
    if (!list) return;
    if (chain.tail)
        chain.tail->next = list;
    else
        chain.head = list;
    chain.tail = list;
    while (chain.tail->next) chain.tail = chain.tail->next;
}

void chain_free(cmdl_word* word) {
    while (word) {
        cmdl_word* next = word->next;
        if (word->owned) util_free(word->text);
        util_free(word);
        word = next;
    }
}

// --- Options files ---

// The words read from options files in the whole run, "@" words included, are
// bounded too: options files that name each other more than once (a file
// naming the next one twice, that one the next twice, ...) expand
// exponentially within the depth bound.
constexpr uint64_t MAX_OPTIONS_FILE_WORDS = 4000000;

uint64_t options_words_read = 0;

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The outcome of decoding one options file: ERR_NONE, or the error code of
// the failed open, read or close with the system's error number. A failed
// read keeps the words decoded before it.
struct decoded_options_file {
    std::vector<std::string> words;
    int status = ERR_NONE;
    int error_number = 0;
    bool regular = false;  // a regular file, whose words stay the same when it is named again
};

// Splits one options file into its words, without following the files that
// its "@" words name.
void decode_options_file(const char* file_name, decoded_options_file& out) {
    std::FILE* file = std::fopen(file_name, "r");
    if (!file) {
        out.status = ERR_OPEN_FILE;
        out.error_number = errno;
        return;
    }
    struct stat info;
    out.regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);

    std::string word;
    int previous = '\n';  // the start of the file counts as a line start
    int c = std::getc(file);
    while (c != EOF) {
        if (c == '#' && previous == '\n') {
            while (c != EOF && c != '\n') c = std::getc(file);
            if (c == EOF) break;
            previous = '\n';
            c = std::getc(file);
            continue;
        }
        if (is_white(c)) {
            previous = c;
            c = std::getc(file);
            continue;
        }
        word.clear();
        if (c == '"') {
            // Quoted: up to the next quote (or the end of the file); the
            // character after the closing quote is swallowed with it.
            c = std::getc(file);
            while (c != EOF && c != '"') {
                word.push_back(static_cast<char>(c));
                c = std::getc(file);
            }
            if (c == EOF) {
                if (!word.empty()) out.words.push_back(word);
                break;
            }
            previous = std::getc(file);
            out.words.push_back(word);
            if (previous == EOF) break;
            c = std::getc(file);
            continue;
        }
        while (c != EOF && !is_white(c)) {
            word.push_back(static_cast<char>(c));
            c = std::getc(file);
        }
        out.words.push_back(word);
        if (c == EOF) break;
        previous = c;
        c = std::getc(file);
    }
    if (std::ferror(file)) {
        out.status = ERR_READ_FILE;
        out.error_number = errno;
        std::fclose(file);
        return;
    }
    if (std::fclose(file) != 0) {
        out.status = ERR_CLOSE_FILE;
        out.error_number = errno;
    }
}

// The expansion of one options file named on the command line. A regular
// file named again is not read again: its words are taken from the first
// reading, so that a file named many times costs one reading.
struct options_expansion {
    std::unordered_map<std::string, decoded_options_file> regular_files;
    std::deque<decoded_options_file> other_files;
    std::vector<const std::string*> words;
};

// Expands the words of one options file (and of the files it names) onto the
// expansion; a word that begins with '@' names a nested file whose words
// stand in its place. Failures are reported in the order of reading: a
// failed read or close of a file after the words read from it.
void expand_options_file(options_expansion& expansion, const char* file_name, int depth) {
    if (depth > MAX_OPTIONS_FILE_DEPTH)
        err_fail(ERR_OPEN_FILE, file_name, "Options files nested more than 64 levels deep");
    const decoded_options_file* decoded;
    auto known = expansion.regular_files.find(file_name);
    if (known != expansion.regular_files.end()) {
        decoded = &known->second;
    } else {
        decoded_options_file reading;
        decode_options_file(file_name, reading);
        if (reading.status == ERR_OPEN_FILE)
            err_fail(ERR_OPEN_FILE, file_name, std::strerror(reading.error_number));
        if (reading.status == ERR_NONE && reading.regular)
            decoded = &(expansion.regular_files[file_name] = std::move(reading));
        else
            decoded = &expansion.other_files.emplace_back(std::move(reading));
    }
    for (const std::string& word : decoded->words) {
        if (++options_words_read > MAX_OPTIONS_FILE_WORDS)
            err_fail(ERR_OPEN_FILE, file_name, "Options files expand to more than 4000000 words");
        if (!word.empty() && word[0] == '@')
            expand_options_file(expansion, word.c_str() + 1, depth + 1);
        else
            expansion.words.push_back(&word);
    }
    if (decoded->status != ERR_NONE)
        err_fail(decoded->status, file_name, std::strerror(decoded->error_number));
}

// --- Command-line errors ---

// --- The parser's view of the words ---

const char* cmdl_get_word(size_t offset) {
    size_t index = parse_cursor + offset;
    return index < parse_words.size() ? parse_words[index] : nullptr;
}

int cmdl_word_is_option(size_t offset, const char* name) {
    const char* word = cmdl_get_word(offset);
    return word && word[0] == '-' && std::strcmp(word + 1, name) == 0;
}

int cmdl_word_is_argument(size_t offset) {
    const char* word = cmdl_get_word(offset);
    return word && word[0] != '-';
}

// True when the text is longer than four characters and ends with the
// extension (compared as file names).
bool has_extension(const char* text, const char* extension) {
    size_t length = std::strlen(text);
    return length > 4 && util_same_file_name(text + length - 4, extension);
}

char* cmdl_make_symfile_name(size_t offset) {
    const char* word = cmdl_get_word(offset);
    if (has_extension(word, ".sym")) return util_dup_string(word);
    std::string name = std::string(word) + ".sym";
    return util_dup_string(name.c_str());
}

void cmdl_add_patterns(std::string& text, strlist* list) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) strlist_append(list, util_dup_string(text.substr(start, end - start).c_str()));
        start = end + 1;
    }
}

void append_to_list(strlist*& list, strlist_compare compare, char* item) {
    if (!list) list = strlist_new(compare);
    strlist_append(list, item);
}

// --- Pass 1: the arguments and the words of options files ---

void collect_words(int argc, char** argv, word_chain& chain) {
    std::string typed;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (i > 1) typed.push_back(' ');
        typed += argument;
        if (argument[0] == '@' && argument[1] != '\0' && argument[1] != '@') {
            cmdl_word* list = nullptr;
            cmdl_read_options_file(&list, argument + 1);
            chain_append_list(chain, list);
        } else if (argument[0] == '@' && argument[1] == '\0') {
            if (i + 1 >= argc) err_fail(ERR_COMMAND_LINE, "argument missing for option", "@");
            ++i;
            cmdl_word* list = nullptr;
            cmdl_read_options_file(&list, argv[i]);
            chain_append_list(chain, list);
        } else if (argument[0] == '@' && argument[1] == '@') {
            chain_append(chain, const_cast<char*>(argument + 1), 0);
        } else {
            chain_append(chain, const_cast<char*>(argument), 0);
        }
    }
    options.options_text.assign(typed.c_str());
}

// --- Pass 2: the options ---

// Reads the argument of an option that needs one not beginning with '-'.
const char* plain_argument(const char* option) {
    if (!cmdl_word_is_argument(1)) err_fail(ERR_COMMAND_LINE, "argument missing for option", option);
    return cmdl_get_word(1);
}

// Reads the report file of -p, -u, -t, -x or -j: "-" is standard output;
// another word beginning with '-' or an input-file name is refused.
const char* report_argument(const char* option) {
    const char* argument = cmdl_get_word(1);
    bool refused = !argument || (argument[0] == '-' && argument[1] != '\0') || has_extension(argument, ".sym") ||
                   has_extension(argument, ".dat");
    if (refused) err_fail(ERR_COMMAND_LINE, "argument missing for option", option);
    return argument;
}

int32_t width_value(const char* argument) {
    int64_t value = 0;
    for (const char* p = argument; *p; ++p) {
        if (*p < '0' || *p > '9') err_fail(ERR_COMMAND_LINE, "bad listing width", argument);
        if (value <= INT32_MAX) value = value * 10 + (*p - '0');
    }
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

// Sets the flag of an option without argument; false when the word names none.
bool read_flag() {
    struct flag_option {
        const char* name;
        int32_t* flag;
        int view;
    };
    const flag_option flags[] = {
        {"v", &options.v_flag, -1},
        {"V", &options.verbose, -1},
        {"ff", &options.view_given, COVERAGE_VIEW_FUNCTION},
        {"fd", &options.view_given, COVERAGE_VIEW_DECISION},
        {"fc", &options.view_given, COVERAGE_VIEW_CONDITION},
        {"fmcdc", &options.view_given, COVERAGE_VIEW_MCDC},
        {"l", &options.list_flag, -1},
        {"L", &options.list_counters_flag, -1},
        {"nhe", &options.nhe_flag, -1},
        {"onlycf", &options.onlycf_flag, -1},
    };
    for (const flag_option& option : flags) {
        if (!cmdl_word_is_option(0, option.name)) continue;
        *option.flag = 1;
        if (option.view >= 0) cmdl_set_coverage_view(option.view);
        return true;
    }
    return false;
}

// Handles an option with an argument at the cursor and moves the cursor onto
// that argument; false when the word names no such option.
bool read_option_with_argument() {
    const char* word = cmdl_get_word(0);
    if (cmdl_word_is_option(0, "c")) {
        const char* argument = plain_argument(word);
        if (options.config_files.set)
            options.config_files.text += std::string(";") + argument;
        else
            options.config_files.assign(argument);
    } else if (cmdl_word_is_option(0, "C")) {
        append_to_list(options.config_params, nullptr, util_dup_string(plain_argument(word)));
    } else if (cmdl_word_is_option(0, "a")) {
        const char* argument = plain_argument(word);
        if (has_extension(argument, ".dat")) {
            options.target_datafile.assign(argument);
        } else {
            char* name = cmdl_make_symfile_name(1);
            options.target_symfile.assign(name);
            util_free(name);
        }
    } else if (cmdl_word_is_option(0, "w")) {
        options.listing_width = width_value(plain_argument(word));
        options.width_given = 1;
    } else if (cmdl_word_is_option(0, "f")) {
        options.chosen_text = plain_argument(word);
        if (!options.chosen_files) options.chosen_files = strlist_new(cmdl_match_wildcard);
        cmdl_add_patterns(options.chosen_text, options.chosen_files);
    } else if (cmdl_word_is_option(0, "nf")) {
        options.unchosen_text = plain_argument(word);
        if (!options.unchosen_files) options.unchosen_files = strlist_new(cmdl_match_wildcard);
        cmdl_add_patterns(options.unchosen_text, options.unchosen_files);
    } else if (cmdl_word_is_option(0, "p")) {
        options.profile_file.assign(report_argument(word));
    } else if (cmdl_word_is_option(0, "u")) {
        options.untested_file.assign(report_argument(word));
    } else if (cmdl_word_is_option(0, "t")) {
        options.timing_file.assign(report_argument(word));
    } else if (cmdl_word_is_option(0, "x")) {
        options.xml_file.assign(report_argument(word));
    } else if (cmdl_word_is_option(0, "j")) {
        options.json_file.assign(report_argument(word));
    } else {
        return false;
    }
    ++parse_cursor;
    return true;
}

// Takes a word that is no option as a symbol- or data-file name.
void read_file_name() {
    const char* word = cmdl_get_word(0);
    if (word[0] == '-') err_fail(ERR_COMMAND_LINE, "unknown option", word);
    if (has_extension(word, ".dat"))
        append_to_list(options.datafile_names, nullptr, util_dup_string(word));
    else
        append_to_list(options.symfile_names, nullptr, cmdl_make_symfile_name(0));
}

void read_words() {
    for (parse_cursor = 0; parse_cursor < parse_words.size(); ++parse_cursor) {
        if (cmdl_word_is_option(0, "h") || cmdl_word_is_option(0, "?")) err_fail(ERR_USAGE);
        if (read_option_with_argument() || read_flag()) continue;
        read_file_name();
    }
}

// The consistency checks of the whole command line; the message of the
// first one that fails, or none.
const char* final_check_failure() {
    const option_state& o = options;
    bool files = o.symfile_names || o.datafile_names;
    bool report = o.profile_file.set || o.untested_file.set || o.timing_file.set || o.xml_file.set || o.json_file.set;
    bool target_data = o.target_datafile.set;
    bool target_sym = o.target_symfile.set;
    bool list = o.list_flag || o.list_counters_flag;
    bool listing_options = report || o.width_given || o.view_given;

    if ((target_data || target_sym) && list) return "options -l and -a cannot be used simultaneously";
    if (o.symfile_names && target_data) return "no symfiles are needed while adding datafiles";
    if (o.datafile_names && target_sym) return "no datafiles are needed while adding symbolfiles";
    if (target_data && !o.datafile_names) return "adding datafiles requires dat-file argument(s)";
    if (target_sym && !o.symfile_names) return "adding symbolfiles requires sym-file argument(s)";
    if (target_data && listing_options) return "cannot write listings while adding datafiles";
    if (target_sym && listing_options) return "cannot write listings while adding symbolfiles";
    if (list && !files) return "-l option requires sym- or dat-file argument(s)";
    if (list && listing_options) return "cannot write listings with -l option";
    if (o.nhe_flag) return report ? nullptr : "-nhe option requires also -p|-u|-t|-x|-j";
    bool work = report || target_data || target_sym || list;
    bool needs_work = files || o.chosen_files || o.unchosen_files || o.width_given || o.view_given || o.v_flag ||
                      o.config_params || (o.config_files.set && !o.verbose);
    if (!work && needs_work) return "listing or adding option missing";
    return nullptr;
}

// --- Wildcard arguments ---

// '*' any run of characters, '?' exactly one.
bool name_matches(const char* pattern, const char* name) {
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// Appends to `out` the names that the argument expands to, or the argument
// itself when nothing matches.
void expand_argument(const std::string& argument, std::vector<std::string>& out) {
    size_t wildcard = argument.find_first_of("*?");
    size_t separator = argument.find_last_of("/\\:", wildcard);
    std::string directory;
    if (separator != std::string::npos) {
        if (argument[separator] == ':' && separator != 1) {
            out.push_back(argument);
            return;
        }
        directory = argument.substr(0, separator + 1);
    }
    std::string pattern = argument.substr(directory.size());
    DIR* listing = opendir(directory.empty() ? "." : directory.c_str());
    if (!listing) {
        out.push_back(argument);
        return;
    }
    size_t first = out.size();
    bool dot_matched = false;
    while (dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (!name_matches(pattern.c_str(), name)) continue;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            dot_matched = true;
            continue;
        }
        out.push_back(directory + name);
    }
    closedir(listing);
    if (out.size() == first && !dot_matched) out.push_back(argument);
}

}  // namespace

// --- Parsing ---

void cmdl_parse(int argc, char** argv) {
    if (argc <= 1) err_fail(ERR_USAGE);
    word_chain chain;
    // The words go however the parse ends: a refused command line raises
    // its failure from within.
    struct chain_owner {
        word_chain& owned;
        ~chain_owner() { chain_free(owned.head); }
    } owner{chain};
    collect_words(argc, argv, chain);
    parse_words.clear();
    for (cmdl_word* word = chain.head; word; word = word->next) parse_words.push_back(word->text);
    read_words();
    if (const char* failure = final_check_failure()) err_fail(ERR_COMMAND_LINE, failure, "");
    parse_words.clear();
    parse_cursor = 0;
}

void cmdl_set_coverage_view(int level) { coverage_view = level; }
int cmdl_get_coverage_view() { return coverage_view; }

strlist* cmdl_get_symfiles() { return options.symfile_names; }
strlist* cmdl_get_datafiles() { return options.datafile_names; }
strlist* cmdl_get_chosen_files() { return options.chosen_files; }
strlist* cmdl_get_unchosen_files() { return options.unchosen_files; }
strlist* cmdl_get_config_params() { return options.config_params; }
const char* cmdl_get_config_files() { return options.config_files.get(); }
const char* cmdl_get_target_datafile() { return options.target_datafile.get(); }
const char* cmdl_get_target_symfile() { return options.target_symfile.get(); }
const char* cmdl_get_profile_file() { return options.profile_file.get(); }
const char* cmdl_get_untested_file() { return options.untested_file.get(); }
const char* cmdl_get_timing_file() { return options.timing_file.get(); }
const char* cmdl_get_xml_file() { return options.xml_file.get(); }
const char* cmdl_get_json_file() { return options.json_file.get(); }
const char* cmdl_get_options_text() { return options.options_text.set ? options.options_text.text.c_str() : ""; }
int32_t cmdl_get_listing_width() { return options.listing_width; }
int32_t cmdl_get_verbose_flag() { return options.verbose; }
int32_t cmdl_get_list_flag() { return options.list_flag; }
int32_t cmdl_get_list_counters_flag() { return options.list_counters_flag; }
int32_t cmdl_get_nhe_flag() { return options.nhe_flag; }
int32_t cmdl_get_onlycf_flag() { return options.onlycf_flag; }

// --- Options files, patterns, wildcard arguments ---

void cmdl_read_options_file(cmdl_word** head, const char* file_name) {
    options_expansion expansion;
    expand_options_file(expansion, file_name, 1);
    word_chain chain;
    for (const std::string* word : expansion.words) chain_append(chain, util_dup_string(word->c_str()), 1);
    *head = chain.head;
}

int cmdl_chars_equal(char a, char b) { return util_fold_name_char(a) == util_fold_name_char(b) ? 1 : 0; }

namespace {

bool segment_at(const char* name, const char* segment, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (name[i] == '\0' || !cmdl_chars_equal(segment[i], name[i])) return false;
    return true;
}

// Segments up to this length are tried place by place; longer ones through
// the table of their borders.
constexpr size_t SHORT_SEGMENT = 32;

// The leftmost place in `name` where the segment stands, or none. A long
// segment is looked for with the table of its borders (the longest proper
// prefix that is also a suffix of each of its prefixes), so that a long
// pattern against a long name costs their lengths added, not multiplied.
const char* find_segment(const char* name, const char* segment, size_t length) {
    if (length <= SHORT_SEGMENT) {
        for (;; ++name) {
            if (segment_at(name, segment, length)) return name;
            if (*name == '\0') return nullptr;
        }
    }
    std::vector<char> folded(length);
    for (size_t i = 0; i < length; ++i) folded[i] = util_fold_name_char(segment[i]);
    std::vector<size_t> border(length, 0);
    for (size_t i = 1, k = 0; i < length; ++i) {
        while (k && folded[i] != folded[k]) k = border[k - 1];
        if (folded[i] == folded[k]) ++k;
        border[i] = k;
    }
    size_t matched = 0;
    for (const char* p = name; *p; ++p) {
        char c = util_fold_name_char(*p);
        while (matched && folded[matched] != c) matched = border[matched - 1];
        if (folded[matched] == c) ++matched;
        if (matched == length) return p + 1 - length;
    }
    return nullptr;
}

// A pattern "*rest" without another '*', shorter than the name: the name's
// tail must equal rest.
int match_suffix(const char* pattern, const char* name) {
    size_t pattern_length = std::strlen(pattern);
    size_t name_length = std::strlen(name);
    size_t tail = pattern_length - 1;
    return segment_at(name + name_length - tail, pattern + 1, tail) ? 1 : 0;
}

}  // namespace

int cmdl_match_wildcard(const void* pattern_item, const void* name_key) {
    const char* pattern = static_cast<const char*>(pattern_item);
    const char* name = static_cast<const char*>(name_key);
    if (pattern[0] == '*' && !std::strchr(pattern + 1, '*') && std::strlen(pattern) < std::strlen(name))
        return match_suffix(pattern, name);
    for (;;) {
        if (*pattern == '\0') return *name == '\0';
        if (pattern[0] == '*' && pattern[1] == '\0') return 1;
        if (*name == '\0') return 0;
        if (*pattern != '*') {
            if (!cmdl_chars_equal(*pattern, *name)) return 0;
            ++pattern;
            ++name;
            continue;
        }
        // The segment after the '*' is looked for at its leftmost place.
        const char* segment = pattern + 1;
        const char* segment_end = std::strchr(segment, '*');
        size_t length = segment_end ? static_cast<size_t>(segment_end - segment) : std::strlen(segment);
        name = find_segment(name, segment, length);
        if (!name) return 0;
        pattern = segment;
    }
}

std::vector<std::string> cmdl_expand_wildcards(int argc, char** argv) {
    std::vector<std::string> out;
    out.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) {
        std::string argument(argv[i]);
        if (i == 0 || argument.find_first_of("*?") == std::string::npos)
            out.push_back(argument);
        else
            expand_argument(argument, out);
    }
    return out;
}
