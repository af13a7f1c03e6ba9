/*
 * Tests the postutil helpers: a pointer list with one cursor that strlist_first resets and
 * strlist_next advances, file-name matching that folds ASCII case and treats both slash kinds
 * alike, and bounded copy, replace and append on heap strings. The list checks depend on call
 * order, since each strlist_next result follows from the cursor left by the earlier appends,
 * removals and strlist_first calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "postutil.h"

TEST(StringList, CursorFollowsAppendsAndRemovals) {
    // With no match function, strlist_find compares item pointers, as the second test shows.
    strlist* list = strlist_new(nullptr);
    int a = 1, b = 2, c = 3;
    strlist_append(list, &a);
    strlist_append(list, &b);
    // Never walked: the cursor stands on the first node.
    EXPECT_EQ(&a, strlist_next(list));
    EXPECT_EQ(&b, strlist_next(list));
    EXPECT_EQ(nullptr, strlist_next(list));
    // After the end, an appended item is the next one.
    strlist_append(list, &c);
    EXPECT_EQ(&c, strlist_next(list));
    // Removing the item under the cursor moves the cursor on.
    EXPECT_EQ(&a, strlist_first(list));
    EXPECT_EQ(&b, strlist_remove(list, &b));
    EXPECT_EQ(&c, strlist_next(list));
    // Removing the tail makes the previous node the tail.
    EXPECT_EQ(&c, strlist_remove(list, &c));
    strlist_append(list, &b);
    EXPECT_EQ(&a, strlist_first(list));
    EXPECT_EQ(&b, strlist_next(list));
    strlist_free(list);
}

TEST(StringList, MissingListIsEmpty) {
    EXPECT_EQ(nullptr, strlist_first(nullptr));
    EXPECT_EQ(nullptr, strlist_next(nullptr));
    EXPECT_EQ(nullptr, strlist_find(nullptr, "x"));
    EXPECT_EQ(nullptr, strlist_remove(nullptr, "x"));
    EXPECT_EQ(0, strlist_append(nullptr, nullptr));
    strlist_free(nullptr);
    strlist* list = strlist_new(nullptr);
    EXPECT_EQ(nullptr, strlist_first(list));
    char text1[] = "same", text2[] = "same";
    strlist_append(list, text1);
    EXPECT_EQ(nullptr, strlist_find(list, text2));  // identity without a match function
    EXPECT_EQ(text1, strlist_find(list, text1));
    strlist_free(list);
}

TEST(FileNames, CaseAndSlashesAreIgnored) {
    EXPECT_EQ(1, util_same_file_name("src/Main.c", "SRC\\main.c"));
    EXPECT_EQ(0, util_same_file_name("main.c", "main.cc"));
    // "main.c" runs out where "main.cc" still has a 'c', so the shorter name sorts first and the
    // result is -1.
    EXPECT_EQ(-1, util_compare_file_names("main.c", "main.cc"));
    EXPECT_EQ(util_file_name_key("src/Main.c"), util_file_name_key("SRC\\main.C"));
    EXPECT_EQ(0, util_same_file_name("\xe4.c", "\xc4.c"));  // only ASCII letters fold
}

TEST(FileNames, EveryFoldingAgrees) {
    // The rule is one: the same pairs are equal for the key, the texts with
    // lengths and the header form.
    struct names {
        const char* a;
        const char* b;
        bool same;
    };
    const names table[] = {{"src/Main.c", "SRC\\main.c", true}, {"main.c", "main.cc", false},
                           {"a\\B.h", "A/b.H", true},          {"\xe4.c", "\xc4.c", false}};
    for (const names& n : table) {
        EXPECT_EQ(n.same, util_file_name_key(n.a) == util_file_name_key(n.b)) << n.a << " " << n.b;
        EXPECT_EQ(n.same, util_same_file_name_text(n.a, n.b)) << n.a << " " << n.b;
        char fa[64], fb[64];
        // Each fold is read through its returned length, so no terminator in the buffer is relied
        // on.
        size_t la = util_fold_header_name(n.a, fa, sizeof fa), lb = util_fold_header_name(n.b, fb, sizeof fb);
        EXPECT_EQ(n.same, std::string(fa, la) == std::string(fb, lb)) << n.a << " " << n.b;
    }
}

TEST(FileNames, HeaderNamesTakeRunsOfSlashesAsOneAndAreCut) {
    char out[16];
    // In C this text is a//b\\c.h; each two-slash run becomes one '/', and the letters are
    // upper-cased, giving A/B/C.H.
    size_t length = util_fold_header_name("a//b\\\\c.h", out, sizeof out);
    EXPECT_EQ("A/B/C.H", std::string(out, length));
    // A capacity of 4 keeps exactly four characters, with no byte set aside for a terminator.
    length = util_fold_header_name("abcdefghij", out, 4);
    EXPECT_EQ("ABCD", std::string(out, length));
}

TEST(Texts, BoundedCopyAndReplace) {
    char buffer[8];
    // A limit of 5 copies four characters plus the terminator; a limit of 1 leaves room only for
    // the terminator.
    EXPECT_STREQ("abcd", util_copy_bounded(buffer, "abcdefg", 5));
    EXPECT_STREQ("", util_copy_bounded(buffer, "abcdefg", 1));

    char* text = util_dup_string("a&b&c");
    // The result is reassigned because util_replace_all may return a new buffer, and inserted
    // "&amp;" is not scanned again.
    text = util_replace_all(text, "&", "&amp;");
    EXPECT_STREQ("a&amp;b&amp;c", text);
    text = util_replace_all(text, "x", "yy");
    EXPECT_STREQ("a&amp;b&amp;c", text);
    text = util_replace_all(text, "&amp;", "");
    EXPECT_STREQ("abc", text);
    util_free(text);

    // The holder starts null, so the first append has to allocate.
    char* holder = nullptr;
    util_append_string(&holder, "ab");
    util_append_string(&holder, "cd");
    EXPECT_STREQ("abcd", holder);
    util_free(holder);
}
