#!/bin/sh
# Signs one update file for the update answer, with the maker's Ed25519 key (openssl 3).
#
#   scripts/sign-update.sh KEY.pem NAME VERSION FILE   prints the signature attribute's value
#   scripts/sign-update.sh --public-key KEY.pem         prints the public key to build with
#                                                       (-DQUILLMAR_UPDATE_PUBLIC_KEY=...)
#
# NAME is what the url element names the file: its zip attribute for an archive, else its
# name attribute, else the file name at the end of its URL. VERSION is the answer's version
# text, exactly. What is signed, each line ending in LF:
#   quillmar-update
#   NAME
#   VERSION
#   the SHA-256 of FILE in 64 lower-case hexadecimal digits
# Make a key once with: openssl genpkey -algorithm ed25519 -out release-key.pem
set -eu

if [ "${1:-}" = "--public-key" ] && [ $# -eq 2 ]; then
  # The DER form of a public key ends with its 32 raw bytes.
  openssl pkey -in "$2" -pubout -outform DER | tail -c 32 | openssl base64 -A
  echo
  exit 0
fi
if [ $# -ne 4 ]; then
  echo "usage: $0 KEY.pem NAME VERSION FILE | --public-key KEY.pem" >&2
  exit 2
fi
key=$1 name=$2 version=$3 file=$4
case "$name$version" in
  *"
"*) echo "a name or version with a line end cannot be signed" >&2; exit 2 ;;
esac

digest=$(openssl dgst -sha256 -r "$file" | cut -d ' ' -f 1)
message=$(mktemp)
signature=$(mktemp)
trap 'rm -f "$message" "$signature"' EXIT
printf 'quillmar-update\n%s\n%s\n%s\n' "$name" "$version" "$digest" > "$message"
openssl pkeyutl -sign -inkey "$key" -rawin -in "$message" -out "$signature"
openssl base64 -A -in "$signature"
echo
