// Webhook signatures against the published Standard Webhooks example, secret
// sealing, and which addresses count as public targets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "webhook/sender.hpp"
#include "webhook/signing.hpp"

using namespace pos::webhook;

// The signature covers the message id, the timestamp and the body, so the body must match byte for
// byte, down to the space after the colon.
TEST(WebhookSigning, MatchesThePublishedExample) {
    auto key = SecretKey("whgxl_GkQU2h4JPWokZwrDPK2CPUAMx9UaZoTo");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(Sign(*key, "msg_p5jXN8AQM9LWM0D4loKWxJek", "1614265330", R"({"test": 2432232314})"),
              "v1,g0hM9SsE+OTPJTGt/tmIKtSyZlE3uFJELVlNIOLJ1OE=");
    // The same key without its prefix is refused rather than decoded.
    EXPECT_FALSE(SecretKey("MfUB1a5RAKbbLzoQBX0NTYUYj5MlDvLh").has_value());
    auto fresh = NewSecret();
    ASSERT_TRUE(fresh.starts_with("whsec_"));
    // A new secret must decode to 32 bytes; the published one above holds 24.
    EXPECT_EQ(SecretKey(fresh)->size(), 32u);
}

TEST(WebhookSigning, SealedSecretsOpenOnlyUnderTheirKey) {
    SecretBox box("configured key"), other("another key"), none("");
    const std::string secret = NewSecret();
    const std::string sealed = box.Seal(secret);
    // Skips the six characters of "whsec_", so the search is for the key part itself.
    EXPECT_EQ(sealed.find(secret.substr(6)), std::string::npos);
    EXPECT_NE(box.Seal(secret), sealed);  // a fresh nonce each time
    EXPECT_EQ(box.Open(sealed), secret);
    EXPECT_FALSE(other.Open(sealed).has_value());
    EXPECT_FALSE(none.Usable());
    std::string tampered = sealed;
    // Changes one character in the middle, choosing 'B' if it is already 'A', so the text is sure
    // to differ. Opening must then fail rather than return altered content.
    tampered[tampered.size() / 2] = tampered[tampered.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(box.Open(tampered).has_value());
}

TEST(WebhookTargets, OnlyGloballyRoutableAddressesArePublic) {
    struct Case {
        const char* address;
        bool is_public;
    };
    for (const auto& [text, expected] : std::vector<Case>{
             {"8.8.8.8", true},
             {"93.184.216.34", true},
             {"127.0.0.1", false},
             {"10.1.2.3", false},
             {"172.16.0.1", false},
             {"172.32.0.1", true},
             {"192.168.1.1", false},
             {"169.254.169.254", false},
             {"100.64.0.1", false},
             {"0.0.0.0", false},
             {"224.0.0.1", false},
             {"255.255.255.255", false},
             {"198.18.0.1", false},
             {"192.0.2.1", false},
             {"2606:4700::1111", true},
             {"::1", false},
             {"::", false},
             {"fe80::1", false},
             {"fc00::1", false},
             {"fd12::1", false},
             {"ff02::1", false},
             {"::ffff:127.0.0.1", false},
             {"::ffff:8.8.8.8", true},
             {"2001:db8::1", false},
             {"64:ff9b::a00:1", false},
             {"2002:7f00:1::", false},
         }) {
        SCOPED_TRACE(text);
        // Large enough and suitably aligned for either address family, and zeroed so that unset
        // fields such as the port are 0.
        sockaddr_storage ss{};
        // Only IPv6 text contains a colon. The family is set along with the address because a bare
        // `sockaddr` pointer carries no other sign of its kind.
        if (std::string_view(text).find(':') != std::string_view::npos) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            ASSERT_EQ(inet_pton(AF_INET6, text, &a->sin6_addr), 1);
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            ASSERT_EQ(inet_pton(AF_INET, text, &a->sin_addr), 1);
        }
        EXPECT_EQ(IsPublicAddress(reinterpret_cast<sockaddr*>(&ss)), expected);
    }
}
