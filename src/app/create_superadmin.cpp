/*
 * Creates a superadmin account from the command line, in two layers. RunCreateSuperadmin turns the
 * arguments and the typed or piped password into a NewSuperadmin, checks it, and only then loads
 * the configuration, sets up logging and connects. CreateSuperadmin does the database work on a
 * pool and repositories handed to it, so it can also be called without the command line. Failures
 * come back as error values, which the outer layer prints to `err` and turns into an exit status.
 */
#include "app/create_superadmin.hpp"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>

#include "config/config.hpp"
#include "db/postgres.hpp"
#include "logger/logger.hpp"
#include "repository/tenant_repository.hpp"
#include "util/password.hpp"
#include "validator/patterns.hpp"

namespace pos::app {

namespace {

constexpr std::string_view kUsage =
    "usage: pos-server create-superadmin --email EMAIL --name NAME\n"
    "  The password is read from standard input (asked twice on a terminal).\n";
// Counted in bytes, as std::string::size does, so a letter that takes two bytes in UTF-8 counts
// twice.
constexpr size_t kMinPassword = 8;

// True for an empty string too, so Check needs no separate test for a missing name.
bool Blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Reports the first failing field only. It runs before connecting and again inside
// CreateSuperadmin, so a direct caller of the latter gets the same rules.
Status Check(const NewSuperadmin& req) {
    if (!validator::isValidEmail(req.email)) return Fail("email format is invalid");
    if (Blank(req.name)) return Fail("name is required");
    if (req.name.size() > 255) return Fail("name must be between 1 and 255 characters");
    if (req.password.size() < kMinPassword)
        return Fail(fmt::format("password must be at least {} characters", kMinPassword));
    return {};
}

// Shared by the early lookup and the unique violation at insert, so both ways of finding a
// duplicate read the same.
Error Taken(const std::string& email) {
    return Error(fmt::format("user with email {} already exists", email));
}

// One line without its line ending; nullopt at end of input before any character.
std::optional<std::string> ReadLine(std::istream& in) {
    std::string line;
    // An empty line yields an empty string, not nullopt, and a last line without a newline is
    // still returned.
    if (!std::getline(in, line) && line.empty()) return std::nullopt;
    // Input with CRLF endings leaves "secret\r" here; the stray byte would otherwise become part
    // of the password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Reads from the terminal with echo off, restoring it afterwards.
std::optional<std::string> AskHidden(std::istream& in, std::ostream& err, std::string_view prompt) {
    err << prompt << std::flush;
    termios old{};
    // Succeeds only on a terminal, and `old` then holds the settings to put back.
    bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        // Only echo is cleared, so line editing such as backspace keeps working. TCSAFLUSH also
        // drops anything typed before the prompt.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = ReadLine(in);
    if (tty) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the line break is written here.
    err << '\n';
    return line;
}

Result<std::string> ReadPassword(std::istream& in, std::ostream& err) {
    // isatty looks at descriptor 0, which says nothing about another stream; comparing addresses
    // sends such a stream down the single-read path.
    const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO) == 1;
    if (!terminal) {
        auto line = ReadLine(in);
        if (!line) return Fail("no password on standard input");
        return *line;
    }
    auto first = AskHidden(in, err, "Password: ");
    if (!first) return Fail("no password given");
    auto second = AskHidden(in, err, "Repeat password: ");
    // End of input at the second prompt counts as a mismatch.
    if (!second || *second != *first) return Fail("the passwords do not match");
    return *first;
}

}  // namespace

Result<entities::User> CreateSuperadmin(db::Pool& db, repository::UserRepository& users,
                                        repository::OrganizationRepository& organizations,
                                        const NewSuperadmin& req) {
    if (auto ok = Check(req); !ok) return std::unexpected(ok.error());
    // Three outcomes: a user found means the address is taken, "not found" lets the run go on, and
    // any other error stops it, so a failed lookup is not mistaken for a free address.
    if (auto existing = users.GetByEmail(req.email); existing)
        return std::unexpected(Taken(req.email));
    else if (!errors::IsRecordNotFound(existing.error()))
        return std::unexpected(Error::Wrap("failed to look up email", existing.error()));
    // Hashed before the transaction begins, so the advisory lock is not held meanwhile.
    auto hash = util::HashPassword(req.password);
    if (!hash) return std::unexpected(Error::Wrap("failed to hash password", hash.error()));

    // Filled by reference inside the lambda and returned once the transaction has succeeded.
    entities::User user;
    auto done = db.Transaction([&]() -> Status {
        // Two first runs at once would otherwise make two operators' organizations.
        if (auto locked =
                db.ExecWrite("SELECT pg_advisory_xact_lock(hashtext('pos-server create-superadmin'))");
            !locked)
            return std::unexpected(Error::Wrap("failed to lock", locked.error()));
        // The advisory lock lasts until the transaction ends, so runs of this command take turns
        // at this lookup and the inserts that follow from it.
        auto operators = users.GetByRole("superadmin");
        if (!operators) return std::unexpected(Error::Wrap("failed to find superadmins", operators.error()));
        if (!operators->empty()) {
            user.organization_id = operators->front().organization_id;
        } else {
            entities::Organization org;
            org.name = std::string(kOperatorsOrganization);
            org.plan_type = "enterprise";
            if (auto ok = organizations.Create(org); !ok)
                return std::unexpected(Error::Wrap("failed to create organization", ok.error()));
            user.organization_id = org.id;
        }
        user.name = req.name;
        user.email = req.email;
        user.password_hash = *hash;
        user.role = "superadmin";
        user.is_active = true;
        // The lock binds only those who take it, so a user can still be stored under this address
        // after the lookup above; the unique constraint has the last word.
        if (auto ok = users.Create(user); !ok) {
            // Another run took the address meanwhile.
            if (ok.error().Is(db::kUniqueViolation)) return std::unexpected(Taken(req.email));
            return std::unexpected(Error::Wrap("failed to create user", ok.error()));
        }
        return {};
    });
    if (!done) return std::unexpected(done.error());
    return user;
}

int RunCreateSuperadmin(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                        std::ostream& err) {
    NewSuperadmin req;
    bool have_email = false, have_name = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        std::string* field = a == "--email" ? &req.email : a == "--name" ? &req.name : nullptr;
        // Both an unknown argument and a flag without its value end here. With `--email E --name`,
        // i is 2 and i + 1 equals the size 3, so `--name` is reported.
        if (field == nullptr || i + 1 >= args.size()) {
            err << "create-superadmin: unexpected argument " << a << "\n" << kUsage;
            return 2;
        }
        *field = std::string(args[++i]);
        (field == &req.email ? have_email : have_name) = true;
    }
    // Tracks whether the flags were given, not what they held: `--name ""` passes here and is
    // refused by Check with status 1 instead of 2.
    if (!have_email || !have_name) {
        err << kUsage;
        return 2;
    }
    auto password = ReadPassword(in, err);
    if (!password) {
        err << "create-superadmin: " << password.error().Message() << "\n";
        return 1;
    }
    req.password = std::move(*password);
    // Fields are checked before connecting, so a typo costs no database round trip.
    if (auto ok = Check(req); !ok) {
        err << "create-superadmin: " << ok.error().Message() << "\n";
        return 1;
    }

    const config::Config& cfg = config::LoadConfig();
    logger::Setup(cfg.LogLevel(), cfg.LogFormat());
    auto db = db::NewPostgres(cfg.database);
    if (!db) {
        err << "create-superadmin: failed to connect to database: " << db.error().Message() << "\n";
        return 1;
    }
    // The first star unwraps the Result, the second the pointer inside it. Both repositories must
    // use the same pool that CreateSuperadmin opens its transaction on.
    repository::UserRepository users(**db);
    repository::OrganizationRepository organizations(**db);
    auto user = CreateSuperadmin(**db, users, organizations, req);
    if (!user) {
        err << "create-superadmin: " << user.error().Message() << "\n";
        return 1;
    }
    out << "Created superadmin " << user->email << " (id " << user->id.String() << ", organization "
        << user->organization_id.String() << ")\n";
    return 0;
}

}  // namespace pos::app
