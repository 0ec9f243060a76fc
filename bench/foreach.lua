local size = tonumber(arg[1]) or 1000000
local b = {}
for i = 1, size do b[i] = 1 end
local n = 0
for _ = 1, 3 do
  for _, x in ipairs(b) do n = n + x end
end
print(n)
