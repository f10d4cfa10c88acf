#include "Cache.h"

#include "Configuration.h"
#include "Logger.h"
#include "applib/common/ICopyable.h"
#include "platform/Clock.h"
#include "platform/storage/StorageDirectory.h"

#include <cmath>

namespace kestro {

namespace {

const QString AUTH_TYPE = QStringLiteral("Auth");
const QString TOKEN_ID = QStringLiteral("Token");

bool isPlainName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.'
            || u == '_' || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

const auto BASE64_OPTIONS = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

Cache::Cache()
{
    const Value configured = Configuration::Instance().getProperty(QStringLiteral("MaxCachedFilesByType"));
    const double limit = configured.isNullish() ? double(DEFAULT_MAX_CACHED) : configured.toNumber();
    if (std::isfinite(limit) && limit >= 1) {
        _maxCached = limit > 1e9 ? 1000000000 : int(limit);
    } else {
        Logger::Instance().warn(QStringLiteral("Cache: MaxCachedFilesByType \"%1\" is not a positive number; using %2")
                                    .arg(configured.toString())
                                    .arg(DEFAULT_MAX_CACHED));
    }
}

void Cache::setItem(const QString &type, const QString &id, const Value &item)
{
    Value stored = item;
    if (item.isObject()) {
        if (const auto copyable = item.objectAs<ICopyable>())
            stored = Value(copyable->copyObject());
    }
    _memory[type][id] = Value::record({{QStringLiteral("timestamp"), Value(double(Clock::instance().epochMs()))},
                                       {QStringLiteral("item"), stored}});
}

Value Cache::getItemWithTime(const QString &type, const QString &id) const
{
    const auto byType = _memory.constFind(type);
    if (byType == _memory.constEnd())
        return Value();
    return byType->value(id);
}

Value Cache::getItem(const QString &type, const QString &id) const
{
    const Value entry = getItemWithTime(type, id);
    return entry.isRecord() ? entry.get(QStringLiteral("item")) : Value();
}

void Cache::removeItem(const QString &type, const QString &id)
{
    const auto byType = _memory.find(type);
    if (byType == _memory.end())
        return;
    const auto entry = byType->find(id);
    if (entry != byType->end())
        *entry = Value::null();
}

QString Cache::encodeName(const QString &name)
{
    if (isPlainName(name))
        return name;
    return QLatin1Char('~') + QString::fromLatin1(name.toUtf8().toBase64(BASE64_OPTIONS));
}

QString Cache::decodeName(const QString &fileName)
{
    if (!fileName.startsWith(QLatin1Char('~')))
        return fileName;
    const auto decoded = QByteArray::fromBase64Encoding(fileName.mid(1).toLatin1(), BASE64_OPTIONS);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

QString Cache::filePath(const QString &type, const QString &id)
{
    return encodeName(type) + QLatin1Char('/') + encodeName(id);
}

bool Cache::hasFile(const QString &type, const QString &id) const
{
    return StorageDirectory::instance().isFile(filePath(type, id));
}

Value Cache::getFileData(const QString &type, const QString &id) const
{
    const auto bytes = StorageDirectory::instance().readFile(filePath(type, id));
    return bytes ? Value(*bytes) : Value();
}

Value Cache::getFileItem(const QString &type, const QString &id) const
{
    const Value item = getItem(type, id);
    if (!item.isNullish())
        return Value::record({{QStringLiteral("id"), Value(id)}, {QStringLiteral("image"), item}});
    if (hasFile(type, id)) {
        const QString url = StorageDirectory::instance().fileUrl(filePath(type, id));
        return Value::record({{QStringLiteral("id"), Value(id)}, {QStringLiteral("url"), Value(url)}});
    }
    return Value();
}

bool Cache::removeFile(const QString &type, const QString &id)
{
    if (!hasFile(type, id))
        return true;
    if (StorageDirectory::instance().removeFile(filePath(type, id)))
        return true;
    Logger::Instance().warn(QStringLiteral("Cache: could not delete the file %1").arg(filePath(type, id)));
    return false;
}

void Cache::makeRoom(const QString &type)
{
    StorageDirectory &storage = StorageDirectory::instance();
    const QString folder = encodeName(type);
    std::vector<StorageDirectory::Entry> files;
    for (StorageDirectory::Entry &entry : storage.list(folder)) {
        if (!entry.isFolder)
            files.push_back(std::move(entry));
    }
    // The newest files go first, as many as it takes to leave room for one.
    int excess = int(files.size()) - _maxCached + 1;
    for (auto it = files.rbegin(); it != files.rend() && excess > 0; ++it) {
        const QString path = folder + QLatin1Char('/') + it->name;
        if (storage.removeFile(path))
            --excess;
        else
            Logger::Instance().warn(QStringLiteral("Cache: could not delete the file %1 to make room").arg(path));
    }
}

void Cache::setFileItem(const QString &type, const QString &id, const QByteArray &bytes)
{
    if (type == AUTH_TYPE && id == TOKEN_ID) {
        // The session token belongs in the secure store, never in a plain file.
        Logger::Instance().warn(QStringLiteral("Cache: refused to write the session token as a file"));
        return;
    }
    removeFile(type, id);
    makeRoom(type);
    if (!StorageDirectory::instance().writeFile(filePath(type, id), bytes))
        Logger::Instance().warn(QStringLiteral("Cache: could not write the file %1").arg(filePath(type, id)));
}

void Cache::removeFileItem(const QString &type, const QString &id)
{
    removeItem(type, id);
    removeFile(type, id);
}

void Cache::deleteFileItem(const QString &type, const QString &id)
{
    if (!getItem(type, id).isNullish())
        return;
    removeFile(type, id);
}

void Cache::setImageItem(const QString &type, const QString &id, const QImage &picture, bool persist)
{
    setItem(type, id, Value(picture));
    if (persist && !hasFile(type, id))
        makeRoom(type);
}

} // namespace kestro
