/*
 * Guards the file processor with checks on ids and gives every failure the wording of its
 * operation. Single files are passed back as the processor returned them, while the two list
 * operations convert the entities to responses and wrap them in a list answer. Checks run before
 * the processor is called, so a nil id costs no lookup.
 */
#include "service/file_service.hpp"

#include "transformer/file_transformer.hpp"

namespace pos::service {

Result<contract::FileResponse> FileServiceImpl::UploadFile(const Ctx& ctx, const contract::FilePart* part,
                                                           const contract::UploadFileRequest& req,
                                                           const Uuid& organization_id, const Uuid& user_id) {
    // Each method has its own wrap, so refused arguments and processor errors carry the same outer
    // text and differ only in the inner message.
    auto wrap = [](const Error& e) { return Fail(Error::Wrap("failed to upload file", e)); };
    if (organization_id.IsNil()) return wrap(Error("organization ID is required"));
    if (user_id.IsNil()) return wrap(Error("user ID is required"));
    // part may be null and is not tested here; the processor decides what a form without a file
    // means.
    auto file = files_.UploadFile(ctx, part, req, organization_id, user_id);
    if (!file) return wrap(file.error());
    return file;
}

Result<contract::FileResponse> FileServiceImpl::GetFileByID(const Ctx& ctx, const Uuid& id) {
    auto wrap = [](const Error& e) { return Fail(Error::Wrap("failed to get file", e)); };
    if (id.IsNil()) return wrap(Error("invalid file ID"));
    auto file = files_.GetFileByID(ctx, id);
    if (!file) return wrap(file.error());
    return file;
}

Result<contract::FileResponse> FileServiceImpl::UpdateFile(const Ctx& ctx, const Uuid& id,
                                                           const contract::UpdateFileRequest* req) {
    auto wrap = [](const Error& e) { return Fail(Error::Wrap("failed to update file", e)); };
    if (id.IsNil()) return wrap(Error("invalid file ID"));
    // Tested before the dereference below, because the processor takes the request by reference
    // and cannot be given a null one.
    if (!req) return wrap(Error("validation error: request cannot be nil"));
    auto file = files_.UpdateFile(ctx, id, *req);
    if (!file) return wrap(file.error());
    return file;
}

Result<contract::ListFilesResponse> FileServiceImpl::GetFileByOrganizationID(const Ctx& ctx,
                                                                             const Uuid& organization_id) {
    auto wrap = [](const Error& e) { return Fail(Error::Wrap("failed to get files by organization", e)); };
    if (organization_id.IsNil()) return wrap(Error("invalid organization ID"));
    auto files = files_.GetFileByOrganizationID(ctx, organization_id);
    if (!files) return wrap(files.error());
    // Reached only when the lookup succeeded. An empty vector is not an error here and goes
    // through the same conversion.
    return transformer::ListOfAll(transformer::FileEntitiesToResponses(*files));
}

Result<contract::ListFilesResponse> FileServiceImpl::GetFileByUserID(const Ctx& ctx, const Uuid& user_id) {
    auto wrap = [](const Error& e) { return Fail(Error::Wrap("failed to get files by user", e)); };
    if (user_id.IsNil()) return wrap(Error("invalid user ID"));
    auto files = files_.GetFileByUserID(ctx, user_id);
    if (!files) return wrap(files.error());
    // Same conversion as for an organization, so both lists have one shape.
    return transformer::ListOfAll(transformer::FileEntitiesToResponses(*files));
}

}  // namespace pos::service
