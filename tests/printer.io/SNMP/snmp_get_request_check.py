import sys
from pyasn1.codec.ber import decoder
from pyasn1.codec.der import encoder
from pyasn1_modules import rfc1157

path, kind, community, enterprise, command = sys.argv[1:6]
data = open(path, 'rb').read()
cmd = bytes.fromhex(command)
msg, rest = decoder.decode(data, asn1Spec=rfc1157.Message())
assert rest == b'', 'trailing bytes'
assert int(msg['version']) == 0, 'version'
assert bytes(msg['community']) == community.encode(), 'community'
pdus = msg['data']
assert pdus.getName() == 'get-request', pdus.getName()
pdu = pdus['get-request']
assert int(pdu['request-id']) == (2 if kind == 'remote' else 1), 'request-id'
assert int(pdu['error-status']) == 0 and int(pdu['error-index']) == 0, 'error fields'
bindings = pdu['variable-bindings']
assert len(bindings) == 1, 'bindings'
E = int(enterprise)
n = len(cmd)
if kind == 'remote':
    want = (1, 3, 6, 1, 4, 1, E, 1, 2, 2, 40, 1, 1, 2, (n + 3) % 256, 8, (n >> 8) & 255, n & 255) + tuple(cmd)
else:
    want = (1, 3, 6, 1, 4, 1, E, 1, 2, 2, 44, 1, 1, 2, 1) + tuple(cmd)
assert tuple(bindings[0]['name']) == want, 'oid'
value = bindings[0]['value']
assert value.getName() == 'simple' and value['simple'].getName() == 'empty', 'value NULL'
assert encoder.encode(msg) == data, 'not minimal DER'
