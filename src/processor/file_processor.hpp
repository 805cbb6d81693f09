#pragma once
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "processor/file_repository.hpp"
#include "processor/file_storage.hpp"
#include "service/file_service.hpp"

namespace pos::processor {

// "/public/<organization>_<name>" with every space removed from the name.
std::string GenerateFileName(const Uuid& organization_id, std::string_view name);
// The key with "_<nanoseconds>" put before the extension of its last element.
std::string WithTimestamp(std::string_view key, int64_t nanoseconds);

class FileProcessorImpl final : public service::FileProcessor {
public:
    // `storage` may be null: the object store client could not be created at start-up.
    FileProcessorImpl(db::Pool& db, FileRepository& files, FileClient* storage)
        : db_(db), files_(files), storage_(storage) {}

    Result<entities::File> UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                      const contract::UploadFileRequest& req, const Uuid& organization_id,
                                      const Uuid& user_id) override;
    Result<entities::File> GetFileByID(const Ctx& ctx, const Uuid& id) override;
    Result<entities::File> UpdateFile(const Ctx& ctx, const Uuid& id,
                                      const contract::UpdateFileRequest& req) override;
    Result<std::vector<entities::File>> GetFileByOrganizationID(const Ctx& ctx,
                                                                const Uuid& organization_id) override;
    Result<std::vector<entities::File>> GetFileByUserID(const Ctx& ctx, const Uuid& user_id) override;

private:
    Result<entities::File> Load(const Ctx& ctx, const Uuid& id);
    // Inserts the record under a key no other record holds, moving to a new key when another
    // upload took this one meanwhile.
    Status Claim(entities::File& file);

    db::Pool& db_;
    FileRepository& files_;
    FileClient* storage_;
};

}  // namespace pos::processor
