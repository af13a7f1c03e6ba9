// Writing a target symbol file from the model as loaded: the identification
// line, the time of this run as its stamp, every record's stored lines in
// list order, and the end line. Of a record's lines only the instrumentation
// line is written anew, with the record's newest time and its rewrite and
// update counts; the file goes line by line through the file writer.
#include <cstddef>
#include <cstdio>
#include <string>

#include "postcmdl.h"
#include "postline.h"
#include "postout.h"
#include "postsym.h"
#include "postsym_impl.h"
#include "postutil.h"

using namespace sym_internal;

namespace {

void target_write_line(out_target& out, const char* text) {
    std::string& pending = out.text();
    pending.append(text);
    pending.push_back('\n');
    out.written();
}

// The loader refuses a line that reads as an instrumentation line anywhere but
// second in its record, so only the second line needs the test.
void target_write_record(out_target& out, const source_file* record) {
    const line_node* second = record->line_list ? record->line_list->next : nullptr;
    for (const line_node* node = record->line_list; node; node = node->next) {
        instrumentation_line values;
        if (node == second && record->instr_times && line_read_instrumentation(node->text, &values) == LINE_OK) {
            char text[64];
            int length = std::snprintf(text, sizeof text, "%u %d %u %u\n", values.flags, record->instr_times->time,
                                       record->sym_rewrite_count, record->sym_update_count);
            out.write(text, static_cast<size_t>(length));
        } else {
            target_write_line(out, node->text);
        }
    }
}

}  // namespace

void sym_write_target() {
    sym_load_all();
    const char* target = cmdl_get_target_symfile();
    out_target out(target ? target : "");
    out.open();
    target_write_line(out, IDENTIFICATION_LINE);
    target_write_line(out, util_now_text().c_str());
    for (const source_file* record = source_files; record; record = record->next) target_write_record(out, record);
    target_write_line(out, END_LINE);
    out.finish();
}
