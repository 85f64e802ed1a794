#!/usr/bin/env bash
# Sets up a search site for the server: its folders, the settings store
# entries the server and the web gateway need, the language packs, an
# administrator and a web server configuration (lighttpd). Each step is
# shown as the command it runs. Installed as share/vorn/vorn-setup.sh; the
# demo (scripts/demo.sh) runs it from the source tree over a build.
#
#   vorn-setup.sh SITE
#
# SITE is the folder the site's files go into (made when missing; nothing
# in it is removed):
#   registry.reg     settings store (unless VORN_REGISTRY names another)
#   db/ tmp/ log/    projects and textbases, temporary files, logs
#   html/            web root: each project's search page (html/<project>/),
#                    the web themes (html/orvex/WebThemes)
#   cgi-bin/         the web gateway (Gallun.exe, OrvexGetFrame.exe)
#   lighttpd.conf    the web server: html/ as its root, cgi-bin/ as
#                    /cgi-bin/, the program manuals as /vorn-help/
#   help.definition  a first project: the manuals, crawled from /vorn-help/
#   admin-password   the administrator's password (when none was given)
#
# Environment (all optional):
#   VORN_REGISTRY          the settings store (default SITE/registry.reg)
#   VORN_SETUP_ADDRESS     the address every port is on (default 127.0.0.1)
#   VORN_SETUP_HTTP_PORT   the web server's port (8930); VORN_SETUP_QUERY_PORT
#                          (8931), VORN_SETUP_ADMIN_PORT (8932): the server's
#   VORN_SETUP_LANGUAGE    language pack of new projects (default UTF-8)
#   VORN_SETUP_FILTERS     file patterns of the pages to index ("*.html;*.htm")
#   VORN_SETUP_ADMIN_USER  the administrator (default admin); the password is
#                          VORN_SETUP_ADMIN_PASSWORD, else the one in
#                          SITE/admin-password, else a fresh one written there
#   VORN_SETUP_PROGRAMS    the folder of the programs (default the copy's bin/;
#                          a build's bin/ from the source tree)
set -euo pipefail
if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: vorn-setup.sh SITE-FOLDER" >&2
  exit 2
fi
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
mkdir -p "$1"
site=$(cd "$1" && pwd)

# Where the programs and the shipped files are: an installed copy
# (<prefix>/share/vorn/ beside <prefix>/bin and <prefix>/cgi-bin), or the
# source tree with a build.
if [ -f "$here/lighttpd.conf.in" ]; then
  prefix=$(cd "$here/../.." && pwd)
  programs=${VORN_SETUP_PROGRAMS:-$prefix/bin}
  gallun=$prefix/cgi-bin/Gallun.exe
  frame=$prefix/cgi-bin/OrvexGetFrame.exe
  shared=$here
  template=$here/lighttpd.conf.in
else
  source_tree=$(cd "$here/.." && pwd)
  programs=${VORN_SETUP_PROGRAMS:-$source_tree/build/bin}
  gallun=$programs/Gallun
  frame=$programs/OrvexGetFrame
  shared=$source_tree/data
  template=$source_tree/data/demo/lighttpd.conf.in
fi
address=${VORN_SETUP_ADDRESS:-127.0.0.1}
http_port=${VORN_SETUP_HTTP_PORT:-8930}
query_port=${VORN_SETUP_QUERY_PORT:-8931}
admin_port=${VORN_SETUP_ADMIN_PORT:-8932}
language=${VORN_SETUP_LANGUAGE:-UTF-8}
filters=${VORN_SETUP_FILTERS:-*.html;*.htm}
admin_user=${VORN_SETUP_ADMIN_USER:-admin}
export VORN_REGISTRY=${VORN_REGISTRY:-$site/registry.reg}
for program in vornproject vornlang; do
  [ -x "$programs/$program" ] || { echo "vorn-setup: $programs/$program is missing" >&2; exit 1; }
done

# A step: the command as it could be typed, then the command.
step() {
  printf '+'
  printf ' %q' "$@"
  printf '\n'
  "$@"
}

echo "# The folders, the web gateway and the web themes"
step mkdir -p "$site/db" "$site/tmp" "$site/log" "$site/html/orvex" "$site/cgi-bin"
step ln -sfn "$gallun" "$site/cgi-bin/Gallun.exe"
step ln -sfn "$frame" "$site/cgi-bin/OrvexGetFrame.exe"
step ln -sfn "$shared/web/WebThemes" "$site/html/orvex/WebThemes"

