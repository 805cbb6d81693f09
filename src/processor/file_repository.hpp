#pragma once
// What the file processor needs from the files table.
#include <string>
#include <vector>

#include "db/query.hpp"
#include "entities/file.hpp"
#include "processor/tenant_repositories.hpp"
#include "util/error.hpp"

namespace pos::processor {

class FileRepository {
public:
    virtual ~FileRepository() = default;
    // A key already taken fails with the db::kUniqueViolation tag.
    virtual Status Create(entities::File& file) = 0;
    virtual Result<entities::File> GetByID(const Uuid& id) = 0;
    virtual Result<std::vector<entities::File>> GetByOrganizationID(const Uuid& organization_id) = 0;
    virtual Result<std::vector<entities::File>> GetByUserID(const Uuid& user_id) = 0;
    // "record not found" when the row is gone.
    virtual Status Update(entities::File& file) = 0;
    virtual Status Delete(const Uuid& id) = 0;
    // Column names compared for equality; keys come from code, never from clients.
    virtual Result<ListResult<entities::File>> List(const db::Filters& filters, int64_t limit,
                                                    int64_t offset) = 0;
    virtual Result<entities::File> GetByFileName(const std::string& name) = 0;
    // Across every organization: keys are global to the bucket.
    virtual Result<bool> ExistsByFileName(const std::string& name) = 0;
};

}  // namespace pos::processor
