local size = tonumber(arg[1]) or 1000000
local b = {}
for i = 1, size do b[#b + 1] = i end
print(#b)
