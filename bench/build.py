import sys

size = int(sys.argv[1]) if len(sys.argv) > 1 else 1000000

b = []
for i in range(1, size + 1):
    b.append(i)
print(len(b))
