// Placeholder: every operation of this module is not built yet.
#include "postdata.h"
#include "posterr.h"

void data_init_record(data_record* record) { err_internal("stub", __LINE__); }
void data_alloc_counters(data_record* record) { err_internal("stub", __LINE__); }
void data_check_header(const char* name) { err_internal("stub", __LINE__); }
const char* data_get_stamp() { err_internal("stub", __LINE__); }
const char* data_get_file_name() { err_internal("stub", __LINE__); }
int data_is_readable(const char* name) { err_internal("stub", __LINE__); }
data_record* data_copy_record(const data_record* source) { err_internal("stub", __LINE__); }
void data_free_counters(data_record* record) { err_internal("stub", __LINE__); }
void data_add_counters(data_record* destination, const data_record* source) { err_internal("stub", __LINE__); }
int data_is_excluded(const char* name) { err_internal("stub", __LINE__); }
void data_read_file(const char* name) { err_internal("stub", __LINE__); }
void data_add_files(strlist* names, const char* target) { err_internal("stub", __LINE__); }
uint32_t data_get_f_counter(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
uint32_t data_get_j_counter(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
uint32_t data_get_d_true(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
uint32_t data_get_d_false(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
uint32_t data_get_c_counter(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
uint32_t data_get_t_sum(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
int32_t data_get_t_max(uint32_t index, const data_record* record) { err_internal("stub", __LINE__); }
const char* data_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) { err_internal("stub", __LINE__); }
const char* data_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) { err_internal("stub", __LINE__); }
