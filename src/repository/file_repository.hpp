#pragma once
#include "db/pool.hpp"
#include "processor/file_repository.hpp"

namespace pos::repository {

class FileRepositoryImpl final : public processor::FileRepository {
public:
    explicit FileRepositoryImpl(db::Pool& db) : db_(db) {}
    Status Create(entities::File& file) override;
    Result<entities::File> GetByID(const Uuid& id) override;
    Result<std::vector<entities::File>> GetByOrganizationID(const Uuid& organization_id) override;
    Result<std::vector<entities::File>> GetByUserID(const Uuid& user_id) override;
    Status Update(entities::File& file) override;
    Status Delete(const Uuid& id) override;
    Result<processor::ListResult<entities::File>> List(const db::Filters& filters, int64_t limit,
                                                       int64_t offset) override;
    Result<entities::File> GetByFileName(const std::string& name) override;
    Result<bool> ExistsByFileName(const std::string& name) override;
    Result<bool> KeyInUse(const std::string& name) override;
    Status CreateUploading(entities::File& file) override;
    Status FinishUpload(const std::string& name) override;
    Status AbandonUpload(const std::string& name) override;
    Result<std::vector<Orphan>> LeaseOrphans(int limit, std::chrono::seconds every,
                                             std::chrono::seconds unfinished_after,
                                             std::chrono::seconds retention) override;
    Status DropOrphan(const std::string& name) override;

private:
    db::Pool& db_;
};

}  // namespace pos::repository
