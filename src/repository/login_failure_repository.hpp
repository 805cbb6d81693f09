#pragma once
#include "db/pool.hpp"
#include "processor/login_throttle.hpp"

namespace pos::repository {

class LoginFailureRepositoryImpl final : public processor::LoginFailureRepository {
public:
    explicit LoginFailureRepositoryImpl(db::Pool& db) : db_(db) {}
    Result<processor::FailureWindows> Windows(processor::GuessScope scope, std::string_view subject,
                                              std::string_view address, std::chrono::seconds window) override;
    Status Failed(processor::GuessScope scope, std::string_view subject, std::string_view address,
                  std::chrono::seconds window) override;
    Status Clear(processor::GuessScope scope, std::string_view subject, std::string_view address) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
