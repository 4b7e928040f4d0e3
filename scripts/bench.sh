#!/bin/sh
# Figures of the built kov (build/kov, or $KOV_BINARY), as medians of
# $BENCH_RUNS runs (default 11), printed side by side with a reference:
#   kov version                 / a trivial C++ program
#   kov pr list (valid token)   / two curl runs fetching the same addresses
#   the processes kov pr list starts
#   kov pr list whose listing fails with 1, 2, 4 and 8 MB of a hostile
#   message (unterminated string introducers; the token over and over) /
#   the same with a plain message of that size
#   git credential fill through kov's helper / through git's own store
#   the terminal UI's time to its first menu, and to draw each menu in tmux
#   processor time and peak memory of 100,000-key and hostile YAML files
#   processor time of kov auth accounts when gh, glab and tea never answer
#   processor time of a 5,000-character paste into a 24-column tmux window
# It builds nothing and reaches no network: a fake GitHub listens on
# 127.0.0.1 (scripts/bench_fake_github.py), and HOME, the configuration, the
# accounts and the tools are temporary. It is not part of the test suite;
# run it on a quiet machine.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/bench.py" "$@"
