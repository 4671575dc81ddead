#!/usr/bin/env bash
# mpirun with the flags this machine needs: --oversubscribe when there are
# fewer cores than processes, --allow-run-as-root when run as root.
flags=(--oversubscribe)
if [ "$(id -u)" -eq 0 ]; then flags+=(--allow-run-as-root); fi
exec mpirun "${flags[@]}" "$@"
