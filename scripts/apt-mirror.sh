# Sourced by the scripts that need Debian's mirror: it is read from this
# machine's apt sources at run time, never written into the repository.
#
# After `. scripts/apt-mirror.sh`, apt_mirror sets MIRROR (the entry serving
# the host's own release) and SECURITY (its security suite's entry, or empty);
# TARVO_MIRROR and TARVO_SECURITY_MIRROR override them. It returns 1 when the
# host's sources name no such entry.

# Prints "URI SUITE" for each enabled binary-package entry of the host's apt
# sources, in both the one-line and the deb822 formats.
apt_entries() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        # deb [options] URI SUITE COMPONENTS...
        sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" |
            awk '$1 == "deb" && NF >= 3 { print $2, $3 }'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # Stanzas split by blank lines; continuation lines start with a space.
        sed -e '/^#/d' "$f" | awk '
            function flush(   i, j, nu, ns, u, s) {
                if (types ~ /(^| )deb( |$)/ && tolower(enabled) != "no") {
                    nu = split(uris, u, " "); ns = split(suites, s, " ")
                    for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
                }
                types = uris = suites = ""; enabled = "yes"; last = ""
            }
            BEGIN { enabled = "yes" }
            /^[ \t]*$/ { flush(); next }
            /^[ \t]/ { if (last == "uris") uris = uris " " $0
                       if (last == "suites") suites = suites " " $0
                       if (last == "types") types = types " " $0
                       next }
            {
                key = tolower($0); sub(/:.*/, "", key)
                val = $0; sub(/^[^:]*:[ \t]*/, "", val)
                last = key
                if (key == "types") types = val
                else if (key == "uris") uris = val
                else if (key == "suites") suites = val
                else if (key == "enabled") enabled = val
            }
            END { flush() }'
    done
}


apt_mirror() {
    local codename entries
    # The host's own release names its main suite; the entry serving it is a
    # Debian mirror, whatever release the host runs.
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
    entries=$(apt_entries | tr -s ' \t' ' ')
    MIRROR=${TARVO_MIRROR:-$(awk -v c="$codename" '$2 == c { print $1; exit }' <<<"$entries")}
    SECURITY=${TARVO_SECURITY_MIRROR:-$(awk -v c="$codename-security" '$2 == c { print $1; exit }' <<<"$entries")}
    MIRROR=${MIRROR%/}
    SECURITY=${SECURITY%/}
    [ -n "$MIRROR" ]
}
