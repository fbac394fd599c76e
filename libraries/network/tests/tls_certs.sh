# Makes a test CA and server certificates in the folder given: good (for
# localhost and 127.0.0.1), wrong (another name), expired, stranger
# (self-signed, from no known authority) and cnonly (127.0.0.1 named only
# in its subject's common name, without subjectAltName).
set -e
cd "$1"
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 -subj "/CN=Test CA" -addext "basicConstraints=critical,CA:true" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
mk() { # name san
  openssl req -newkey rsa:2048 -nodes -keyout $1.key -out $1.csr -subj "/CN=$1" -addext "subjectAltName=$2" 2>/dev/null
}
mk good "DNS:localhost,IP:127.0.0.1"
mk wrong "DNS:other.example"
mk expired "DNS:localhost,IP:127.0.0.1"
printf '[ext]\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n' > good.ext
printf '[ext]\nsubjectAltName=DNS:other.example\n' > wrong.ext
openssl x509 -req -in good.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out good.pem -days 30 -extfile good.ext -extensions ext 2>/dev/null
openssl x509 -req -in wrong.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out wrong.pem -days 30 -extfile wrong.ext -extensions ext 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout cnonly.key -out cnonly.csr -subj "/CN=127.0.0.1" 2>/dev/null
openssl x509 -req -in cnonly.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out cnonly.pem -days 30 2>/dev/null
: > index.txt
echo 1000 > serial
cat > ca.cnf <<CNF
[ca]
default_ca = d
[d]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = p
copy_extensions = copy
[p]
commonName = supplied
CNF
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr -out expired.pem -startdate 20200101000000Z -enddate 20200201000000Z -notext 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout stranger.key -out stranger.pem -days 30 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
