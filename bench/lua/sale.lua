-- One sale per two requests on each connection: POST /api/v1/orders with the body in BENCH_BODY,
-- then POST /api/v1/payments paying the new order's BENCH_AMOUNT with method BENCH_METHOD.
-- Run with as many threads as connections: the state below belongs to the thread's one connection.
local headers = {
    ["Content-Type"] = "application/json",
    ["Authorization"] = "Bearer " .. os.getenv("BENCH_TOKEN"),
}
local order_body = os.getenv("BENCH_BODY")
local method = os.getenv("BENCH_METHOD")
local amount = os.getenv("BENCH_AMOUNT")
local order_id = nil

request = function()
    if order_id then
        local body = '{"order_id":"' .. order_id .. '","payment_method_id":"' .. method .. '","amount":' .. amount .. '}'
        return wrk.format("POST", "/api/v1/payments", headers, body)
    end
    return wrk.format("POST", "/api/v1/orders", headers, order_body)
end

response = function(status, _, body)
    if order_id then
        order_id = nil
    elseif status == 200 then
        order_id = body:match('"data":{"id":"([0-9a-f%-]+)"')
    end
end
