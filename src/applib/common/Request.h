#pragma once

#include "platform/Clock.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

// One call in the service queue: the operation, its arguments (the queue may
// append the options object), its group and the delay before the group's next
// request, the id of its time-out timer, and, for a grouped call, its callback.
class Request {
public:
    Value method;
    ValueList params;
    QString group;
    int groupDelay = 0;
    Clock::TimerId completeInterval = -1;
    Value callback;

    // Bookkeeping of the queue: where the callback sits in params, whether the
    // request has ended, and whether its callback has had its one answer.
    int callbackIndex = -1;
    bool completed = false;
    std::shared_ptr<bool> answered = std::make_shared<bool>(false);
};

} // namespace kestro
