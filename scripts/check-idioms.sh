#!/usr/bin/env bash
# scripts/check-idioms.sh CHECK [ROOT]: fails, listing the offending lines,
# when the code breaks the idiom that CHECK names. The test command runs each
# check as a test of its own (idioms/CHECK); `all` runs every one.
#
#   argument-records   no call or initialiser passes two or more boolean
#                      literals in a row: flags are a record filled by name
#                      (`read(source, {.binary = true})`)
#   environment        the environment is read through platform::get_env,
#                      never std::getenv outside platform/
#   cells-in-containers  no cell or node held by value in a C++ container
#                      that keeps its data on the heap, where the collector
#                      cannot see it (std::array, on the C++ stack, may)
#   layers             the libraries include downwards only: platform/ nothing
#                      of ours, runtime/codecs/ nothing of runtime/ but
#                      itself, the core (runtime/) neither console/, view/
#                      nor boot/, console/ not boot/, the view framework
#                      (view/ outside view/backends/) no backend, view/ not
#                      boot/; and a folder's internal.h is included from
#                      that folder only
#   routines           every routine of the lists that boot/library.cpp
#                      includes (runtime/natives/routines.def, and the
#                      console's and the view's) is declared by the library
#                      (boot-routine 'name, or a name of the predicates'
#                      loop) and every declaration names a row
#   asan-options       ASAN_OPTIONS is set in one place of the test
#                      configuration
#   buffer-bounds      a series buffer's bounds (offset, tail) are written
#                      only through SeriesBuffer's setters, which keep
#                      layout_stamp: a write that skips them can leave the
#                      evaluator walking cells past a block's end
#   counted-writes     a buffer's write count changes only in series.h and
#                      where the allocator starts it or carries it on to a
#                      regrown buffer, and no pointer from
#                      a const read (read_buffer, read_head, ...) is cast
#                      to a writable one: a write through it would leave the
#                      count where it was, and a reader trusting the count
#                      would keep what it derived from the old cells. The
#                      one exception is the function context's call-time
#                      word (context::point_stack_values)
#   banners            a C++ file over 500 lines opens its sections with
#                      banners, "// " then 64 dashes, a space and the
#                      section's name (generated files aside)
#   cleared-cells      a Cell held by value (a local, a member, an array of
#                      them, a std::array of them) starts cleared: `Cell x{}`.
#                      Many makers keep the flag bits of the cell they write
#                      (set_type), so that a block's slot keeps its new-line
#                      flag; in a cell left uninitialised they keep stack
#                      garbage, which mold, save and new-line? then show. A
#                      cell whose first write is whole and whose clearing
#                      would cost on a hot path carries "// uncleared:" and
#                      the reason on its line
#   own-words          the code, its tests and its files speak for themselves:
#                      they cite no design document, by section number or by
#                      name (the macro error message users read aside)
set -euo pipefail
check="${1:?usage: check-idioms.sh CHECK [ROOT]}"
root="${2:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"

code_dirs=()
for dir in runtime platform boot console view; do
  [ -d "$dir" ] && code_dirs+=("$dir")
done

failed=0

# Prints the lines and notes the failure when there are any.
report() {
  local message="$1" lines="$2"
  [ -z "$lines" ] && return 0
  echo "$lines"
  echo "$message"
  failed=1
}

sources() { grep -rnE --include='*.cpp' --include='*.h' --include='*.def' "$@" || true; }

check_argument_records() {
  report "two or more boolean literals in a row: pass a record filled by name" \
    "$(sources '\b(true|false)\s*,\s*(true|false)\b' "${code_dirs[@]}")"
}

check_environment() {
  local dirs=() dir
  for dir in "${code_dirs[@]}"; do [ "$dir" != platform ] && dirs+=("$dir"); done
  report "the environment is read through platform::get_env" \
    "$(sources '(std::)?\bgetenv\s*\(' "${dirs[@]}")"
}

