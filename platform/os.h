// Thin wrappers over the operating system's process environment: working
// directory, sleeping, environment variables, the user's temporary folder,
// time of day, the date, secure random bytes, the size of a file and the
// system's own description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"

namespace vek::platform {

// The working directory's path as raw bytes; empty when it cannot be had
// (it was removed, or is not reachable).
std::string get_current_dir();
// Makes the path the working directory; why it could not, or none.
FileFailure set_current_dir(const char* path);

// Sleeps seconds x 1000 milliseconds, truncated, and at least 1 millisecond.
void wait(double seconds);

// A null value removes the variable. False when the name is not acceptable.
bool set_env(const char* name, const char* value);
std::optional<std::string> get_env(const char* name);
std::vector<std::pair<std::string, std::string>> list_env();

// The name of the folder of the process's user in the system's temporary
// folder: $TMPDIR when it is an absolute path, else /tmp, then "vek-" and
// the effective user id, ending in "/". Only a name: nothing is made or
// looked at (make_private makes it, or says whether the one there is the
// user's alone).
std::string user_temp_folder();

// One reading of the system's real-time clock: the seconds and nanoseconds
// since 1970-01-01 UTC. The date and the time of day of one moment are
// taken from one reading, so that they agree across midnight.
struct ClockReading {
    int64_t seconds;
    int64_t nanoseconds;
};
ClockReading read_clock();

// Seconds since midnight UTC at the reading; precise adds the fraction of
// the second.
double utc_time_of_day(bool precise, ClockReading at = read_clock());

// The date at the reading as year << 17 | month << 12 | day << 7 | zone:
// the UTC date with zone 0, or the local date with the packed local offset
// from UTC.
uint32_t date_packed(bool utc, ClockReading at = read_clock());
// The local time zone's offset from UTC in seconds (negative west of UTC)
// in force at an instant, given as seconds since 1970-01-01 UTC: daylight
// saving time counts as it stood then, not as it stands today. 0 when the
// system cannot place the instant.
long utc_offset_at(int64_t seconds);
// The zone bits of an offset from UTC: the hours (with 0x10 set for offsets
// west of UTC) shifted left by 2, then the remaining quarter hours.
uint32_t pack_zone(long offset_seconds);

// Fills the buffer from the system's secure random source; false when the
// source failed.
bool random_bytes(void* buffer, size_t length);

// The size in bytes of the file at the path, as its metadata gives it
// without opening it; nullopt when there is no such file, the path names a
// directory, or the metadata cannot be read.
std::optional<int64_t> file_size(const char* path);

// What the system says of itself: uname's system name, kernel release and
// machine, and the text of the distribution's os-release file (/etc, else
// /usr/lib; empty when neither can be read).
struct SystemDescription {
    std::string system;      // "Linux"
    std::string release;     // the kernel release, such as "6.8.0-45-generic"
    std::string machine;     // the hardware name, such as "x86_64"
    std::string os_release;  // KEY=value lines naming the distribution
};
SystemDescription describe_system();

// Makes target a copy of the source descriptor (closing what target was).
bool duplicate_descriptor(int source, int target);

}  // namespace vek::platform
