#!/usr/bin/env bash
# Installs what is missing, builds, sets up the data as the installer would
# and starts the receipt program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
build/bin/bonzette-setup
cd build/bin
exec ./Bonzette
