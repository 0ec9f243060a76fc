# Named so that it does not shadow the base64 module it imports.
import base64
import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 6553600

data = bytes.fromhex("00FF7F80DEADBEEF") * size
text = base64.b64encode(data)
back = base64.b64decode(text)
print(len(text), len(back), "true" if back == data else "false")
