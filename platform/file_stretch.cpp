/*
 * Opens the file read-only and keeps the stretch's start and length, left empty when the stretch
 * does not fit the file. Every read goes through pread at the stretch's start plus the offset
 * asked for, so the descriptor's own position is never used or moved. copy_into checks the same
 * bounds first, asks the kernel to put the destination's pages in place, then reads.
 */
#include "platform/file_stretch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vek::platform {

namespace {

// The file's size when it is a regular file that can be read; 0 otherwise.
uint64_t regular_file_size(int fd) {
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= 0) return 0;
    return uint64_t(status.st_size);
}

}  // namespace

FileStretch::FileStretch(const char* path) {
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    // When open fails, fd_ is -1 and size_ 0, so any read of one byte or more fails on the bounds
    // check.
    size_ = regular_file_size(fd_);
}

FileStretch::FileStretch(const char* path, uint64_t offset, uint64_t size) {
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    uint64_t file_size = regular_file_size(fd_);
    // Subtracting instead of adding keeps offset plus size from overflowing: offset 10 and size 5
    // in a 12-byte file gives 5 > 2, so the stretch stays empty.
    if (offset <= file_size && size <= file_size - offset) {
        file_offset_ = offset;
        size_ = size;
    }
}

FileStretch::~FileStretch() {
    if (fd_ >= 0) close(fd_);
}

bool FileStretch::read(uint64_t offset, void* into, size_t length) const {
    if (offset > size_ || length > size_ - offset) return false;
    auto bytes = static_cast<uint8_t*>(into);
    for (size_t done = 0; done < length;) {
        ssize_t got = pread(fd_, bytes + done, length - done, off_t(file_offset_ + offset + done));
        // An interrupted call is retried, and a short read goes on from where it stopped. A return
        // of 0 fails the read, since the file ended early.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += size_t(got);
    }
    return true;
}

bool FileStretch::copy_into(void* start, size_t length, uint64_t offset) const {
    if (offset > size_ || length > size_ - offset) return false;
    // A kernel without the advice leaves the pages to the faults.
    madvise(start, length, MADV_POPULATE_WRITE);
    return read(offset, start, length);
}

}  // namespace vek::platform
