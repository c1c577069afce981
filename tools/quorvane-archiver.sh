#!/usr/bin/env bash
# quorvane-archiver: the back-up archiver Quorvane starts on the way out, called as
#   quorvane-archiver -u -&rP a:\purback.zip *.*
# in the data root. The drive-A: archive becomes purback.zip in the back-up directory
# ($QUORVANE_BACKUP_DIR, default ~/purchase-backup), updated with Info-ZIP zip from the
# files of the working directory and below, with their relative paths. Quorvane appends
# what it writes to purback.log beside the archive.
# Before the update the archive as it was is copied to NAME-DATE-TIME.zip beside it, keeping the
# newest $QUORVANE_BACKUP_KEEP (default 5) such copies, so one bad back-up never replaces the
# only good one.
# Exits with zip's status (12: nothing to do, the archive was already up to date).
set -u

usage() {
  echo "usage: quorvane-archiver [-u] [-&rP] a:\\ARCHIVE.ZIP [*.* | FILE...]" >&2
  exit 16
}

update=0
recurse=0
archive=""
patterns=()
for arg in "$@"; do
  if [ -z "$archive" ]; then
    case "$arg" in
      -u) update=1; continue ;;
      -\&rP | -rP | -r) recurse=1; continue ;;
      -*) usage ;;
    esac
    archive="$arg"
  else
    patterns+=("$arg")
  fi
done
[ -n "$archive" ] || usage
[ ${#patterns[@]} -gt 0 ] || patterns=("*.*")

backup_dir="${QUORVANE_BACKUP_DIR:-${HOME:-.}/purchase-backup}"
# The drive letter and any DOS directories are dropped: the back-up directory is the diskette.
name="${archive##*[\\/:]}"
[ -n "$name" ] || usage

here="$(pwd -P)"
target_dir="$(realpath -m -- "$backup_dir")"
# An archive inside the tree it backs up would be swallowed by its own next update.
case "$target_dir/" in
  "$here"/*)
    echo "quorvane-archiver: the back-up directory $target_dir lies inside $here" >&2
    exit 16 ;;
esac
if ! mkdir -p -- "$target_dir"; then
  echo "quorvane-archiver: cannot create the back-up directory $target_dir" >&2
  exit 15
fi

zip_options=()
[ "$update" = 1 ] && zip_options+=(-u)
[ "$recurse" = 1 ] && zip_options+=(-r)
# *.* is every file, as on the diskette's home system; other patterns are taken as given.
names=()
shopt -s nullglob
for p in "${patterns[@]}"; do
  if [ "$p" = "*.*" ] || [ "$p" = "*" ]; then
    if [ "$recurse" = 1 ]; then names+=(.); else names+=(*); fi
  else
    names+=("$p")
  fi
done
[ ${#names[@]} -gt 0 ] || { echo "quorvane-archiver: no files to back up" >&2; exit 12; }

keep="${QUORVANE_BACKUP_KEEP:-5}"
case "$keep" in '' | *[!0-9]*) echo "quorvane-archiver: QUORVANE_BACKUP_KEEP is not a number: $keep" >&2; exit 16 ;; esac
archive_path="$target_dir/$name"
stem="${name%.*}"
ext="${name#"$stem"}"
copy=""
if [ -f "$archive_path" ] && [ "$keep" -gt 0 ]; then
  # Fixed-width stamps: the names sort as the copies were made.
  copy="$target_dir/$stem-$(date +%Y%m%d-%H%M%S-%N)$ext"
  cp -p -- "$archive_path" "$copy" || { echo "quorvane-archiver: cannot copy $archive_path" >&2; exit 15; }
fi

# The instance lock, the half-written files of an interrupted rewrite and a back-up log
# left in the data directory are not data.
zip "${zip_options[@]}" "$target_dir/$name" "${names[@]}" \
  -x .quorvane.lock '*.new' data/sysmaint.tmp purback.log
status=$?
# An archive that did not change needs no copy; beyond the newest $keep copies, the oldest go.
[ "$status" = 12 ] && [ -n "$copy" ] && rm -f -- "$copy"
copies=("$target_dir/$stem"-[0-9]*"$ext")
for ((i = 0; i < ${#copies[@]} - keep; i++)); do rm -f -- "${copies[i]}"; done
exit "$status"
