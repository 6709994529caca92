# Writes an SNMPv1 GetResponse whose one binding holds an OCTET STRING, encoded by pyasn1.
# Arguments: output path, community, request-id, error-status, value as hex.
import sys
from pyasn1.codec.ber import encoder
from pyasn1_modules import rfc1157

path, community, request_id, error_status, value = sys.argv[1:6]
binding = rfc1157.VarBind()
binding['name'] = (1, 3, 6, 1, 4, 1, 16383, 1, 2, 2, 40, 1, 1, 2)
binding['value']['simple']['string'] = bytes.fromhex(value)
pdu = rfc1157.GetResponsePDU()
pdu['request-id'] = int(request_id)
pdu['error-status'] = int(error_status)
pdu['error-index'] = 0
pdu['variable-bindings'].append(binding)
msg = rfc1157.Message()
msg['version'] = 0
msg['community'] = community.encode()
msg['data']['get-response'] = pdu
open(path, 'wb').write(encoder.encode(msg))
