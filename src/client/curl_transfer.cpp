/*
 * Bridges libcurl's event interface to a fiber's wait. libcurl reports through OnSocket which
 * sockets it wants watched and through OnTimer how long it may be left alone; these land in epoll_
 * and timeout_ms_, and Drive waits on both and hands back what happened. Run installs the
 * callbacks and surrounds Drive with adding and removing the easy handle, so the caller has its
 * handle back, detached, whichever way Drive ends.
 */
#include "client/curl_transfer.hpp"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>

namespace pos::client {

using Clock = std::chrono::steady_clock;
constexpr auto kCancelCheck = std::chrono::milliseconds(100);

CurlTransfer::CurlTransfer() : multi_(curl_multi_init()), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

CurlTransfer::~CurlTransfer() {
    // The multi handle goes first: closing its connections can still call OnSocket, which needs
    // epoll_ open.
    if (multi_) curl_multi_cleanup(multi_);
    if (epoll_ >= 0) ::close(epoll_);
}

CURLcode CurlTransfer::Run(CURL* easy, Clock::time_point until, const std::atomic<bool>* cancel,
                           bool* cancelled) {
    if (!multi_ || epoll_ < 0) return CURLE_OUT_OF_MEMORY;
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlTransfer::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlTransfer::OnTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK) return CURLE_FAILED_INIT;
    CURLcode result = Drive(until, cancel, cancelled);
    curl_multi_remove_handle(multi_, easy);
    return result;
}

CURLcode CurlTransfer::Drive(Clock::time_point until, const std::atomic<bool>* cancel, bool* cancelled) {
    int running = 1;
    // Nothing moves until this first kick, which makes libcurl start the transfer and ask for its
    // first socket or timer.
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    while (running > 0) {
        auto now = Clock::now();
        if (now >= until) return CURLE_OPERATION_TIMEDOUT;
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            if (cancelled) *cancelled = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        if (timeout_ms_ == 0) {
            // Cleared before the call, because libcurl may set a new timeout through OnTimer while
            // it runs.
            timeout_ms_ = -1;
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            continue;
        }
        auto wake = timeout_ms_ < 0 ? until : std::min(until, now + std::chrono::milliseconds(timeout_ms_));
        if (cancel) wake = std::min(wake, now + kCancelCheck);
        if (!fiber::WaitFd(epoll_, reg_, fiber::kReadable, wake)) {
            if (timeout_ms_ >= 0 && Clock::now() >= now + std::chrono::milliseconds(timeout_ms_)) {
                timeout_ms_ = -1;
                curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            }
            continue;
        }
        epoll_event events[8];
        // The zero timeout only collects what is ready by now, so the thread does not block here.
        int n = ::epoll_wait(epoll_, events, 8, 0);
        for (int i = 0; i < n; ++i) {
            int flags = 0;
            if (events[i].events & EPOLLIN) flags |= CURL_CSELECT_IN;
            if (events[i].events & EPOLLOUT) flags |= CURL_CSELECT_OUT;
            if (events[i].events & (EPOLLERR | EPOLLHUP)) flags |= CURL_CSELECT_ERR;
            curl_multi_socket_action(multi_, events[i].data.fd, flags, &running);
        }
    }
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left))
        if (msg->msg == CURLMSG_DONE) return msg->data.result;
    return CURLE_OK;
}

int CurlTransfer::OnSocket(CURL*, curl_socket_t s, int what, void* self, void*) {
    int epfd = static_cast<CurlTransfer*>(self)->epoll_;
    if (what == CURL_POLL_REMOVE) {
        ::epoll_ctl(epfd, EPOLL_CTL_DEL, s, nullptr);
        return 0;
    }
    epoll_event ev{};
    ev.data.fd = s;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT) ev.events |= EPOLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT) ev.events |= EPOLLOUT;
    // libcurl does not say whether it named this socket before, so a change is tried first, and
    // the socket is added when that fails because the set does not hold it yet.
    if (::epoll_ctl(epfd, EPOLL_CTL_MOD, s, &ev) != 0) ::epoll_ctl(epfd, EPOLL_CTL_ADD, s, &ev);
    return 0;
}

int CurlTransfer::OnTimer(CURLM*, long timeout_ms, void* self) {
    static_cast<CurlTransfer*>(self)->timeout_ms_ = timeout_ms;
    return 0;
}

}  // namespace pos::client
