#!/bin/bash
# Every program loads at most one library that defines minizip's functions. QuaZip carries its
# own copy of them under the same names; with it and minizip (under the spreadsheet writer)
# loaded together, writing an .xlsx called into the other copy and crashed.
#   bash one_zip_library_test.sh BUILD_DIR
set -euo pipefail
build=$1
status=0
checked=0
while IFS= read -r program; do
    checked=$((checked + 1))
    owners=()
    while IFS= read -r lib; do
        if nm -D --defined-only "$lib" 2>/dev/null | grep -qE ' T (zipOpen3|unzOpen64)$'; then
            owners+=("$lib")
        fi
    done < <(ldd "$program" | awk '/=> \// { print $3 }')
    if ((${#owners[@]} > 1)); then
        echo "FAIL: $(basename "$program") loads minizip's functions from ${#owners[@]} libraries: ${owners[*]}"
        status=1
    else
        echo "ok: $(basename "$program") ${owners[*]:-(no zip library)}"
    fi
done < <(find "$build/app" "$build/opac" "$build/acquisition" -maxdepth 2 -type f -perm -u+x -name 'dedizo*' 2>/dev/null | sort)
((checked > 0)) || { echo "FAIL: no programs found under $build"; exit 1; }
exit $status
