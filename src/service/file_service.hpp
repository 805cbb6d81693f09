/*
 * Declares file operations for the handlers and the processor contract behind them. The processor
 * speaks in stored entities, while the service answers with contract types, and FileServiceImpl
 * checks ids, calls down and converts on the way back. Errors travel as Results at both levels.
 */
#pragma once
#include <vector>

#include "contract/file_contract.hpp"
#include "util/ctx.hpp"
#include "util/error.hpp"

namespace pos::service {

// What the file service needs from the processor. A file outside the caller's organization is
// answered as missing.
class FileProcessor {
public:
    virtual ~FileProcessor() = default;
    // `part` is null when the form had no file.
    virtual Result<entities::File> UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                              const contract::UploadFileRequest& req,
                                              const Uuid& organization_id, const Uuid& user_id) = 0;
    // Through FileServiceImpl the id is never nil, but it may still name no file, which has to
    // come back as an error.
    virtual Result<entities::File> GetFileByID(const Ctx& ctx, const Uuid& id) = 0;
    // Takes a reference where the service takes a pointer: the null case has been dealt with by
    // then.
    virtual Result<entities::File> UpdateFile(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateFileRequest& req) = 0;
    // Gives a plain vector; the service builds the list answer from it.
    virtual Result<std::vector<entities::File>> GetFileByOrganizationID(const Ctx& ctx,
                                                                        const Uuid& organization_id) = 0;
    virtual Result<std::vector<entities::File>> GetFileByUserID(const Ctx& ctx, const Uuid& user_id) = 0;
};

}  // namespace pos::service

namespace pos::handler {

// Results or errors, no envelope: the handler answers in the transformer shape.
class FileService {
public:
    virtual ~FileService() = default;
    // organization_id and user_id are passed separately from ctx, and the implementation refuses
    // either one when nil.
    virtual Result<contract::FileResponse> UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                                      const contract::UploadFileRequest& req,
                                                      const Uuid& organization_id, const Uuid& user_id) = 0;
    virtual Result<contract::FileResponse> GetFileByID(const Ctx& ctx, const Uuid& id) = 0;
    // req may be null, which is answered with a validation error and not dereferenced.
    virtual Result<contract::FileResponse> UpdateFile(const Ctx& ctx, const Uuid& id,
                                                      const contract::UpdateFileRequest* req) = 0;
    // Returns the list without taking any page or limit, so the size of the answer depends on what
    // the processor returns.
    virtual Result<contract::ListFilesResponse> GetFileByOrganizationID(const Ctx& ctx,
                                                                        const Uuid& organization_id) = 0;
    virtual Result<contract::ListFilesResponse> GetFileByUserID(const Ctx& ctx, const Uuid& user_id) = 0;
};

}  // namespace pos::handler

namespace pos::service {

// Holds no state of its own beyond the processor reference. The upload, get and update methods
// return the processor's result directly, which compiles only while a Result of entities::File can
// become a Result of FileResponse.
class FileServiceImpl final : public handler::FileService {
public:
    explicit FileServiceImpl(FileProcessor& files) : files_(files) {}
    Result<contract::FileResponse> UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                              const contract::UploadFileRequest& req,
                                              const Uuid& organization_id, const Uuid& user_id) override;
    Result<contract::FileResponse> GetFileByID(const Ctx& ctx, const Uuid& id) override;
    Result<contract::FileResponse> UpdateFile(const Ctx& ctx, const Uuid& id,
                                              const contract::UpdateFileRequest* req) override;
    Result<contract::ListFilesResponse> GetFileByOrganizationID(const Ctx& ctx,
                                                                const Uuid& organization_id) override;
    Result<contract::ListFilesResponse> GetFileByUserID(const Ctx& ctx, const Uuid& user_id) override;

private:
    // Not owned; whoever builds the service must keep the processor alive for as long as the
    // service is used.
    FileProcessor& files_;
};

}  // namespace pos::service
