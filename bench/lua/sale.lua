-- One sale per two requests on each connection: POST /api/v1/orders with the body in BENCH_BODY,
-- then POST /api/v1/payments paying the new order's BENCH_AMOUNT with method BENCH_METHOD.
-- Run with as many threads as connections: the state below belongs to the thread's one connection.
local headers = {
    ["Content-Type"] = "application/json",
    ["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN"),
}
-- BENCH_KEYS=1: every request carries an Idempotency-Key of its own.
local keyed = os.getenv("BENCH_KEYS") == "1"
local order_body = os.getenv("BENCH_BODY")
local method = os.getenv("BENCH_METHOD")
local amount = os.getenv("BENCH_AMOUNT")
local order_id = nil

-- Keys unique across threads and runs: the run's start and the thread's number, then a count.
math.randomseed(os.time())
local run = tostring(os.time()) .. "-" .. tostring(math.random(1, 1000000000))
local threads = 0
function setup(thread)
    threads = threads + 1
    thread:set("key_prefix", "sale-" .. run .. "-" .. threads .. "-")
end
local sent = 0

local function with_key()
    if not keyed then return headers end
    sent = sent + 1
    return {
        ["Content-Type"] = headers["Content-Type"],
        ["Authorization"] = headers["Authorization"],
        ["Idempotency-Key"] = key_prefix .. sent,
    }
end

request = function()
    if order_id then
        local body = '{"order_id":"' .. order_id .. '","payment_method_id":"' .. method .. '","amount":' .. amount .. '}'
        return wrk.format("POST", "/api/v1/payments", with_key(), body)
    end
    return wrk.format("POST", "/api/v1/orders", with_key(), order_body)
end

response = function(status, _, body)
    if order_id then
        order_id = nil
    elseif status == 200 then
        order_id = body:match('"data":{"id":"([0-9a-f%-]+)"')
    end
end
