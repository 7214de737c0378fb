-- wrk script for the support desk: 50 threads, one per connection in turn.
-- MODE (environment): "post" posts messages, "fetch" fetches threads, "mixed" alternates.
local mode = os.getenv("MODE") or "mixed"
local counter = 0

local function thread_id(n)
  return string.format("%08x-0000-4000-8000-%012x", n, n)
end

local function body(thread)
  return '{"threadId":"' .. thread .. '","appId":"pelliwick","topic":"question",' ..
    '"body":"The export stops at 80 %. Any idea? ☕","appVersion":"0.1.0","osVersion":"Linux 6.1.0",' ..
    '"isPro":true,"diagnostics":{"appVersion":"0.1.0","buildNumber":"1","osVersion":"Linux 6.1.0",' ..
    '"deviceModel":"PC","locale":"en_US","isPro":true}}'
end

request = function()
  counter = counter + 1
  local thread = thread_id(counter % 50 + 1)
  local post = mode == "post" or (mode == "mixed" and counter % 2 == 0)
  if post then
    return wrk.format("POST", "/v1/feedback/messages", {["Content-Type"] = "application/json"}, body(thread))
  end
  return wrk.format("GET", "/v1/feedback/threads/" .. thread .. "?appId=pelliwick", {["Accept"] = "application/json"})
end

local errors = 0
response = function(status, headers, body)
  if status ~= 200 and status ~= 201 then errors = errors + 1 end
end

done = function(summary, latency, requests)
  io.write(string.format("%s: %.0f requests/s, p50 %.2f ms, p99 %.2f ms, max %.2f ms, non-2xx %d, socket errors %d\n",
    mode, summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, latency.max / 1000, summary.errors.status,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
