#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build, the
# whole suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threaded tests under ThreadSanitizer.  Every test runs inside a private network
# namespace with loopback only (tools/netns-run), so nothing leaves the machine.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Qt is not built with ThreadSanitizer; tools/tsan.supp says which of its hand-offs the tool cannot see.
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp
export LSAN_OPTIONS=suppressions=$PWD/tools/lsan.supp

run_suite() { # preset, ctest arguments...
    local preset=$1; shift
    echo "=== $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "=== $preset: test"
    tools/netns-run ctest --test-dir "build/$preset" --output-on-failure -j "$jobs" "$@"
}

# The cheap checks first, so that a layering slip, a formatting slip or a clang-tidy finding fails in a
# few minutes rather than after the builds. LUMAGRID_LINT: all (the default: clang-tidy on the whole of
# src, about four minutes on two cores), qt-free (the Qt-free layers, about one), off.
lint=${LUMAGRID_LINT:-all}
if [[ $lint != off ]]; then
    echo "=== lint: layers, clang-format, clang-tidy ($lint)"
    scripts/lint "--$lint"
fi

presets=${LUMAGRID_PRESETS:-"dev asan tsan"}
for p in $presets; do
    case $p in
        tsan) run_suite tsan -L threaded ;;
        *) run_suite "$p" ;;
    esac
done
# The Debian package, made from the dev build just tested (no extra build), and lintian on it.
if [[ " $presets " == *" dev "* ]]; then
    echo "=== package: .deb from the dev build, lintian"
    deb=$(scripts/package.sh --preset dev --no-build | tail -n 1)
    lintian --fail-on error,warning "$deb"
fi

# The soak: two minutes of the 1M-light layout streaming over loopback while everything changes, every
# frame checked. It uses the sanitized build when there is one.
soak_preset=""
for p in $presets; do
    case $p in asan) soak_preset=asan ;; dev) [[ -z $soak_preset ]] && soak_preset=dev ;; esac
done
if [[ -n $soak_preset && ${LUMAGRID_SOAK_SECONDS:-120} != 0 ]]; then
    echo "=== soak: ${LUMAGRID_SOAK_SECONDS:-120} s ($soak_preset build)"
    tools/netns-run "build/$soak_preset/tests/soak/lumagrid_soak" "${LUMAGRID_SOAK_SECONDS:-120}"
fi

# The fuzzers: about a minute each, side by side, in their own small clang build.
if [[ ${LUMAGRID_FUZZ_SECONDS:-60} != 0 ]]; then
    echo "=== fuzz: ${LUMAGRID_FUZZ_SECONDS:-60} s per target"
    scripts/fuzz "${LUMAGRID_FUZZ_SECONDS:-60}"
fi
echo "=== all tests passed"
