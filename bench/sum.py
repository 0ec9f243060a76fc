import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 10000000

i = 0
s = 0
while i < size:
    i = i + 1
    s = s + i
# Vek's sum overflows its 32-bit integers into a float, printed as "N.0".
print(float(s) if s > 2147483647 else s)
