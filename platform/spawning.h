// What the two places that start programs share (processes for call and
// browse, the clipboard's helpers): the spawn attributes under which a
// child starts clean. Internal to platform/.
#pragma once

#include <signal.h>
#include <spawn.h>

#include "platform/descriptor.h"
#include "platform/signals.h"

namespace vek::platform {

// The attributes and file actions of one spawn, released on every way out.
struct SpawnSetup {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    SpawnSetup() {
        posix_spawnattr_init(&attributes);
        posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child starts clean: the runtime blocks or ignores signals (SIGPIPE,
// SIGXFSZ) that a program expects in their default state, and every one is
// put back to it, but for an ending signal the runtime was started with
// ignored (under nohup), which the child is meant to outlive too.
// extra_flags are further spawn flags (a session of its own, say).
inline void clean_signals(SpawnSetup& setup, short extra_flags) {
    sigset_t none, defaults, ignored = endings_ignored_at_start();
    sigemptyset(&none);
    sigfillset(&defaults);
    for (int signal_number : ending_signal_numbers())
        if (sigismember(&ignored, signal_number)) sigdelset(&defaults, signal_number);
    posix_spawnattr_setsigmask(&setup.attributes, &none);
    posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
    posix_spawnattr_setflags(&setup.attributes, short(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | extra_flags));
}

}  // namespace vek::platform
