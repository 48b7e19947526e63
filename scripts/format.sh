#!/usr/bin/env bash
# Formats C and C++ sources with the project's .clang-format.
#   bash scripts/format.sh            the lines changed since the last commit's parent (HEAD~1),
#                                     committed or not: what the test command's check looks at
#   bash scripts/format.sh REV        the lines changed since REV (e.g. main, for a whole branch)
#   bash scripts/format.sh --check [REV]
#                                     changes nothing; fails and shows the difference when a
#                                     changed line is not formatted
#   bash scripts/format.sh FILE...    whole files
# Only changed lines are looked at by default, so that older code is reformatted when it is next
# touched rather than in one commit that every branch in flight would collide with.
set -euo pipefail
cd "$(dirname "$0")/.."

extensions=c,h,cpp
check=0
if [ "${1:-}" = "--check" ]; then
  check=1
  shift
fi

if [ $# -gt 0 ] && [ -f "$1" ]; then
  if [ "$check" = 1 ]; then
    clang-format --dry-run --Werror "$@"
  else
    clang-format -i "$@"
  fi
  exit 0
fi

base=${1:-HEAD~1}
if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "format: not a git checkout, nothing to compare with" >&2
  exit 0
fi
if ! git rev-parse --verify --quiet "$base^{commit}" >/dev/null; then
  # A shallow clone with one commit, or the first commit: there is no parent to compare with.
  echo "format: $base is not in this clone, no changed lines to look at" >&2
  exit 0
fi

if [ "$check" = 0 ]; then
  git clang-format --quiet --extensions "$extensions" "$base" || true
  exit 0
fi

# git clang-format prints a diff of what it would change and nothing when every changed line is
# formatted (its exit status says nothing in the version Debian ships).
diff=$(git clang-format --quiet --diff --extensions "$extensions" "$base")
if grep -q '^diff --git' <<<"$diff"; then
  echo "format: lines changed since $base are not formatted; run: bash scripts/format.sh $base" >&2
  echo "$diff" >&2
  exit 1
fi
exit 0
