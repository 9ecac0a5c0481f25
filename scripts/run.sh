#!/usr/bin/env bash
# Installs what is missing, builds the programs and the setup tool (the tests
# and benchmarks are the test command's), sets up the data as the installer
# would and starts the receipt program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh Bonzette Bonzette_Zidavav Tresoma30 bonzette-setup
build/bin/bonzette-setup
cd build/bin
exec ./Bonzette
