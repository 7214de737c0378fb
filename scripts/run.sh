#!/usr/bin/env bash
# Installs what is missing, builds Lumaquill and starts it; arguments pass through to the program.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- lumaquill lumaquill_engine_program
exec "$root/build/src/app/lumaquill" "$@"