check_cells_in_containers() {
  local containers='vector|deque|list|forward_list|map|multimap|unordered_map|set|unordered_set|function|unique_ptr|shared_ptr|optional|pair|tuple'
  report "cells and nodes live in the C++ stack frame, on the evaluation stack or in a registered root" \
    "$(sources "std::($containers)<[^;]*\b(const )?(Cell|Node)\b *[,>]" "${code_dirs[@]}")"
}

# Lines of the files under the folder that include a header under one of the
# prefixes.
includes_of() {
  local folder="$1"; shift
  local prefixes
  prefixes=$(IFS='|'; echo "$*")
  [ -d "$folder" ] || return 0
  sources "^#include \"($prefixes)/" "$folder"
}

check_layers() {
  report "platform/ depends on nothing of ours" "$(includes_of platform runtime console boot view)"
  report "runtime/codecs/ includes no other part of runtime/" \
    "$(includes_of runtime/codecs runtime console boot view | grep -v '#include "runtime/codecs/' || true)"
  report "the core includes no leaf library (console/, view/) and not boot/" "$(includes_of runtime console view boot)"
  report "console/ is below boot/" "$(includes_of console boot view)"
  report "the view framework (view/) includes no header of a backend (view/backends/)" \
    "$(includes_of view view/backends | grep -v '^view/backends/' || true)"
  report "view/ is below boot/" "$(includes_of view boot)"
  local line file header
  local outside=""
  while IFS= read -r line; do
    file="${line%%:*}"
    header="${line#*#include \"}"
    header="${header%%\"*}"
    [ "${file%/*}" = "${header%/*}" ] || outside+="$line"$'\n'
  done < <(sources '^#include "[^"]*/internal\.h"' "${code_dirs[@]}" tests)
  report "a folder's internal.h is its own: other folders include its public headers" "${outside%$'\n'}"
}

check_routines() {
  local lists library_files
  lists=$(sed -nE 's/^#include "([^"]*routines\.def)"/\1/p' boot/library.cpp)
  if [ -z "$lists" ]; then
    report "the routine lists are the .def files that boot/library.cpp includes" "boot/library.cpp: none found"
    return
  fi
  library_files=$(grep -rl --include='*.vek' "boot-routine" boot console view 2>/dev/null || true)
  local rows declared
  rows=$(grep -ohE '^X\("[^"]+"' $lists | sed -E 's/^X\("//; s/"$//' | sort -u)
  # Named declarations, and the names of the predicates' loop (the words of
  # its block), which binds each with boot-routine.
  declared=$( (grep -ohE "boot-routine '[^][:space:]()]+" $library_files | sed -E "s/^boot-routine '//"
               sed -n '/^foreach name \[/,/^\]/p' boot/library/predicates.vek | sed '1d;$d' | tr -s ' ' '\n') |
             grep -v '^$' | sort -u)
  report "rows of the routine lists that the library never declares" "$(comm -23 <(echo "$rows") <(echo "$declared"))"
  report "declarations in the library of routines that no routine list has a row for" \
    "$(comm -13 <(echo "$rows") <(echo "$declared"))"
}

check_asan_options() {
  local settings
  settings=$(grep -rnE 'ASAN_OPTIONS=' CMakeLists.txt tests/CMakeLists.txt test.sh scripts 2>/dev/null |
             grep -v 'scripts/check-idioms.sh' || true)
  if [ "$(grep -c . <<<"$settings")" -ne 1 ]; then
    echo "$settings"
    echo "ASAN_OPTIONS is set in more than one place (or none): set it once, for every test"
    failed=1
  fi
}

check_buffer_bounds() {
  local dirs=() dir
  for dir in "${code_dirs[@]}" tests; do [ -d "$dir" ] && dirs+=("$dir"); done
  report "a buffer's offset and tail are set through set_tail, extend_tail, set_bounds or start_empty" \
    "$(sources -- '->(offset|tail)\s*(=[^=]|\+=|-=|\+\+|--)' "${dirs[@]}" | grep -v '^runtime/memory/series\.h:' || true)"
}

