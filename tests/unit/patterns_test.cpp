/*
 * Checks the text rules for emails, phone numbers, UUIDs and white space, mostly through tables of
 * accepted and refused input. The UUID tests also draw random identifiers and look for repeats,
 * including across a fork, where parent and child start from the same memory.
 */
#include "validator/patterns.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

#include "util/uuid.hpp"

using namespace pos;

// The part after the last dot must be at least two letters, which refuses .c and .c0m. Something
// must stand before that dot: in "user@..com" the first dot fills that place and the address
// passes, while "user@.com" has nothing there.
TEST(PatternsTest, Email) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"first.last+tag@mail.example.co", true},
                 {"a_b%c-d@x-y.com", true},
                 {"user@localhost", false},
                 {"user@example.c", false},
                 {"us er@example.com", false},
                 {"user@exa mple.com", false},
                 {"@example.com", false},
                 {"user@@example.com", false},
                 {"user@example.c0m", false},
                 {"user@.com", false},
                 {"user@..com", true}};
    for (const auto& c : cases) EXPECT_EQ(validator::isValidEmail(c.text), c.ok) << c.text;
}

// A plus sign is optional, the first digit can't be 0, and separators are refused. Two digits are
// enough and 16 are too many.
TEST(PatternsTest, Phone) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"+6281234567890", true},
                 {"62812345678", true},
                 {"08123456789", false},
                 {"1234567890123456", false},
                 {"+1", false},
                 {"12", true},
                 {"+12-34", false},
                 {"", false}};
    for (const auto& c : cases) EXPECT_EQ(validator::isValidPhone(c.text), c.ok) << c.text;
}

TEST(UuidTest, AcceptsFourFormsWritesCanonicalLowerCase) {
    const std::string canonical = "6ba7b810-9dad-11d1-80b4-00c04fd430c8";
    for (std::string form :
         {canonical, std::string("urn:uuid:") + canonical, std::string("URN:UUID:") + canonical,
          "{" + canonical + "}", std::string("6BA7B8109DAD11D180B400C04FD430C8")}) {
        auto u = Uuid::Parse(form);
        ASSERT_TRUE(u.has_value()) << form;
        EXPECT_EQ(u->String(), canonical);
    }
    // In order: empty text, one digit short, an x in place of a dash, a brace left open, and a
    // letter that isn't hexadecimal.
    for (const char* bad : {"", "6ba7b810-9dad-11d1-80b4-00c04fd430c", "6ba7b810x9dad-11d1-80b4-00c04fd430c8",
                            "{6ba7b810-9dad-11d1-80b4-00c04fd430c8", "zba7b810-9dad-11d1-80b4-00c04fd430c8"})
        EXPECT_FALSE(Uuid::Parse(bad).has_value()) << bad;
    EXPECT_TRUE(Uuid::ParseOrNil("nope").IsNil());

    auto v4 = Uuid::NewV4();
    // Position 14 is the first character after the second dash, where a UUID carries its version.
    EXPECT_EQ(v4.String()[14], '4');
    EXPECT_NE(v4, Uuid::NewV4());
}

#include "validator/validation.hpp"

// White space is recognised by character and not by byte, as the no-break space takes two bytes
// and the ideographic one three. The last case ends in é, whose bytes must survive when the space
// after it goes.
TEST(TrimTest, UnicodeWhiteSpace) {
    EXPECT_EQ(validator::Trim(" \t\n a b \r\n"), "a b");
    EXPECT_EQ(validator::Trim("\xc2\xa0name\xe3\x80\x80"), "name");  // no-break and ideographic spaces
    EXPECT_TRUE(validator::IsBlank("\xe2\x80\x83\xc2\xa0 "));
    EXPECT_FALSE(validator::IsBlank("\xc3\xa9"));  // é is not space
    EXPECT_EQ(validator::Trim("caf\xc3\xa9 "), "caf\xc3\xa9");
}

// Identifiers come from batched random bytes: never repeated, also not by a forked child.
TEST(UuidTest, NewV4NeverRepeatsAcrossBatchesOrFork) {
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        auto u = Uuid::NewV4();
        // The top four bits of byte 6 hold the version and the top two bits of byte 8 the variant,
        // 10 in binary.
        EXPECT_EQ(u.Bytes()[6] >> 4, 4);
        EXPECT_EQ(u.Bytes()[8] >> 6, 2);
        EXPECT_TRUE(seen.insert(u.String()).second);
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The child inherits a copy of any random bytes drawn but not yet used. Unless they are
    // discarded, both processes would hand out the same next identifier.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto s = Uuid::NewV4().String();
        ssize_t w = write(fds[1], s.data(), s.size());
        // _exit leaves at once, so the child neither runs the remaining tests nor flushes output
        // buffers copied from the parent.
        _exit(w == 36 ? 0 : 1);
    }
    // With its own write end still open, the parent would wait forever in read if the child died
    // before writing.
    close(fds[1]);
    char buf[36];
    ASSERT_EQ(read(fds[0], buf, sizeof buf), 36);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::string from_child(buf, 36);
    EXPECT_NE(from_child, Uuid::NewV4().String());  // the parent's next draw
    EXPECT_FALSE(seen.count(from_child));
}
