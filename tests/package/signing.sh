#!/usr/bin/env bash
# Sourced by the package tests: a throwaway certificate authority, a code-signing certificate and a
# time-stamping authority on loopback, and the check of a signed Windows file against that authority.

# signing_certificate DIR: makes the authority (DIR/ca.pem), a code-signing certificate it issued, as
# the PKCS#12 file and password file that scripts/sign-file.sh reads, and exports their names; and the
# certificate of a time-stamping authority it issued (DIR/tsa.pem, DIR/tsa.key), for timestamp_authority.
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
      -passout "file:$d/password" -out "$d/sign.p12" &&
    openssl req -newkey rsa:2048 -nodes -keyout "$d/tsa.key" -out "$d/tsa.csr" \
      -subj "/CN=Quillfen Test Time Stamps" 2>/dev/null &&
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' \
      >"$d/tsa.ext" &&
    openssl x509 -req -in "$d/tsa.csr" -CA "$d/ca.pem" -CAkey "$d/ca.key" -CAcreateserial -days 2 \
      -extfile "$d/tsa.ext" -out "$d/tsa.pem" 2>/dev/null || return 1
  rm -f "$d/sign.key" "$d/ca.key"
  export QF_SIGN_PKCS12=$d/sign.p12 QF_SIGN_PASSWORD_FILE=$d/password
  signing_dir=$d
  signing_authority=$d/ca.pem
}

# timestamp_authority: serves time stamps signed with the certificate that signing_certificate made, on
# a loopback port the system picks, and exports its address as QF_SIGN_TIMESTAMP_URL. The caller ends
# it: kill "$timestamp_authority_pid".
timestamp_authority() {
  local d=$signing_dir
  echo 01 >"$d/tsa.serial"
  printf '%s\n' '[tsa]' 'default_tsa = throwaway' '[throwaway]' "serial = $d/tsa.serial" \
    "signer_cert = $d/tsa.pem" "signer_key = $d/tsa.key" "certs = $d/ca.pem" 'signer_digest = sha256' \
    'digests = sha256, sha384, sha512' 'default_policy = 1.2.3.4.1' 'accuracy = secs:1' \
    'ess_cert_id_alg = sha256' >"$d/tsa.cnf"
  python3 "$(dirname "${BASH_SOURCE[0]}")/timestamp_authority.py" "$d" &
  timestamp_authority_pid=$!
  local i
  for i in $(seq 40); do [ -s "$d/port" ] && break; sleep 0.25; done
  [ -s "$d/port" ] || return 1
  export QF_SIGN_TIMESTAMP_URL=http://127.0.0.1:$(cat "$d/port")
}

# signed_by_authority FILE [WHEN]: FILE carries an Authenticode signature that verifies against the
# authority, now or at the Unix time WHEN.
signed_by_authority() {
  osslsigncode verify -CAfile "$signing_authority" -TSA-CAfile "$signing_authority" ${2:+-time "$2"} \
    -in "$1" >"$signing_dir/verify.out" 2>&1 &&
    grep -q '^Signature verification: ok' "$signing_dir/verify.out"
}

# timestamped_by_authority FILE: so signed, and the signature carries a time stamp of the time-stamping
# authority that verifies.
timestamped_by_authority() {
  signed_by_authority "$1" &&
    grep -q '^Timestamp Server Signature verification: ok' "$signing_dir/verify.out"
}

# after_expiry: a Unix time at which the certificates of signing_certificate have expired.
after_expiry() { echo $(($(date +%s) + 3 * 86400)); }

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
