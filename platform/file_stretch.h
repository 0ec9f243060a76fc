// A file, or a stretch of one, open for reading at any offset. Its parts are
// read with the file's own reads, not through a mapping: every page of a
// mapping that a reader touches would be put in place, and taken down again
// with the mapping, which costs a start more than reading the few pages it
// looks at and copying the rest straight where it goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vek::platform {

class FileStretch {
public:
    // The whole file; empty when it cannot be opened, is not a regular file
    // or is empty.
    explicit FileStretch(const char* path);
    // The bytes of the file from the offset on; empty when they do not all
    // lie inside the file.
    FileStretch(const char* path, uint64_t offset, uint64_t size);
    ~FileStretch();
    FileStretch(const FileStretch&) = delete;
    FileStretch& operator=(const FileStretch&) = delete;

    uint64_t size() const { return size_; }
    // Reads length bytes from the offset into memory; false when they do
    // not all lie in the stretch or cannot be read.
    bool read(uint64_t offset, void* into, size_t length) const;
    // As read, into writable memory whose pages are put in place first in
    // one call, so that they are not faulted in one small page at a time as
    // the read writes them (large pages, address_space.h, take them whole).
    bool copy_into(void* start, size_t length, uint64_t offset) const;

private:
    int fd_ = -1;
    uint64_t file_offset_ = 0;  // of the stretch's first byte in the file
    uint64_t size_ = 0;
};

}  // namespace vek::platform
