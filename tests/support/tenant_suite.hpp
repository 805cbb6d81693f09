#pragma once
// One in-process server and two tenants shared by every test of a suite: the tenant under test
// and another organization whose records must stay out of reach.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace pos::testing {

template <class Suite>
class TenantSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::function<void(config::Config&)> configure;
        // A suite that needs other settings declares `static void Configure(config::Config&)`.
        if constexpr (requires(config::Config & c) { Suite::Configure(c); })
            configure = [](config::Config& c) { Suite::Configure(c); };
        server_ = new TestServer({}, LogLevel(), configure);
        tenant_ = new SeededTenant(SeedTenant(*server_));
        other_ = new SeededTenant(SeedTenant(*server_));
    }
    static void TearDownTestSuite() {
        delete other_;
        delete tenant_;
        delete server_;
        other_ = tenant_ = nullptr;
        server_ = nullptr;
    }
    // A suite that reads the log lines declares `static constexpr const char* kLogLevel = "info";`.
    static std::string LogLevel() {
        if constexpr (requires { Suite::kLogLevel; }) {
            return Suite::kLogLevel;
        } else {
            return "error";
        }
    }

    inline static TestServer* server_ = nullptr;
    inline static SeededTenant* tenant_ = nullptr;
    inline static SeededTenant* other_ = nullptr;
    std::unique_ptr<HttpClient> client_ = server_->Client();
};

}  // namespace pos::testing
