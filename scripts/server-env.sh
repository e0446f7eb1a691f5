# Source this file to give the Firebird client SYSDBA's credentials for a
# local server: ISC_USER and ISC_PASSWORD are taken from Debian's
# /etc/firebird/3.0/SYSDBA.password (readable by root) unless already set.
# Nothing is printed.
#   source scripts/server-env.sh
if [ -z "${ISC_PASSWORD:-}" ]; then
  if [ -r /etc/firebird/3.0/SYSDBA.password ]; then
    # The file is shell syntax (the value is quoted); read it in a subshell so
    # that nothing else of it reaches this shell.
    ISC_USER=$(. /etc/firebird/3.0/SYSDBA.password && printf '%s' "${ISC_USER:-SYSDBA}")
    ISC_PASSWORD=$(. /etc/firebird/3.0/SYSDBA.password && printf '%s' "${ISC_PASSWORD:-}")
    export ISC_USER ISC_PASSWORD
  else
    echo "Cannot read /etc/firebird/3.0/SYSDBA.password; set ISC_USER and ISC_PASSWORD yourself." >&2
  fi
fi
: "${ISC_USER:=SYSDBA}"
export ISC_USER
