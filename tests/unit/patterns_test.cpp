#include <gtest/gtest.h>

#include "util/uuid.hpp"
#include "validator/patterns.hpp"

using namespace pos;

TEST(PatternsTest, Email) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"first.last+tag@mail.example.co", true}, {"a_b%c-d@x-y.com", true}, {"user@localhost", false},
                 {"user@example.c", false}, {"us er@example.com", false}, {"user@exa mple.com", false},
                 {"@example.com", false}, {"user@@example.com", false}, {"user@example.c0m", false},
                 {"user@.com", false}, {"user@..com", true}};
    for (const auto& c : cases) EXPECT_EQ(validator::isValidEmail(c.text), c.ok) << c.text;
}

TEST(PatternsTest, Phone) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"+6281234567890", true}, {"62812345678", true}, {"08123456789", false},
                 {"1234567890123456", false}, {"+1", false}, {"12", true}, {"+12-34", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(validator::isValidPhone(c.text), c.ok) << c.text;
}

TEST(UuidTest, AcceptsFourFormsWritesCanonicalLowerCase) {
    const std::string canonical = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    for (std::string form : {canonical, std::string("urn:uuid:") + canonical, std::string("URN:UUID:") + canonical,
                             "{" + canonical + "}", std::string("6BA7B8109DAD11D180B400C04FD430C8")}) {
        auto u = Uuid::Parse(form);
        ASSERT_TRUE(u.has_value()) << form;
        EXPECT_EQ(u->String(), canonical);
    }
    for (const char* bad : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810x9dad-11d1-80b4-00c04fd430c8",
                            "{6ba7b810-9dad-11d1-80b4-00c04fd430c8", "zba7b810-9dad-11d1-80b4-00c04fd430c8"})
        EXPECT_FALSE(Uuid::Parse(bad).has_value()) << bad;
    EXPECT_TRUE(Uuid::ParseOrNil("nope").IsNil());

    auto v4 = Uuid::NewV4();
    EXPECT_EQ(v4.String()[14], '4');
    EXPECT_NE(v4, Uuid::NewV4());
}

#include "validator/validation.hpp"

TEST(TrimTest, UnicodeWhiteSpace) {
    EXPECT_EQ(validator::Trim(" \t\n a b \r\n"), "a b");
    EXPECT_EQ(validator::Trim("\xc2\xa0name\xe3\x80\x80"), "name");  // no-break and ideographic spaces
    EXPECT_TRUE(validator::IsBlank("\xe2\x80\x83\xc2\xa0 "));
    EXPECT_FALSE(validator::IsBlank("\xc3\xa9"));  // é is not space
    EXPECT_EQ(validator::Trim("caf\xc3\xa9 "), "caf\xc3\xa9");
}