check_counted_writes() {
  local dirs=() dir
  for dir in "${code_dirs[@]}" tests; do [ -d "$dir" ] && dirs+=("$dir"); done
  report "a buffer's write count moves only through note_write and the writable accessors" \
    "$(sources -- '(->|\.)writes\s*(=[^=]|\+=|-=|\+\+|--)' "${dirs[@]}" |
       grep -v -e '^runtime/memory/series\.h:' -e '^runtime/memory/manager\.cpp:.*b->writes = 0;' \
         -e '^runtime/memory/manager\.cpp:.*fresh->writes = old->writes;' || true)"
  report "elements are written through a writable accessor, not a cast read pointer" \
    "$(sources -- 'const_cast<[^>]*>\([^;]*read_[a-z_]*\(' "${code_dirs[@]}" |
       grep -v '^runtime/datatypes/word/context\.h:.*set_stack_values(const_cast<Cell\*>(read_cell_of(context))' || true)"
}

# Files over 500 lines (generated tables aside) with no section banner, read
# in one pass: a process per file is slow on a loaded machine.
check_banners() {
  local dashes
  dashes=$(printf -- '-%.0s' {1..64})
  report "files over 500 lines open each section with a banner: // $dashes name" \
    "$(find "${code_dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
       xargs -0 awk -v banner="// $dashes " '
         function judge() { if (file != "" && lines > 500 && !banners && !generated) print file }
         FNR == 1 { judge(); file = FILENAME; lines = 0; banners = 0; generated = 0 }
         { lines++ }
         FNR <= 3 && /^\/\/ GENERATED/ { generated = 1 }
         index($0, banner) == 1 && length($0) > length(banner) { banners++ }
         END { judge() }')"
}

# The declarations of cells held by value that leave a declarator without an
# initialiser. The initialisers (braces and parentheses, innermost first)
# fold to "#" and the type to a comma, so that a bare declarator reads
# ", name;" or ", name[N],". A line left with a closing parenthesis is the
# tail of a parameter list; one that does not end the statement is skipped.
check_cleared_cells() {
  report "a cell held by value starts cleared (Cell x{}), or says why not with // uncleared:" \
    "$(find "${code_dirs[@]}" \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z |
       xargs -0 awk '
         BEGIN { type = "^[ \t]*((static|thread_local|inline|mutable)[ \t]+)*(Cell|std::array<[ \t]*Cell[ \t]*,[^>]*>)[ \t]+" }
         index($0, "// uncleared:") { next }
         {
           line = $0
           sub(/\/\/.*/, "", line)
           if (line !~ (type "[A-Za-z_]")) next
           while (gsub(/\{[^{}]*\}|\([^()]*\)/, "#", line)) {}
           if (line ~ /\)/ || line !~ /;[ \t]*$/) next
           sub(type, ",", line)
           if (line ~ /,[ \t]*[A-Za-z_][A-Za-z_0-9]*([ \t]*\[[^]]*\])*[ \t]*[,;]/) print FILENAME ":" FNR ":" $0
         }')"
}

# Every file git keeps, binary ones aside.
check_own_words() {
  report "say it as the code's own: no section numbers or citations of a design document" \
    "$(git grep -nIE '\bParts? [0-9]+\.[0-9]+|[Ss]pecification|\(spec\)' -- . |
       grep -v 'Macro Error: invalid [s]pecification' || true)"
}

case "$check" in
  argument-records) check_argument_records ;;
  environment) check_environment ;;
  cells-in-containers) check_cells_in_containers ;;
  layers) check_layers ;;
  routines) check_routines ;;
  asan-options) check_asan_options ;;
  buffer-bounds) check_buffer_bounds ;;
  counted-writes) check_counted_writes ;;
  banners) check_banners ;;
  cleared-cells) check_cleared_cells ;;
  own-words) check_own_words ;;
  all)
    check_argument_records
    check_environment
    check_cells_in_containers
    check_layers
    check_routines
    check_asan_options
    check_buffer_bounds
    check_counted_writes
    check_banners
    check_cleared_cells
    check_own_words
    ;;
  *) echo "unknown check: $check" >&2; exit 2 ;;
esac
exit "$failed"
