#pragma once
// One libcurl transfer driven from a fiber: the easy handle runs on a multi handle of its own
// whose sockets sit in a private epoll set, which the fiber waits on like any descriptor, so the
// I/O thread serves other requests meanwhile. Used by the object-store client and the webhook
// sender.
#include <curl/curl.h>

#include <atomic>
#include <chrono>

#include "util/fiber.hpp"

namespace pos::client {

class CurlTransfer {
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // The transfer's own result; CURLE_OPERATION_TIMEDOUT when `until` came first. When `cancel`
    // turns true (checked every 100 ms) the transfer is abandoned with CURLE_ABORTED_BY_CALLBACK
    // and `*cancelled` set.
    CURLcode Run(CURL* easy, std::chrono::steady_clock::time_point until,
                 const std::atomic<bool>* cancel = nullptr, bool* cancelled = nullptr);

private:
    CURLcode Drive(std::chrono::steady_clock::time_point until, const std::atomic<bool>* cancel,
                   bool* cancelled);
    static int OnSocket(CURL*, curl_socket_t s, int what, void* self, void*);
    static int OnTimer(CURLM*, long timeout_ms, void* self);

    CURLM* multi_;
    int epoll_;
    fiber::FdRegistration reg_;
    long timeout_ms_ = -1;
};

}  // namespace pos::client
