// The lists of symbol and data files in use, filled once per run by one of the
// three fillers and read through the cursors afterwards.
#include "postfiles.h"

#include <string>

#include "postdata.h"
#include "postin.h"
#include "postsym.h"
#include "postutil.h"

namespace {

// Used only when no symbol or data file was named, so neither list could be derived from the
// other.
const char DEFAULT_SYMFILE[] = "MON.sym";
const char DEFAULT_DATAFILE[] = "MON.dat";

// One node of a singly linked list of input files, linked in the order the files were named or
// derived.
struct input_file {
    std::string name;
    std::string modified;  // the time stamp text of the file's header
    bool stream;           // its header is checked, and its stamp known, at its reading
    input_file* next;
};

struct input_file_list {
    input_file* head = nullptr;
    // Keeping the tail lets each append link its record at once, without walking the list.
    input_file* tail = nullptr;    // where the next record is linked
    input_file* cursor = nullptr;  // the readers' cursor
};

input_file_list used_symfiles;
input_file_list used_datafiles;

// A null stamp is stored as empty text, so the getters never hand out a null stamp for an existing
// record.
void list_append(input_file_list* list, const char* name, const char* modified, bool stream) {
    input_file* record = new input_file{name, modified ? modified : "", stream, nullptr};
    if (list->tail)
        list->tail->next = record;
    else
        list->head = record;
    list->tail = record;
}

bool list_is_empty(const input_file_list& list) { return list.head == nullptr; }

// A stream is only counted and listed with an empty stamp, which files_note_symfile_stamp fills in
// at its reading. Any other file is checked, and its stamp is copied into the record before the
// file is closed.
void record_symfile(const char* name) {
    if (in_note_naming(name)) {
        list_append(&used_symfiles, name, "", true);
        return;
    }
    sym_check_file(name);
    list_append(&used_symfiles, name, sym_get_stamp(), false);
    sym_close_file();
}

void record_datafile(const char* name) {
    if (in_note_naming(name)) {
        list_append(&used_datafiles, name, "", true);
        return;
    }
    // data_check_header closes the file itself, so no close follows here.
    data_check_header(name);
    list_append(&used_datafiles, name, data_get_stamp(), false);
}

// Only a stream's stamp changes here; a checked file keeps the stamp taken at its check.
void note_stamp(const input_file_list& list, const char* stamp) {
    if (list.cursor && list.cursor->stream) list.cursor->modified = stamp ? stamp : "";
}

// The name with its last four characters (its extension) replaced.
std::string partner_name(const std::string& name, const char* extension) {
    // For example, "prog.sym" keeps 4 characters and becomes "prog.dat". A name of four characters
    // or fewer is replaced whole, so "ab" becomes ".dat".
    size_t keep = name.size() >= 4 ? name.size() - 4 : 0;
    return name.substr(0, keep) + extension;
}

template <typename Action>
void for_each_name(strlist* names, Action action) {
    if (!names) return;
    for (strlist_node* node = names->head; node; node = node->next) action(static_cast<const char*>(node->item));
}

}  // namespace

void files_collect_inputs(strlist* symfile_names, strlist* datafile_names, int32_t contents_only) {
    for_each_name(symfile_names, record_symfile);
    for_each_name(datafile_names, record_datafile);
    // Derivation runs only for a report run. Derived data files are taken only when readable, and
    // a stream never counts as readable. Derived symbol files are always recorded, which checks
    // them.
    if (!contents_only) {
        if (list_is_empty(used_datafiles)) {
            // Only the symbol files are listed yet: appending data files does not change them.
            for (input_file* symfile = used_symfiles.head; symfile; symfile = symfile->next) {
                std::string partner = partner_name(symfile->name, ".dat");
                if (data_is_readable(partner.c_str())) record_datafile(partner.c_str());
            }
        }
        if (list_is_empty(used_symfiles)) {
            for (input_file* datafile = used_datafiles.head; datafile; datafile = datafile->next)
                record_symfile(partner_name(datafile->name, ".sym").c_str());
        }
        // Both lists can be empty here only when no names were given at all, since named data
        // files alone produce derived symbol files above.
        if (list_is_empty(used_symfiles) && list_is_empty(used_datafiles)) {
            record_symfile(DEFAULT_SYMFILE);
            if (data_is_readable(DEFAULT_DATAFILE)) record_datafile(DEFAULT_DATAFILE);
        }
    }
    // Both cursors are rewound so every reader starts at the head.
    files_rewind_symfiles();
    files_rewind_datafiles();
}

void files_collect_datafiles(strlist* datafile_names) {
    for_each_name(datafile_names, record_datafile);
    files_rewind_datafiles();
}

void files_collect_symfiles(strlist* symfile_names) {
    for_each_name(symfile_names, record_symfile);
    files_rewind_symfiles();
}

void files_rewind_symfiles() { used_symfiles.cursor = used_symfiles.head; }

// Advancing past the last record leaves the cursor null, and the getters then return nullptr.
void files_next_symfile() {
    if (used_symfiles.cursor) used_symfiles.cursor = used_symfiles.cursor->next;
}

const char* files_get_symfile_name() { return used_symfiles.cursor ? used_symfiles.cursor->name.c_str() : nullptr; }

const char* files_get_symfile_modified() {
    return used_symfiles.cursor ? used_symfiles.cursor->modified.c_str() : nullptr;
}

void files_note_symfile_stamp(const char* stamp) { note_stamp(used_symfiles, stamp); }

void files_rewind_datafiles() { used_datafiles.cursor = used_datafiles.head; }

void files_next_datafile() {
    if (used_datafiles.cursor) used_datafiles.cursor = used_datafiles.cursor->next;
}

const char* files_get_datafile_name() { return used_datafiles.cursor ? used_datafiles.cursor->name.c_str() : nullptr; }

const char* files_get_datafile_modified() {
    return used_datafiles.cursor ? used_datafiles.cursor->modified.c_str() : nullptr;
}

void files_note_datafile_stamp(const char* stamp) { note_stamp(used_datafiles, stamp); }