echo "# The settings store: $VORN_REGISTRY"
tool=$programs/vornproject
step "$tool" set "Orvex Server" hostname "$address"
step "$tool" set "Orvex Server" ListenAddress "$address"
step "$tool" set-number "Orvex Server" QueryPort "$query_port"
step "$tool" set-number "Orvex Server" AdminPort "$admin_port"
# 0: the gateway answers searches (1 is for testing a site's forms).
step "$tool" set-number "Orvex Server" ShowDebugMessages 0
step "$tool" set "Orvex Server" DBRoot "$site/db"
step "$tool" set "Orvex Server" TmpRoot "$site/tmp"
# Where each project's search page is written, and the web addresses of
# that folder and of the gateway.
step "$tool" set "Orvex Server" HTMLDir "$site/html"
step "$tool" set "Orvex Server" HTMLRoot "http://$address:$http_port"
step "$tool" set "Orvex Server" CGIRoot /cgi-bin
step "$tool" set "Orvex Server" Data "$shared/web"
step "$tool" set "Orvex Server" WebThemes "$shared/web/WebThemes"
step "$tool" set "Orvex Info\\Log" LogFilePath "$site/log"
step "$tool" set-number "Orvex Info\\Log" Level 1
# The HTML handler that reads the pages, and which files it reads.
step "$tool" set "Divezov Uzoro\\HTML" Path "$programs/libSorvel.so"
step "$tool" set "Divezov Uzoro\\HTML" Filters "$filters"

echo "# The language packs"
step "$programs/vornlang" register Default "$shared/languages/default.lng"
step "$programs/vornlang" register English "$shared/languages/default.lng"
step "$programs/vornlang" register UTF-8 "$shared/languages/utf8.lng"
if ! "$programs/vornlang" check "$language" >/dev/null; then
  echo "vorn-setup: language '$language' has no pack; use UTF-8, Default or one registered with vornlang" >&2
  exit 1
fi
step "$tool" set "Orvex Server" DefLang "$language"

echo "# The administrator '$admin_user'"
if [ -n "${VORN_SETUP_ADMIN_PASSWORD:-}" ]; then
  password=$VORN_SETUP_ADMIN_PASSWORD
elif [ -s "$site/admin-password" ]; then
  echo "+ (the password made before, in $site/admin-password)"
  password=$(head -n 1 "$site/admin-password")
else
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  echo "+ (umask 077; a fresh password > $site/admin-password)"
  ( umask 077; printf '%s\n' "$password" >"$site/admin-password" )
fi
echo "+ vornproject set-password $admin_user (the password on its standard input)"
printf '%s\n' "$password" | "$tool" set-password "$admin_user"

echo "# The web server: $site/lighttpd.conf"
echo "+ $template, filled in, > $site/lighttpd.conf"
as_replacement() { printf '%s' "$1" | sed 's/[&|\\]/\\&/g'; }  # a text as sed puts it in
sed -e "s|@HTTP_PORT@|$http_port|g" -e "s|@HTML_ROOT@|$(as_replacement "$site/html")|g" \
    -e "s|@CGI_ROOT@|$(as_replacement "$site/cgi-bin")|g" -e "s|@LOG_DIR@|$(as_replacement "$site/log")|g" \
    -e "s|@REGISTRY@|$(as_replacement "$VORN_REGISTRY")|g" -e "s|@ADDRESS@|$(as_replacement "$address")|g" \
    "$template" >"$site/lighttpd.conf"
if [ "$address" != 127.0.0.1 ]; then
  sed -i "s|^server.bind = .*|server.bind = \"$address\"|" "$site/lighttpd.conf"
fi
cat >>"$site/lighttpd.conf" <<CONF
# The program manuals, the first project's pages, read only, with each
# folder's listing for the crawl.
server.modules += ("mod_dirlisting")
alias.url += ("/vorn-help/" => "$shared/help/")
\$HTTP["url"] =~ "^/vorn-help/" {
  dir-listing.activate = "enable"
  index-file.names = ()
}
CONF

echo "# A first project, the program manuals: $site/help.definition"
# Updated every day at 03:00, at most 20000 files and 60 minutes per update
# (a site that makes pages without end must not hold the server), with a
# title and a text field.
cat >"$site/help.definition" <<DEFINITION
[Project]
DBNM=help
URLN=http://$address:$http_port/vorn-help/
SCHD=DAIL
STIM=10800
MASK=127
NTQT=1
STWN=1
RTTM=2
FLRS=20000
MINT=60
[Field1]
FNAM=Title
FTAG=*<title>
[Field2]
FNAM=Text
FTAG=*<body>*
DEFINITION
echo "vorn-setup: $site is set up (settings store $VORN_REGISTRY)"
