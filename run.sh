#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumagrid. Without arguments it opens the sample installation
# examples/demo.lpx; any arguments go to lumagrid instead (a wiring file, --lang en, --help ...).
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)"
if [[ -x build/dev/src/app/lumagrid ]]; then
    if (($# == 0)); then
        set -- examples/demo.lpx
    fi
    exec build/dev/src/app/lumagrid "$@"
fi
exec build/dev/src/cli/lumagrid-cli inspect examples/demo.lpx "$@"
