# shellcheck shell=bash
# Sourced by the bench/ scripts: the benchmarks picked on their command line.

# Succeeds when benchmark $1 matches one of the shell globs in the array
# patterns, which the sourcing script sets.
# shellcheck disable=SC2154
selected() {
  local p
  for p in "${patterns[@]}"; do
    # shellcheck disable=SC2053  # the patterns are globs on purpose
    [[ $1 == $p ]] && return 0
  done
  return 1
}
