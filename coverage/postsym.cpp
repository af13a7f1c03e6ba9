// Placeholder: every operation of this module is not built yet.
#include "postsym.h"
#include "posterr.h"

source_file* source_files;
const char* sym_store_text(const char* text, size_t length) { err_internal("stub", __LINE__); }
line_node* sym_new_line(const char* text) { err_internal("stub", __LINE__); }
void sym_check_file(const char* name) { err_internal("stub", __LINE__); }
const char* sym_get_stamp() { err_internal("stub", __LINE__); }
void sym_close_file() { err_internal("stub", __LINE__); }
void sym_load_all() { err_internal("stub", __LINE__); }
void sym_write_target() { err_internal("stub", __LINE__); }
void sym_resolve_duplicate() { err_internal("stub", __LINE__); }
int sym_find_source(const char* name) { err_internal("stub", __LINE__); }
int32_t sym_get_first_instr_time() { err_internal("stub", __LINE__); }
int32_t sym_get_next_instr_time() { err_internal("stub", __LINE__); }
const char* sym_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) { err_internal("stub", __LINE__); }
const char* sym_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) { err_internal("stub", __LINE__); }
void sym_drop_sources_without_data() { err_internal("stub", __LINE__); }
int sym_has_sources() { err_internal("stub", __LINE__); }
uint32_t sym_count_source_files() { err_internal("stub", __LINE__); }
uint32_t sym_count_lines() { err_internal("stub", __LINE__); }
void sym_attach_data(data_record* record) { err_internal("stub", __LINE__); }
int counters_evaluated;
const char* sym_read_next_line(source_file** file) { err_internal("stub", __LINE__); }
int sym_read_next_probe(probe_record* record) { err_internal("stub", __LINE__); }
void sym_evaluate_counters() { err_internal("stub", __LINE__); }
void sym_save_position() { err_internal("stub", __LINE__); }
int sym_reread_probe(probe_record* record) { err_internal("stub", __LINE__); }
void sym_restore_position() { err_internal("stub", __LINE__); }
const char* sym_get_source_name() { err_internal("stub", __LINE__); }
int32_t sym_get_is_header() { err_internal("stub", __LINE__); }
instr_mode* sym_get_instr_mode(instr_mode* mode) { err_internal("stub", __LINE__); }
int32_t sym_get_instr_time() { err_internal("stub", __LINE__); }
void sym_get_counts(uint32_t* sym_rewrite_count, uint32_t* sym_update_count, uint32_t* data_rewrite_count, uint32_t* data_update_count) { err_internal("stub", __LINE__); }
uint32_t sym_get_lines() { err_internal("stub", __LINE__); }
