#!/usr/bin/env bash
# Installs Tavlo into a prefix whose path has a space and characters the
# desktop entry must quote, and checks what the desktop needs of it: a valid
# desktop entry whose Exec= starts the installed program, valid AppStream
# metadata, the icons and the manual page.
set -euo pipefail
build_dir="$1"
command -v desktop-file-validate >/dev/null || { echo "desktop-file-validate missing: skipped"; exit 77; }
command -v appstreamcli >/dev/null || { echo "appstreamcli missing: skipped"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/a prefix \$with \"quotes\" 100%"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null

entry="$(ls "$prefix"/share/applications/*.desktop)"
desktop-file-validate "$entry"
validation="$(appstreamcli validate --no-net "$prefix"/share/metainfo/*.metainfo.xml 2>&1)" ||
  { echo "$validation"; exit 1; }
! grep '^[EW]:' <<<"$validation" || { echo "FAIL: AppStream errors or warnings"; exit 1; }
id="$(basename "$entry" .desktop)"
for icon in scalable/apps/$id.svg 16x16/apps/$id.png 48x48/apps/$id.png 256x256/apps/$id.png; do
  [ -s "$prefix/share/icons/hicolor/$icon" ] || { echo "FAIL: no icon $icon"; exit 1; }
done
zcat "$prefix/share/man/man1/tavlo.1.gz" | grep -q -- 'snapshot' || { echo "FAIL: no manual page"; exit 1; }

# Exec= read back as desktop entries are read (string escapes,
# then the quoting rules), and run: it must be the installed program.
exec_line="$(sed -n 's/^Exec=//p' "$entry")"
program="$(perl -e '
  my $value = shift;
  # the string level: \s \n \t \r \\
  my %escapes = (s => " ", n => "\n", t => "\t", r => "\r");
  $value =~ s/\\(.)/exists $escapes{$1} ? $escapes{$1} : $1/ge;
  # the first argument, with the quoting rules, and %% as %
  my $arg;
  if ($value =~ /^"((?:[^"\\]|\\.)*)"/) {
    ($arg = $1) =~ s/\\(.)/$1/g;
  } else {
    ($arg) = split / /, $value;
  }
  $arg =~ s/%%/%/g;
  print $arg;
' "$exec_line")"
[ "$program" = "$prefix/bin/tavlo" ] || { echo "FAIL: Exec= names '$program', not '$prefix/bin/tavlo'"; exit 1; }
"$program" --version | grep -q '^Tavlo ' || { echo "FAIL: '$program' --version"; exit 1; }
echo PASS
