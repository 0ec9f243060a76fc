import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 10000000

i = 0
while i < size:
    i = i + 1
print(i)
