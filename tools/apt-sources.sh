#!/usr/bin/env bash
# Sourced by the setup scripts. Extra apt entries (source packages, backports)
# are derived from the machine's own Debian entry: same server, same keyring,
# another type or suite. Nothing here names a server.
#
#   derived_apt_entry TYPE SUITE...   prints a deb822 stanza, e.g.
#   derived_apt_entry deb-src bookworm bookworm-updates
#   derived_apt_entry deb bookworm-backports

os_codename() { (. /etc/os-release && echo "${VERSION_CODENAME:-}"); }

# The machine's entry for its release: "URI<TAB>components<TAB>keyring" from the
# first deb822 stanza or one-line entry whose suites include the codename itself
# (not -security or -updates alone).
own_apt_entry() {
    local codename
    codename=$(os_codename)
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        awk -v want="$codename" '
            function flush() {
                if (types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " want " ") && uris != "")
                    { split(uris, u, " "); printf "%s\t%s\t%s\n", u[1], comps, signed; found = 1; exit }
                types = suites = uris = comps = signed = ""
            }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]*#/ { next }
            { key = $1; sub(/:$/, "", key); $1 = ""; sub(/^ +/, ""); val = $0
              if (key == "Types") types = val; else if (key == "Suites") suites = val
              else if (key == "URIs") uris = val; else if (key == "Components") comps = val
              else if (key == "Signed-By") signed = val }
            END { if (!found) flush() }
        ' "$f" | head -n1 | grep . && return 0
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        awk -v want="$codename" '
            $1 == "deb" {
                signed = ""; i = 2
                if ($2 ~ /^\[/) {
                    for (; i <= NF; i++) {
                        if ($i ~ /signed-by=/) { s = $i; sub(/.*signed-by=/, "", s); sub(/\]$/, "", s); signed = s }
                        if ($i ~ /\]$/) { i++; break }
                    }
                }
                uri = $i; suite = $(i + 1); comps = ""
                for (j = i + 2; j <= NF; j++) comps = comps (comps == "" ? "" : " ") $j
                if (suite == want) { printf "%s\t%s\t%s\n", uri, comps, signed; exit }
            }
        ' "$f" | head -n1 | grep . && return 0
    done
    return 1
}

derived_apt_entry() {
    local type=$1; shift
    local entry uri comps signed
    entry=$(own_apt_entry) || { echo "no apt entry for $(os_codename) on this machine" >&2; return 1; }
    IFS=$'\t' read -r uri comps signed <<<"$entry"
    printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: %s\n' "$type" "$uri" "$*" "${comps:-main}"
    [ -z "$signed" ] || printf 'Signed-By: %s\n' "$signed"
}
