#!/usr/bin/env bash
# Sourced by the package tests: a throwaway certificate authority and code-signing certificate, and the
# check of a signed Windows file against that authority.

# signing_certificate DIR: makes the authority (DIR/ca.pem) and a code-signing certificate it issued, as
# the PKCS#12 file and password file that scripts/sign-file.sh reads, and exports their names.
signing_certificate() {
  local d=$1
  mkdir -p "$d"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$d/ca.key" -out "$d/ca.pem" -days 2 \
    -subj "/CN=Quillfen Test Authority" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null &&
    openssl req -newkey rsa:2048 -nodes -keyout "$d/sign.key" -out "$d/sign.csr" \
      -subj "/CN=Quillfen Test Publisher" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
      >"$d/sign.ext" &&
    openssl x509 -req -in "$d/sign.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial -days 2 \
      -extfile "$d/sign.ext" -out "$d/sign.pem" 2>/dev/null &&
    head -c 24 /dev/urandom | base64 >"$d/password" &&
    openssl pkcs12 -export -in "$d/sign.pem" -inkey "$d/sign.key" -certfile "$d/ca.pem" \
      -passout "file:$d/password" -out "$d/sign.p12" || return 1
  rm -f "$d/sign.key" "$d/ca.key"
  export QF_SIGN_PKCS12=$d/sign.p12 QF_SIGN_PASSWORD_FILE=$d/password
  signing_dir=$d
  signing_authority=$d/ca.pem
}

# signed_by_authority FILE: FILE carries an Authenticode signature that verifies against the authority.
signed_by_authority() {
  osslsigncode verify -CAfile "$signing_authority" -in "$1" >"$signing_dir/verify.out" 2>&1 &&
    grep -q '^Signature verification: ok' "$signing_dir/verify.out"
}

# tampered_copy_fails FILE: a copy of FILE with one byte of its code changed fails the check.
tampered_copy_fails() {
  local copy=$signing_dir/tampered-$(basename "$1")
  cp "$1" "$copy"
  # A byte well inside the file, away from the headers and the signature at its end.
  python3 -c 'import sys
data = bytearray(open(sys.argv[1], "rb").read())
data[len(data) // 3] ^= 0xFF
open(sys.argv[1], "wb").write(data)' "$copy" || return 1
  ! signed_by_authority "$copy"
}

# secrets_absent DIR...: neither the certificate's password nor a key or certificate file is found in DIR.
secrets_absent() {
  ! grep -rqF "$(cat "$QF_SIGN_PASSWORD_FILE")" "$@" &&
    [ -z "$(find "$@" \( -name '*.p12' -o -name '*.pfx' -o -name '*.key' -o -name '*.pem' \) -print -quit)" ]
}
