#include "platform/program.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vek::platform {

namespace {

constexpr size_t note_align(size_t n) { return (n + 3) & ~size_t(3); }

// The build id among the notes of one PT_NOTE segment, if it holds one.
bool find_in_notes(const uint8_t* notes, size_t size, std::vector<uint8_t>& id) {
    size_t at = 0;
    while (at <= size && size - at >= sizeof(ElfW(Nhdr))) {
        ElfW(Nhdr) header;
        std::memcpy(&header, notes + at, sizeof header);
        size_t name_at = at + sizeof header;
        size_t desc_at = name_at + note_align(header.n_namesz);
        size_t end = desc_at + note_align(header.n_descsz);
        if (desc_at > size || header.n_descsz > size - desc_at) return false;
        bool gnu = header.n_namesz == 4 && std::memcmp(notes + name_at, "GNU", 4) == 0;
        if (gnu && header.n_type == NT_GNU_BUILD_ID) {
            id.assign(notes + desc_at, notes + desc_at + header.n_descsz);
            return true;
        }
        at = end;
    }
    return false;
}

// Called first for the executable itself; stops the walk there.
int read_main_program(dl_phdr_info* info, size_t, void* out) {
    auto& id = *static_cast<std::vector<uint8_t>*>(out);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        auto notes = reinterpret_cast<const uint8_t*>(info->dlpi_addr + segment.p_vaddr);
        if (find_in_notes(notes, segment.p_memsz, id)) break;
    }
    return 1;
}

constexpr uintptr_t PAGE = 4096;

// The program's writable data that stays writable: its writable segment
// less the part that becomes read-only once relocated, from the page where
// that part ends.
int prefault_main_program(dl_phdr_info* info, size_t, void*) {
    uintptr_t start = 0, end = 0, read_only_end = 0;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        uintptr_t at = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W)) start = at, end = at + segment.p_memsz;
        if (segment.p_type == PT_GNU_RELRO) read_only_end = at + segment.p_memsz;
    }
    start = (std::max(start, read_only_end) + PAGE - 1) & ~(PAGE - 1);
    end = (end + PAGE - 1) & ~(PAGE - 1);
    if (start < end) madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    return 1;
}

bool is_elf64(const Elf64_Ehdr& header) {
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_shentsize == sizeof(Elf64_Shdr);
}

// An ELF file's bytes as the section search reads them, from memory or
// from the file: read copies count bytes from the offset, and fails unless
// they all lie in the file.
class ElfBytes {
public:
    virtual ~ElfBytes() = default;
    bool holds(uint64_t offset, uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    bool read(uint64_t offset, uint64_t count, void* into) const { return holds(offset, count) && copy(offset, count, into); }

protected:
    virtual bool copy(uint64_t offset, uint64_t count, void* into) const = 0;
    uint64_t size_ = 0;
};

class BytesInMemory final : public ElfBytes {
public:
    explicit BytesInMemory(std::span<const uint8_t> file) : file_(file) { size_ = file.size(); }

private:
    bool copy(uint64_t offset, uint64_t count, void* into) const override {
        if (count) std::memcpy(into, file_.data() + offset, count);
        return true;
    }

    std::span<const uint8_t> file_;
};

// Reads the few bytes the search needs from the file itself: a start
// neither maps the whole executable nor touches its pages.
class BytesOfFile final : public ElfBytes {
public:
    explicit BytesOfFile(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
        struct stat status;
        if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) size_ = uint64_t(status.st_size);
    }
    ~BytesOfFile() override {
        if (fd_ >= 0) close(fd_);
    }
    BytesOfFile(const BytesOfFile&) = delete;
    BytesOfFile& operator=(const BytesOfFile&) = delete;

private:
    bool copy(uint64_t offset, uint64_t count, void* into) const override {
        auto bytes = static_cast<uint8_t*>(into);
        for (uint64_t done = 0; done < count;) {
            ssize_t got = pread(fd_, bytes + done, count - done, off_t(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += uint64_t(got);
        }
        return true;
    }

    int fd_;
};

// The headers of every section; empty when they do not lie in the file.
std::vector<Elf64_Shdr> section_headers(const ElfBytes& file, const Elf64_Ehdr& header) {
    uint64_t size = uint64_t(header.e_shnum) * sizeof(Elf64_Shdr);
    if (!file.holds(header.e_shoff, size)) return {};
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!file.read(header.e_shoff, size, sections.data())) return {};
    return sections;
}

// Whether the section's name in the name table is the name.
bool named(const std::vector<char>& names, const Elf64_Shdr& section, std::string_view name) {
    if (section.sh_name >= names.size() || name.size() + 1 > names.size() - section.sh_name) return false;
    const char* stored = names.data() + section.sh_name;
    return std::memcmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == 0;
}

std::optional<SectionPlace> find_section_in(const ElfBytes& file, std::string_view name) {
    Elf64_Ehdr header;
    if (!file.read(0, sizeof header, &header) || !is_elf64(header)) return std::nullopt;
    std::vector<Elf64_Shdr> sections = section_headers(file, header);
    if (header.e_shstrndx >= sections.size()) return std::nullopt;
    const Elf64_Shdr& table = sections[header.e_shstrndx];
    if (!file.holds(table.sh_offset, table.sh_size)) return std::nullopt;
    std::vector<char> names(table.sh_size);
    if (!file.read(table.sh_offset, table.sh_size, names.data())) return std::nullopt;
    for (const Elf64_Shdr& section : sections) {
        if (section.sh_type == SHT_NOBITS || !named(names, section, name)) continue;
        if (!file.holds(section.sh_offset, section.sh_size)) return std::nullopt;
        return SectionPlace{section.sh_offset, section.sh_size};
    }
    return std::nullopt;
}

}  // namespace

std::vector<uint8_t> build_id() {
    std::vector<uint8_t> id;
    dl_iterate_phdr(read_main_program, &id);
    return id;
}

// Not in the sanitizer build: its bookkeeping of every global makes the data
// megabytes, which a start would put in place and mostly never touch.
void prefault_own_data() {
#ifdef VEK_SANITIZE
    constexpr bool sanitized = true;
#else
    constexpr bool sanitized = false;
#endif
    if constexpr (!sanitized) dl_iterate_phdr(prefault_main_program, nullptr);
}

std::optional<SectionPlace> find_section(std::span<const uint8_t> file, std::string_view name) {
    return find_section_in(BytesInMemory(file), name);
}

const char* const own_executable = "/proc/self/exe";

std::optional<SectionPlace> own_section(std::string_view name) {
    return find_section_in(BytesOfFile(own_executable), name);
}

}  // namespace vek::platform
