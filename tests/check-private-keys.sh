#!/usr/bin/env bash
# scripts/check-private-keys: this checkout holds no private key, and a
# repository that tracks one fails the check, naming the file.
set -uo pipefail
source=${1:-$(dirname "$0")/..}
check="$source/scripts/check-private-keys"
"$check" "$source" || exit 1

scratch=$(mktemp -d)
plain=$(mktemp -d)
trap 'rm -rf "$scratch" "$plain"' EXIT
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

# A binary key by its name, and an SSH2 key by its header, tracked alone.
openssl genpkey -algorithm ed25519 -outform DER -out "$scratch/tls.key" 2>/dev/null
printf '%s\nAAAA\n' '---- BEGIN SSH2 ENCRYPTED PRIVATE'' KEY ----' >"$scratch/exported.txt"
for key in tls.key exported.txt; do
    git -C "$scratch" rm -q --cached --ignore-unmatch signing.pem tls.key exported.txt
    git -C "$scratch" add "$key"
    "$check" "$scratch" >/dev/null 2>&1 && { echo "a tracked $key passed the check"; exit 1; }
done

# Without git: a build tree's own key, whatever its folder's name, is no
# file of the repository's; one beside the sources is.
mkdir -p "$plain/out"
echo "nothing here" >"$plain/notes.txt"
touch "$plain/out/CMakeCache.txt"
cp "$scratch/signing.pem" "$plain/out/connector-key.pem"
"$check" "$plain" >/dev/null || { echo "a build tree's key failed the check"; exit 1; }
cp "$scratch/tls.key" "$plain/"
"$check" "$plain" >/dev/null 2>&1 && { echo "a key beside the sources passed the check"; exit 1; }
echo "ok"
