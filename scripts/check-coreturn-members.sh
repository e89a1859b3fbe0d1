#!/usr/bin/env bash
# Lists file:line of every coroutine that co_returns a data member (m_name) as it stands: the task's
# promise takes a non-const lvalue by forwarding reference and moves from it, so the member is left
# empty for the next call. Return a copy held in a local instead. Exits 1 when it finds one.
#   scripts/check-coreturn-members.sh            checks src, tools, bench and tests
#   scripts/check-coreturn-members.sh --self-test
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='co_return[[:space:]]+(this->)?m_[A-Za-z0-9_]+[[:space:]]*;'
if [ "${1:-}" = --self-test ]; then
  for flagged in 'co_return m_shared;' '        co_return this->m_folder ;'; do
    printf '%s\n' "$flagged" | grep -Eq "$pattern" || { echo "self-test: \"$flagged\" is missed" >&2; exit 1; }
  done
  for fine in 'co_return shared;' 'co_return m_a + 1;' 'co_return m_list.size();' 'co_return std::move(m_x);'; do
    if printf '%s\n' "$fine" | grep -Eq "$pattern"; then echo "self-test: \"$fine\" is flagged" >&2; exit 1; fi
  done
  echo "self-test passed"
  exit 0
fi
if found=$(grep -rnE "$pattern" src tools bench tests --include='*.cpp' --include='*.h'); then
  echo "$found"
  echo "a co_return of a member moves it out of the object: return a copy held in a local" >&2
  exit 1
fi
echo "no coroutine co_returns a member as it stands"
