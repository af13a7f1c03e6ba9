// Placeholder: every operation of this module is not built yet.
#include "postfiles.h"
#include "posterr.h"

// run calls this when any report is requested; contents_only is nonzero when either list flag is
// set.
void files_collect_inputs(strlist* symfile_names, strlist* datafile_names, int32_t contents_only) { err_internal("stub", __LINE__); }
// run calls this just before data_add_files, with the same list of data file names.
void files_collect_datafiles(strlist* datafile_names) { err_internal("stub", __LINE__); }
// run calls this just before sym_write_target, with the symbol files of the command line.
void files_collect_symfiles(strlist* symfile_names) { err_internal("stub", __LINE__); }
void files_rewind_symfiles() { err_internal("stub", __LINE__); }
void files_next_symfile() { err_internal("stub", __LINE__); }
const char* files_get_symfile_name() { err_internal("stub", __LINE__); }
const char* files_get_symfile_modified() { err_internal("stub", __LINE__); }
void files_rewind_datafiles() { err_internal("stub", __LINE__); }
void files_next_datafile() { err_internal("stub", __LINE__); }
const char* files_get_datafile_name() { err_internal("stub", __LINE__); }
const char* files_get_datafile_modified() { err_internal("stub", __LINE__); }
