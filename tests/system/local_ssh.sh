#!/usr/bin/env bash
# Stands in for ssh to a host that is this machine, for the launcher's test:
# appends its arguments, one per line, to $LOCAL_SSH_RECORD, then hands the
# remote command to sh -c as sshd hands it to the user's shell, with the
# caller's standard input.
#   local_ssh.sh HOST COMMAND
set -euo pipefail
printf '%s\n' "$@" >> "$LOCAL_SSH_RECORD"
exec env -u ISC_USER -u ISC_PASSWORD sh -c "$2"
