#!/usr/bin/env bash
# quorvane-archiver: the back-up archiver Quorvane starts on the way out, called as
#   quorvane-archiver -u -&rP a:\purback.zip *.*
# in the data root. The drive-A: archive becomes purback.zip in the back-up directory
# ($QUORVANE_BACKUP_DIR, default ~/purchase-backup), written anew with Info-ZIP zip from the
# files of the working directory and below, with their relative paths, so that it holds the
# data exactly as it is. The new archive is written beside the old one, tested, its list
# compared with the files, and only then renamed over it. Its comment records the data
# root; an archive of another root in the directory is never replaced. Quorvane appends what
# it writes to purback.log beside the archive.
# Before the replacement the archive as it was is copied to NAME-DATE-TIME.zip beside it,
# keeping the newest $QUORVANE_BACKUP_KEEP (default 5) such copies, so one bad back-up never
# replaces the only good one.
# Exits 0 when backed up, 12 when the archive already held the data exactly (nothing to do),
# zip's status when it failed, 16 for bad usage or an archive of another root, 15 when the
# back-up directory cannot be written, 17 when the new archive did not pass its checks.
set -u

# Ctrl-C, SIGTERM and SIGHUP are only noted (a trap that ran commands while the shell waits
# for a child can hang bash): the archiver stops at its next step and removes what it began.
stopped=""
trap 'stopped=130' INT
trap 'stopped=143' TERM
trap 'stopped=129' HUP
stop_if_asked() {
  if [ -n "$stopped" ]; then
    echo "quorvane-archiver: stopped by a signal; ${archive_path:-the archive} was left as it was" >&2
    exit "$stopped"
  fi
}

usage() {
  echo "usage: quorvane-archiver [-u] [-&rP] a:\\ARCHIVE.ZIP [*.* | FILE...]" >&2
  exit 16
}

recurse=0
archive=""
patterns=()
for arg in "$@"; do
  if [ -z "$archive" ]; then
    case "$arg" in
      -u) continue ;;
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
[ "$recurse" = 1 ] && zip_options+=(-r)
# -u is taken for the drive-A: call's sake: the archive is always written whole, as an update
# that trusts file times keeps newer data after a restore of older files.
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
label="quorvane data root: "
# The crash tests' stop points: QV_FAULT_STOP=STEP ends the archiver abruptly there.
reached() { if [ "${QV_FAULT_STOP:-}" = "$1" ]; then kill -KILL $$; fi; }

# The root an archive records, or nothing.
root_of() { unzip -zqq -- "$1" 2>/dev/null | sed -n "s/^$label//p" | head -n 1; }

if [ -f "$archive_path" ]; then
  other="$(root_of "$archive_path")"
  if [ -n "$other" ] && [ "$other" != "$here" ]; then
    echo "quorvane-archiver: $archive_path is the back-up of $other, not of $here; back this data up to another directory (--backup-to)" >&2
    exit 16
  fi
fi

# The new archive beside the old one until it has passed its checks; never left behind.
# A private directory beside the archive holds it and zip's own temporary file.
work="$target_dir/.$stem.new.$$"
rm -rf -- "$target_dir/.$stem.new."*
# The clean-up ignores the signals, so that one sent to the whole group cannot cut it short.
trap 'trap "" INT TERM HUP; rm -rf -- "$work"' EXIT
mkdir -- "$work" || { echo "quorvane-archiver: cannot write in $target_dir" >&2; exit 15; }
fresh="$work/$stem.zip"

# The instance lock, the half-written files of an interrupted rewrite or command, a back-up
# log left in the data directory and an unfinished restore are not data.
excludes=(.quorvane.lock '*.new' '*.new-??????' '.quorvane-pdf-??????' data/sysmaint.tmp purback.log)
printf '%s%s\n' "$label" "$here" | zip -z -b "$work" "${zip_options[@]}" "$fresh" "${names[@]}" -x "${excludes[@]}"
status=$?
stop_if_asked
[ "$status" = 0 ] || exit "$status"
# zip's temporary file was private; the archive gets the old one's permissions, or the umask's.
if [ -f "$archive_path" ]; then
  chmod --reference="$archive_path" -- "$fresh"
else
  chmod "$(printf '%o' $((0666 & ~$(umask))))" -- "$fresh"
fi

# The files an archive holds (names), and with their lengths and CRCs, in one order.
listing() { unzip -Z1 -- "$1" | grep -v '/$' | LC_ALL=C sort; }
contents() { unzip -v -- "$1" | awk 'NF >= 8 && length($7) == 8 && $7 !~ /[^0-9a-f]/ && $NF !~ /\/$/ { print $1, $7, $8 }' | LC_ALL=C sort; }
# The files zip was given: every file under the names (links followed, as zip does), less the excluded.
files_here() {
  local depth=()
  [ "$recurse" = 1 ] || depth=(-maxdepth 0)
  find -L "${names[@]}" "${depth[@]}" -type f ! -name .quorvane.lock ! -name '*.new' ! -name '*.new-??????' \
    ! -name '.quorvane-pdf-??????' ! -path ./data/sysmaint.tmp ! -path ./purback.log ! -path data/sysmaint.tmp \
    ! -path purback.log -print | sed 's|^\./||' | LC_ALL=C sort
}
if ! unzip -tqq -- "$fresh" >/dev/null; then
  echo "quorvane-archiver: the new archive failed its test; $archive_path was left as it was" >&2
  exit 17
fi
if [ "$(listing "$fresh")" != "$(files_here)" ]; then
  echo "quorvane-archiver: the new archive does not list the files of $here; $archive_path was left as it was" >&2
  diff <(listing "$fresh") <(files_here) >&2
  exit 17
fi
sync -- "$fresh" || { echo "quorvane-archiver: cannot write $fresh" >&2; exit 15; }
reached archiver.written
stop_if_asked

# An archive that already held the data exactly, of this root, is left as it is.
if [ -f "$archive_path" ] && [ "$(root_of "$archive_path")" = "$here" ] &&
   [ "$(contents "$archive_path")" = "$(contents "$fresh")" ]; then
  echo "quorvane-archiver: $archive_path already holds the data as it is"
  exit 12
fi

if [ -f "$archive_path" ] && [ "$keep" -gt 0 ]; then
  # Fixed-width stamps: the names sort as the copies were made.
  copy="$target_dir/$stem-$(date +%Y%m%d-%H%M%S-%N)$ext"
  cp -p -- "$archive_path" "$work/copy" && sync -- "$work/copy" && mv -- "$work/copy" "$copy" ||
    { echo "quorvane-archiver: cannot copy $archive_path" >&2; exit 15; }
  reached archiver.copied
fi
stop_if_asked
if ! mv -f -- "$fresh" "$archive_path" || ! sync -- "$target_dir"; then
  echo "quorvane-archiver: cannot put the new archive in place as $archive_path" >&2
  exit 15
fi
reached archiver.renamed
# Beyond the newest $keep copies, the oldest go.
copies=("$target_dir/$stem"-[0-9]*"$ext")
for ((i = 0; i < ${#copies[@]} - keep; i++)); do rm -f -- "${copies[i]}"; done
exit 0
