#pragma once

#include "platform/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

namespace kestro {

// Reads JSON text into a Value: objects become records whose keys keep the
// order of the text, arrays lists, numbers doubles (read exactly, every digit
// counts), strings texts. A repeated key keeps its first place and its last value.
// Anything that is not one complete JSON text fails cleanly with a message.
class JsonReader {
public:
    struct Result {
        bool ok = false;
        Value value;
        QString error;   // empty when ok
        qsizetype offset = 0; // where reading stopped, in UTF-16 units
    };

    // Deeper nesting than this is refused rather than read on the stack.
    static constexpr int MAX_DEPTH = 512;

    static Result parse(QStringView text);
    static Result parse(const QString &text) { return parse(QStringView(text)); }
    static Result parse(const QByteArray &utf8);
    // One or more complete JSON texts one after the other, with only white
    // space between them (texts written back to back): the value is the list of
    // them in order. An empty text, or anything else between or after them, fails.
    static Result parseSequence(QStringView text);

    struct Members {
        bool ok = false;
        std::vector<std::pair<QString, Value>> members;
        QString error;        // empty when ok
        qsizetype offset = 0; // where reading stopped, in UTF-16 units
    };
    // The members of one or more JSON objects one after the other (white space
    // between them), in order, each as it is met: a name repeated in an
    // outermost object stays a member of its own (where parse keeps one),
    // as the roots of a stored frame that share a kind. Their values read as
    // parse reads them. Anything but objects, or an empty text, fails.
    static Members parseMembers(QStringView text);

    // Equal texts read on one thread share one string (the frames of a kest
    // repeat most of theirs) through a small pool that holds them until it
    // fills up and starts again. This lets the pool go at once.
    static void forgetSharedTexts();
};

} // namespace kestro
