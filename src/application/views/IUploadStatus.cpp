/*
 * Holds the one installed uploader in a function-local static shared by all three functions;
 * installing replaces it, and installing null restores WAITING.
 */
#include "IUploadStatus.h"

namespace kestro {

namespace {
std::shared_ptr<IUploadStatus> &slot()
{
    static std::shared_ptr<IUploadStatus> uploader;
    return uploader;
}
} // namespace

int IUploadStatus::current()
{
    return slot() ? slot()->status() : WAITING;
}

void IUploadStatus::install(std::shared_ptr<IUploadStatus> uploader)
{
    slot() = std::move(uploader);
}

const std::shared_ptr<IUploadStatus> &IUploadStatus::installed()
{
    return slot();
}

} // namespace kestro
