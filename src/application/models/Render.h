#pragma once

#include "applib/application/models/Model.h"

#include <QString>

#include <utility>
#include <vector>

namespace kestro {

// One render of a kest, made by the server: an animated GIF (with its MP4) or
// a poster of the frames in columns. Keyed by uid; every other field is read
// by name from the server's object.
class Render : public Model {
public:
    static constexpr int STATUS_INITIALIZED = 0;
    static constexpr int STATUS_READY = 1;
    static constexpr int STATUS_RENDERING = 2;
    static constexpr int STATUS_DONE = 3;

    static inline const QString TYPE_GIF = QStringLiteral("gif");
    static inline const QString TYPE_POSTER = QStringLiteral("poster");

    // (id, label) rows, slowest first; the id is what "render[delay]" carries.
    static const std::vector<std::pair<QString, QString>> &GIF_OPTIONS();
    // (id, label) rows; the id is what "render[num_columns]" carries.
    static const std::vector<std::pair<QString, QString>> &POSTER_OPTIONS();
    static inline const QString DEFAULT_DELAY = QStringLiteral("20");
    static inline const QString DEFAULT_COLUMNS = QStringLiteral("1");

    QString className() const override { return QStringLiteral("kestro::Render"); }

    QString uid() const { return textProperty(QStringLiteral("uid")); }
    QString storyID() const { return textProperty(QStringLiteral("story_id")); }
    // The status as a number; absent reads as STATUS_INITIALIZED.
    int status() const { return getProperty(QStringLiteral("status")).toInt(); }
    void setStatus(int status) { _properties.set(QStringLiteral("status"), status); }
    QString renderType() const { return textProperty(QStringLiteral("render_type")); }
    QString imageURL() const { return textProperty(QStringLiteral("image_url")); }
    QString videoURL() const { return textProperty(QStringLiteral("video_url")); }
    QString url() const { return textProperty(QStringLiteral("url")); }
    bool isDone() const { return status() == STATUS_DONE; }

    // A render from a plain object of its fields (a kest's last_render); null
    // when the value is no object.
    static std::shared_ptr<Render> fromObject(const Value &object);

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Render>(); }
};

} // namespace kestro
