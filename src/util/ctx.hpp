#pragma once
// What every layer is handed for one request: who calls, where its log lines go, and by when
// it must be answered.
#include <chrono>
#include <string>

#include "logger/logger.hpp"
#include "util/uuid.hpp"

namespace pos {

using Deadline = std::chrono::steady_clock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// Snapshot of who is calling, as the guard and the descriptive headers left it.
struct ContextInfo {
    std::string CorrelationID;
    Uuid UserID;
    Uuid OrganizationID;  // only ever the authenticated organization
    std::string OutletID;
    std::string AppVersion;
    std::string AppID;
    std::string AppType;
    std::string Platform;
    std::string DeviceOS;
    std::string UserLocale;
    std::string UserRole;
};

struct Ctx {
    ContextInfo caller;
    logger::ContextLogger log;  // carries the correlation id and the request fields
    Deadline deadline = kNoDeadline;

    bool Expired() const { return std::chrono::steady_clock::now() >= deadline; }
};

// For work outside a request (start-up, tools, tests): no caller, no deadline.
inline const Ctx& Background() {
    static const Ctx ctx;
    return ctx;
}

}  // namespace pos
