local size = tonumber(arg[1]) or 1000000
local function find_first(limit)
  for i = 1, 10 do
    if i == limit then return i end
  end
  return 0
end
local n = 0
for k = 1, size do n = n + find_first(3) end
print(n)
