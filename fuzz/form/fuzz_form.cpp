// The local server's reader of form bodies and query strings: any bytes
// either fail with a reason and no fields, or read into fields that, written
// again with percent escapes, read back the same; and what the app's client
// writes of those fields reads back to the values the server keeps.

#include "support/FuzzEnvironment.h"

#include "FormReader.h"
#include "applib/managers/Service.h"
#include "platform/Value.h"

#include <QUrl>

using namespace kestro;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    kestro::fuzz::FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const FormReader::Result read = FormReader::read(bytes);
    if (!read.ok) {
        KESTRO_FUZZ_CHECK(!read.error.isEmpty());
        KESTRO_FUZZ_CHECK(read.fields.isEmpty());
        return 0;
    }
    KESTRO_FUZZ_CHECK(read.fields.size() <= FormReader::MAX_FIELDS);
    KESTRO_FUZZ_CHECK(read.fields.size() <= bytes.count('&') + 1);

    QByteArray written;
    Value record = Value::record();
    for (const auto &[key, value] : read.fields) {
        KESTRO_FUZZ_CHECK(!key.isEmpty());
        if (!written.isEmpty())
            written += '&';
        written += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        // The client leaves its own `complete` out of what it sends.
        if (key != QLatin1String("complete"))
            record.set(key, value);
    }
    const FormReader::Result again = FormReader::read(written);
    KESTRO_FUZZ_CHECK(again.ok);
    KESTRO_FUZZ_CHECK(again.fields.size() == read.fields.size());
    for (qsizetype i = 0; i < read.fields.size(); ++i) {
        KESTRO_FUZZ_CHECK(again.fields[i].first == read.fields[i].first);
        KESTRO_FUZZ_CHECK(again.fields[i].second == read.fields[i].second);
    }

    const FormReader::Result fromClient = FormReader::read(Service::formEncode(record));
    KESTRO_FUZZ_CHECK(fromClient.ok);
    for (const QString &key : record.keys())
        KESTRO_FUZZ_CHECK(fromClient.value(key) == read.value(key));
    return 0;
}
