// What the running program knows of its own executable: the build id that
// the linker writes into it, which names one build of the program and no
// other, so that data made by one build (a heap image) is never taken by
// another; where a section added to the executable after the link (the
// heap image) lies in its file; and where its own writable data lies.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vek::platform {

// The bytes of the executable's GNU build-id note; empty when the program
// was linked without one.
std::vector<uint8_t> build_id();

// Puts in place, in one call, every page of the program's own writable data
// (its initialised data and its zero-filled data) before the program first
// writes to them. Where each first touch of a fresh page is costly (on a
// virtual machine, where the host backs each page as it is first used),
// this takes a fraction of what faulting them in one at a time does. Only
// advice: a system that cannot leaves them to their faults.
void prefault_own_data();

// The running executable's file, readable whatever name it was started by
// and even when that name has been replaced since.
extern const char* const own_executable;

// Where a section of the executable's file lies: bytes from the offset.
struct SectionPlace {
    uint64_t offset;
    uint64_t size;
};

// The section of that name in the bytes of an ELF file, read from its
// section headers; none when the file is not a 64-bit ELF file whose
// headers, name table and section all lie inside it, or has no such section
// with contents.
std::optional<SectionPlace> find_section(std::span<const uint8_t> file, std::string_view name);
// The same in the executable's own file, read from it a header at a time
// rather than mapped.
std::optional<SectionPlace> own_section(std::string_view name);

}  // namespace vek::platform
