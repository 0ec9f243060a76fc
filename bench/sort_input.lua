local size = tonumber(arg[1]) or 1000000
local b = {}
local x = 1
for i = 1, size do
  x = (x * 1105 + 12345) % 1048576
  b[#b + 1] = x
end
print(string.format("%d %d", #b, x))
