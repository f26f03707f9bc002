// Helpers shared by the SWF tests: serialising objects, comparing bytes, round trips.
#pragma once

#include "swf/SwfBitWriter.h"
#include "tests/swf/SwfBufferReader.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// Hex text of bytes, for readable failures: "0A FF 00".
std::string Hex(const SwfBytes& bytes);

// Bytes from a list of byte values, for fixtures.
SwfBytes Bytes(std::initializer_list<int> values);

// Everything an object writes into a fresh writer, its pending bits completed.
SwfBytes Serialise(SwfObject& object, UI8 version = 5);

// Writes the object twice back to back, reads both copies into new objects, and checks that
// the reads consume exactly the data and that writing the copies gives the same bytes.
void ExpectRecordRoundTrip(SwfObject& original,
                           const std::function<std::unique_ptr<SwfObject>()>& make,
                           UI8 version = 5);

// The same for tags: each copy's RECORDHEADER is read first, and each Read must consume exactly
// the tag's body.
void ExpectTagRoundTrip(SwfTag& original, const std::function<std::unique_ptr<SwfTag>()>& make,
                        UI8 version = 5);

// A fresh, empty folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs a command and returns its standard output; status receives the exit status.
std::string RunCommand(const std::string& command, int* status);

SwfBytes ReadFileBytes(const std::string& path);

// What the yaswfp oracle (swf_oracle.py) reports of an SWF file, one fact a line.
std::vector<std::string> SwfOracleLines(const std::string& path);

// While it lives, writes beyond the given file size fail, the way a full disk refuses them.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};
