#!/usr/bin/env bash
# Makes the Debian package of the build folder $1 with CPack and checks with dpkg-deb that every
# file is in it and that its dependencies were found by dpkg-shlibdeps. $2: the version.
set -euo pipefail
build=$1
version=$2
deb=$build/package/quillmere_${version}_amd64.deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >/dev/null 2>&1) || { echo "cpack failed"; exit 1; }
[ -f "$deb" ] || { echo "no package at $deb"; exit 1; }

listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
for file in usr/bin/quillmere usr/bin/quillmere-cli \
    usr/share/man/man1/quillmere.1.gz usr/share/man/man1/quillmere-cli.1.gz \
    usr/share/applications/quillmere.desktop \
    usr/share/metainfo/org.quillmere.Quillmere.metainfo.xml \
    usr/share/icons/hicolor/32x32/apps/quillmere.png usr/share/icons/hicolor/48x48/apps/quillmere.png \
    usr/share/icons/hicolor/128x128/apps/quillmere.png \
    usr/share/icons/hicolor/256x256/apps/quillmere.png \
    usr/share/icons/hicolor/scalable/apps/quillmere.svg \
    usr/share/bash-completion/completions/quillmere-cli \
    usr/share/doc/quillmere/copyright usr/share/doc/quillmere/changelog.gz \
    usr/share/doc/quillmere/guide.ru.md; do
    grep -qx "\./$file" <<<"$listing" || { echo "missing from the package: /$file"; fail=1; }
done
# The HTML guide is made only where pandoc is installed.
if command -v pandoc >/dev/null && ! grep -qx './usr/share/doc/quillmere/guide.ru.html' <<<"$listing"; then
    echo "missing from the package: /usr/share/doc/quillmere/guide.ru.html"
    fail=1
fi
# Nothing of the build's own (tests, benchmarks, static libraries) may slip in.
if grep -E '\.a$|_tests$|bench|render-screens|Fuzz' <<<"$listing"; then
    echo "build products that do not belong in the package"
    fail=1
fi

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# Each of these comes only from dpkg-shlibdeps reading the programs, with a version bound.
for library in libc6 libstdc++6 libqt6widgets6 libqt6core6 libzip4; do
    [[ ", $depends" == *", $library (>= "* ]] || {
        echo "dependency not derived from the programs: $library"
        fail=1
    }
done
# libgsf is loaded only when a book needs it, so the programs do not link it and its dependency
# comes from the library's own package.
[[ ", $depends" == *", libgsf-1-114 (>= "* ]] || {
    echo "libgsf, loaded when a book needs it, is not a dependency"
    fail=1
}
for program in quillmere quillmere-cli; do
    if readelf -d "$build/$program" | grep -q 'NEEDED.*libgsf'; then
        echo "$program links libgsf at its start"
        fail=1
    fi
done
# expat is only the tests' reference parser; the programs read XML with their own tokenizer.
[[ "$depends" != *libexpat* ]] || {
    echo "the programs link expat"
    fail=1
}
[[ ", $depends," == *", qt6-translations-l10n,"* ]] || {
    echo "the Russian Qt translation is not a dependency"
    fail=1
}
[ "$(dpkg-deb -f "$deb" Package)" = quillmere ] || { echo "wrong package name"; fail=1; }
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "wrong version"; fail=1; }

# The completion offers the options and completes a project file.
(
    cd "$(mktemp -d)"
    touch prices.ini notes.txt
    source <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/bash-completion/completions/quillmere-cli)
    COMP_WORDS=(quillmere-cli --dr)
    COMP_CWORD=1
    _quillmere_cli
    [ "${COMPREPLY[*]}" = "--dry-run" ] || { echo "completion of --dr gave: ${COMPREPLY[*]}"; exit 1; }
    COMP_WORDS=(quillmere-cli "")
    _quillmere_cli
    [ "${COMPREPLY[*]}" = "prices.ini" ] || { echo "completion of a project gave: ${COMPREPLY[*]}"; exit 1; }
) || fail=1
exit $fail
