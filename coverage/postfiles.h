// The lists of symbol and data files in use (used_symfiles, used_datafiles),
// in command-line order, each record holding the file's name and the time
// stamp text of its header. For a report run a missing kind of input is
// derived from the other kind (partner .dat / .sym names) or taken from the
// defaults MON.sym and MON.dat. Each list has one cursor shared by its readers.
//
// Building the lists follows the rule of postin.h: a file that is checked is
// opened, its header checked and its stamp recorded, and closed again; a
// stream is only counted (in_note_naming), not opened, and its stamp is
// recorded when its reading checks its header (files_note_*_stamp). Every
// reader that prints the stamps runs after all files are read.
#pragma once

#include <cstdint>

struct strlist;

void files_collect_inputs(strlist* symfile_names, strlist* datafile_names, int32_t contents_only);
void files_collect_datafiles(strlist* datafile_names);
void files_collect_symfiles(strlist* symfile_names);

void files_rewind_symfiles();
void files_next_symfile();
const char* files_get_symfile_name();
const char* files_get_symfile_modified();
// The stamp read at the current symbol file's load: recorded for a stream,
// which the lists did not open (a checked file keeps the stamp of its check).
void files_note_symfile_stamp(const char* stamp);

void files_rewind_datafiles();
void files_next_datafile();
const char* files_get_datafile_name();
const char* files_get_datafile_modified();
// The same for the current data file, at its reading.
void files_note_datafile_stamp(const char* stamp);
