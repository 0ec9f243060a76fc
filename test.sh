#!/usr/bin/env bash
# Builds vek and runs every test: the normal build, then the sanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
jobs="$(nproc)"
# The tests send vek the signals that end a process and expect them to end
# it; vek keeps a signal ignored that it was started with ignored, as a
# shell script's background job starts with INT and QUIT, so the tests run
# with every such signal at its default action: the real-time ones too,
# whose range the C library tells at run time.
ending_signals="INT,QUIT,HUP,TERM,USR1,USR2,ALRM,VTALRM,PROF,XCPU,PWR,IO,STKFLT,SYS"
ending_signals+=",$(seq -s, "$(kill -l RTMIN)" "$(kill -l RTMAX)")"
tests_run=(env --default-signal="$ending_signals" ctest)

"$root/scripts/build.sh" "$root/build" -DVEK_WERROR=ON
"${tests_run[@]}" --test-dir "$root/build" --output-on-failure -j"$jobs"

"$root/scripts/build.sh" "$root/build-asan" -DVEK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DVEK_WERROR=ON
"${tests_run[@]}" --test-dir "$root/build-asan" --output-on-failure -j"$jobs"
