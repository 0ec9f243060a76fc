local size = tonumber(arg[1]) or 1000000
local function inc(n)
  return n + 1
end
local n = 0
for _ = 1, size do n = inc(n) end
print(n)
