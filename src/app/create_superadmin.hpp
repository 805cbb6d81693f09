#pragma once
// `pos-server create-superadmin`: the one way to make the service's first operator, since no
// endpoint creates a superadmin.
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "entities/tenant.hpp"
#include "repository/tenant_repository.hpp"

namespace pos::app {

struct NewSuperadmin {
    std::string email;
    std::string name;
    std::string password;
};

// The organization every superadmin belongs to (users need one): that of an existing superadmin,
// or else a new one made with the first.
inline constexpr std::string_view kOperatorsOrganization = "Operators";

// Checks the fields, refuses an e-mail already taken, hashes the password like every other, and
// stores the user (and, for the first, the operators' organization) in one transaction.
Result<entities::User> CreateSuperadmin(db::Pool& db, repository::UserRepository& users,
                                        repository::OrganizationRepository& organizations,
                                        const NewSuperadmin& req);

// The command line `create-superadmin --email E --name N`, the password read from `in` (a
// terminal is asked twice, without echo). Connects with the server's configuration file.
// Returns the process exit status: 0 done, 1 refused or failed, 2 bad usage.
int RunCreateSuperadmin(std::span<const std::string_view> args, std::istream& in, std::ostream& out,
                        std::ostream& err);

}  // namespace pos::app
