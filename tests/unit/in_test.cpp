// Input files: which names are streams, and a stream named more than once,
// whose first opening reads it whole and whose every naming reads that copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "postin.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

class InputStreams : public scratch_dir_test {
protected:
    InputStreams() : scratch_dir_test("ruxpost_in_") {}
};

// Writes `text` into the FIFO `name` once; the opening waits for a reader.
std::thread feed(const std::string& name, const std::string& text) {
    return std::thread([name, text] { std::ofstream(name, std::ios::binary) << text; });
}

std::string read_all(const in_file& file) {
    std::string text;
    char block[4096];
    for (size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) text.append(block, got);
    return text;
}

TEST_F(InputStreams, StreamsAreWhatIsNeitherARegularFileNorADirectory) {
    std::ofstream(path("regular")) << "text";
    ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0600));
    EXPECT_FALSE(in_is_stream(path("regular").c_str()));
    EXPECT_FALSE(in_is_stream(dir.c_str()));
    EXPECT_FALSE(in_is_stream(path("missing").c_str()));
    EXPECT_TRUE(in_is_stream(path("fifo").c_str()));
    EXPECT_TRUE(in_is_stream("/dev/null"));
    EXPECT_FALSE(in_note_naming(path("regular").c_str()));
    in_file regular = in_open(path("regular").c_str());
    uint64_t size = 0;
    EXPECT_TRUE(regular.is_regular(&size));
    EXPECT_EQ(4u, size);
}

// Named twice, through two names (a symbolic link), with contents larger than
// a pipe holds and with none: the first opening reads the stream to its end
// (its writer is done then), and each naming reads the whole. Past its
// namings, the stream is opened itself again, and read straight.
TEST_F(InputStreams, AStreamNamedTwiceGivesItsWholeContentsToEachNaming) {
    for (const std::string& text : {std::string(200000, 'x') + "end", std::string()}) {
        SCOPED_TRACE(text.size());
        fs::remove(path("fifo"));
        fs::remove(path("link"));
        ASSERT_EQ(0, mkfifo(path("fifo").c_str(), 0600));
        fs::create_symlink("fifo", path("link"));
        ASSERT_TRUE(in_note_naming(path("fifo").c_str()));
        ASSERT_TRUE(in_note_naming(path("link").c_str()));
        std::thread writer = feed(path("fifo"), text);
        in_file first = in_open(path("fifo").c_str());
        writer.join();
        in_file second = in_open(path("link").c_str());
        ASSERT_TRUE(first && second);
        EXPECT_FALSE(first.is_regular(nullptr));
        EXPECT_EQ(text, read_all(second));
        EXPECT_EQ(text, read_all(first));
        EXPECT_EQ(0, first.close());
        EXPECT_EQ(0, second.close());

        writer = feed(path("fifo"), "once more");
        in_file straight = in_open(path("fifo").c_str());
        EXPECT_LE(0, fileno(straight.get()));
        EXPECT_EQ("once more", read_all(straight));
        writer.join();
    }
}

}  // namespace
