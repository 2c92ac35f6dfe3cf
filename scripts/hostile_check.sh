#!/bin/bash
# Runs each hostile input (small files that claim far more than they hold, or nest without
# end) through every engine that reads it and prints one line per run: the engine, the
# exit status, the wall time, the CPU time and the peak memory, and whether it stayed within
# the bounds (2 s, 200 MB by default); a failure told with the text of success fails the run.
# Meant for a sanitizer build with the fuzz targets
# (-DVORLEX_SANITIZE=ON -DVORLEX_FUZZ=ON; build vorlex_pdftool and the four renderer and
# PDF/A targets named below); a sanitizer report makes the run fail.
#
#   scripts/hostile_check.sh BUILD_DIR HOSTILE_DIR [MAX_SECONDS [MAX_MB]]
#
# Exit status 0 when every run stayed within the bounds and reported nothing, 1 otherwise.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_DIR HOSTILE_DIR [MAX_SECONDS [MAX_MB]]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
hostile=$(cd "$2" && pwd)
max_seconds=${3:-2}
max_mb=${4:-200}
tool=$build/samples/vorlex_pdftool
[ -x "$tool" ] || { echo "$tool: not built" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home PDFTMPDIR=$work/tmp
mkdir -p "$HOME" "$PDFTMPDIR"
# intercept_tls_get_addr=0: the leak checker's tracer can fault at exit reading the
# thread-local block of a library opened at run time (libjpeg's; see docs/build.md);
# that block holds no pointers, so leaving it unscanned hides no leak.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_tls_get_addr=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Under the C locale, as services run: the figures of time and awk have a decimal point and
# the files go in byte order, whatever the caller's locale.
export LC_ALL=C
unset LANGUAGE

# A self-signed key for the sign runs (none when openssl is missing).
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 30 \
    -subj /CN=Hostile >/dev/null 2>&1 &&
    openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -passout pass:secret \
        -out "$work/key.p12" >/dev/null 2>&1

failed=0
printf '%-44s %-14s %4s %8s %8s %8s %s\n' file engine exit wall_s cpu_s peak_MB verdict
# run FILE ENGINE COMMAND...: one timed run; exit codes of a clean refusal count as fine,
# a signal or a sanitizer report does not.
run() {
    local file=$1 engine=$2
    shift 2
    local out=$work/out.txt
    /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" timeout 120 "$@" >"$out" 2>&1
    local rc=$?
    read -r wall user sys kb <"$work/time.txt" 2>/dev/null || { wall=0; user=0; sys=0; kb=0; }
    # /usr/bin/time prints a "Command exited with non-zero status" line first.
    if grep -q '^Command' "$work/time.txt"; then
        read -r wall user sys kb < <(tail -n 1 "$work/time.txt")
    fi
    local cpu mb verdict=ok
    cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
    mb=$(awk -v k="$kb" 'BEGIN { printf "%.0f", k / 1024 }')
    if [ "$rc" -ge 124 ] || grep -q 'Sanitizer\|runtime error:' "$out"; then
        verdict="FAIL (status $rc)"
        sed -n '1,20p' "$out" >&2
    elif [ "$rc" -ne 0 ] && grep -q 'completed successfully' "$out"; then
        # A failure told with the text of success names no cause.
        verdict="FAIL (success text)"
        sed -n '1,5p' "$out" >&2
    elif awk -v w="$wall" -v m="$max_seconds" 'BEGIN { exit !(w > m) }' || [ "$mb" -gt "$max_mb" ]; then
        verdict="OVER"
    fi
    [ "$verdict" = ok ] || failed=1
    printf '%-44s %-14s %4s %8s %8s %8s %s\n' "$file" "$engine" "$rc" "$wall" "$cpu" "$mb" "$verdict"
    rm -rf "$work"/o.* "$work"/o-*
}

while IFS= read -r -d '' path; do
    file=$(basename "$path")
    case "$file" in
    *.pdf)
        run "$file" info "$tool" info "$path"
        run "$file" text "$tool" text "$path"
        run "$file" render "$tool" render "$path" "$work/o.png" --pages all
        run "$file" render-tiff "$tool" render "$path" "$work/o.tif" --pages all --format tiff
        run "$file" pdfa-validate "$tool" pdfa-validate "$path"
        run "$file" pdfa-convert "$tool" pdfa-convert "$path" "$work/o.pdf"
        for profile in web print archive minimal-size mrc; do
            run "$file" "opt-$profile" "$tool" optimize "$path" "$work/o.pdf" --profile "$profile"
        done
        run "$file" merge "$tool" merge "$work/o.pdf" "$path" "$path"
        run "$file" obfuscate "$tool" obfuscate "$path" "$work/o.pdf"
        if [ -f "$work/key.p12" ]; then
            run "$file" sign "$tool" sign "$path" "$work/o.pdf" --p12 "$work/key.p12" --p12-password secret
        fi
        run "$file" verify "$tool" verify "$path"
        ;;
    *.jpg | *.jpeg | *.jp2 | *.png | *.tif | *.tiff)
        run "$file" img2pdf "$tool" img2pdf "$work/o.pdf" "$path"
        run "$file" img2pdf-pdfa "$tool" img2pdf "$work/o.pdf" "$path" --pdfa 2b
        ;;
    *.bin)
        # Fuzz inputs: the target is named by the file name's first word.
        target=
        case "$file" in
        ren_geometry_*) target=ren_geometry_fuzz ;;
        ren_image_*) target=ren_image_fuzz ;;
        ren_pattern_*) target=ren_pattern_fuzz ;;
        pdfa_stencil_*) target=pdfa_stencil_fuzz ;;
        pdfstreamdecode_*) target=pdfstreamdecode_fuzz ;;
        esac
        exe=$(find "$build" -name "$target" -type f -perm -u+x 2>/dev/null | sort | head -n 1)
        if [ -z "$target" ] || [ -z "$exe" ]; then
            printf '%-44s %-14s %s\n' "$file" "${target:-?}" "no fuzz target built"
            failed=1
            continue
        fi
        run "$file" "$target" "$exe" -runs=1 "$path"
        ;;
    esac
done < <(find "$hostile" -mindepth 1 -maxdepth 1 ! -name '.*' -print0 | sort -z)
exit $failed
