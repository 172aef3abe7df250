#!/usr/bin/env bash
# scripts/check-private-keys: this checkout holds no private key, and a
# repository that tracks one fails the check, naming the file.
set -uo pipefail
source=${1:-$(dirname "$0")/..}
check="$source/scripts/check-private-keys"
"$check" "$source" || exit 1

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
git -C "$scratch" init -q
echo "nothing here" >"$scratch/notes.txt"
# Written in two, so this script is not a file holding one itself.
printf '%s\nMIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7\n%s\n' \
    '-----BEGIN PRIVATE'' KEY-----' '-----END PRIVATE'' KEY-----' >"$scratch/signing.pem"
git -C "$scratch" add notes.txt
"$check" "$scratch" >/dev/null || { echo "a clean repository failed the check"; exit 1; }
git -C "$scratch" add signing.pem
said=$("$check" "$scratch" 2>&1) && { echo "a tracked key passed the check"; exit 1; }
grep -q 'signing.pem' <<<"$said" || { echo "the check did not name the file: $said"; exit 1; }
echo "ok"
