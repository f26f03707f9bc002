/*
 * Gives the SWF tests their common tools: byte dumps, write-read-write checks, and guarded access
 * to files, commands and process limits. The round trips compare bytes, not fields, so a record
 * class needs no equality operator. The temporary folder and the file size limit undo their
 * effects in their destructors, so a test that returns early still cleans up.
 */
#include "tests/swf/SwfTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

std::string Hex(const SwfBytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += ' ';
        }
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

SwfBytes Bytes(std::initializer_list<int> values) {
    SwfBytes out;
    for (int v : values) {
        // The cast keeps the low 8 bits, so 256 would become 0.
        out.push_back(UI8(v));
    }
    return out;
}

SwfBytes Serialise(SwfObject& object, UI8 version) {
    SwfBitWriter writer(version);
    object.Write(writer);
    return writer.GetBuffer();
}

void ExpectRecordRoundTrip(SwfObject& original,
                           const std::function<std::unique_ptr<SwfObject>()>& make, UI8 version) {
    SwfBitWriter writer(version);
    original.Write(writer);
    // The second copy shows whether the first one leaves the writer, and later the reader, where
    // the next record can start.
    original.Write(writer);
    SwfBytes bytes = writer.GetBuffer();

    SwfBufferReader reader(bytes, version, UI32(bytes.size()));
    std::unique_ptr<SwfObject> first = make();
    std::unique_ptr<SwfObject> second = make();
    first->Read(reader);
    second->Read(reader);
    // The last record may end inside a byte; skipping its padding bits lets the position be
    // compared with the whole size.
    reader.Align();
    EXPECT_FALSE(reader.Overran()) << Hex(bytes);
    EXPECT_EQ(reader.GetPosition(), bytes.size()) << Hex(bytes);

    SwfBitWriter again(version);
    first->Write(again);
    second->Write(again);
    EXPECT_EQ(Hex(again.GetBuffer()), Hex(bytes));
}

void ExpectTagRoundTrip(SwfTag& original, const std::function<std::unique_ptr<SwfTag>()>& make,
                        UI8 version) {
    SwfBitWriter writer(version);
    original.Write(writer);
    original.Write(writer);
    SwfBytes bytes = writer.GetBuffer();

    SwfBufferReader reader(bytes, version);
    std::unique_ptr<SwfTag> copies[2] = {make(), make()};
    for (auto& copy : copies) {
        UI32 code = reader.ReadTagHeader();
        EXPECT_EQ(code, original.GetTagCode());
        // Taken after the header, so that the body length alone gives the expected end position.
        UI32 bodyStart = reader.GetPosition();
        UI32 consumed = copy->Read(reader);
        EXPECT_EQ(reader.GetPosition(), bodyStart + reader.GetTagLength()) << Hex(bytes);
        EXPECT_EQ(consumed, reader.GetTagLength());
    }
    EXPECT_TRUE(reader.AtEnd()) << Hex(bytes);

    SwfBitWriter again(version);
    copies[0]->Write(again);
    copies[1]->Write(again);
    EXPECT_EQ(Hex(again.GetBuffer()), Hex(bytes));
}

TempFolder::TempFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string. If it fails,
    // path_ stays empty and the destructor removes nothing.
    std::string pattern = (std::filesystem::temp_directory_path() / "swftest-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data())) {
        path_ = made;
    }
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        // The error_code overload reports failures without throwing a filesystem error out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        *status = -1;
        return output;
    }
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        // Appending by length keeps zero bytes, which raw pixel output can contain.
        output.append(buffer, n);
    }
    // The output is drained before the wait, so the command can't block on a full pipe. A command
    // ended by a signal gives status -1, as does a pipe that could not be opened.
    int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// A file that can't be opened gives an empty result, not an error.
SwfBytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return SwfBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> SwfOracleLines(const std::string& path) {
    int status = 0;
    // Error output is merged in, so a Python traceback shows up in the failure message.
    std::string out = RunCommand(
        std::string("/usr/bin/python3 ") + SWF_ORACLE_SCRIPT + " '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; once ignored, the write fails with EFBIG instead. This
    // comes before the limit is lowered.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit drops, because an unprivileged process could not raise the hard one
    // again. The limit covers the whole process, so keep the object's scope small.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
}
