/*
 * Lets code create and fetch a story's assets through an abstract client; neither call returns
 * anything, so an outcome can reach the caller only by way of the callback value.
 */
#pragma once

#include "platform/Value.h"

#include <memory>

namespace kestro {

class Asset;
class Story;

// What the asset transfer needs of a server client.
class IMediaService {
public:
    virtual ~IMediaService() = default;
    virtual void createAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                             const Value &callback, const Value &options = Value()) = 0;
    virtual void getAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story,
                          const Value &callback, const Value &options = Value()) = 0;
};

} // namespace kestro
