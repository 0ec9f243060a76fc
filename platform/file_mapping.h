// A file, or a stretch of one, mapped read-only for as long as the object
// lives, so that the parts of a large file (a heap image) that a reader looks
// at are read where the system keeps them, without a copy, and the rest can
// be read straight into place elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vek::platform {

class FileMapping {
public:
    // Opens and maps the whole file; empty when it cannot be, or is empty.
    explicit FileMapping(const char* path);
    // Maps the bytes of the file from the offset on; empty when they do not
    // all lie inside the file.
    FileMapping(const char* path, uint64_t offset, uint64_t size);
    ~FileMapping();
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // The mapped bytes; empty when they could not be mapped.
    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    // Copies length mapped bytes from the offset into writable memory. The
    // system reads them from the file and writes them there itself, so
    // neither the mapping's pages nor the destination's are faulted in one
    // small page at a time (large pages, address_space.h, take them whole).
    // False when they do not all lie in the mapping or cannot be read.
    bool copy_into(void* start, size_t length, uint64_t offset) const;

private:
    void map(uint64_t offset, uint64_t size);

    int fd_ = -1;
    uint64_t file_offset_ = 0;     // of data_ in the file
    const uint8_t* mapping_ = nullptr;  // page-aligned start of the mapping
    size_t mapping_size_ = 0;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};

}  // namespace vek::platform
