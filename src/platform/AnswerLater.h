#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

// Hands an answer over later, on context's thread, and only while context lives: an answer that is
// ready at once still arrives the way an asynchronous one would (after the caller has returned),
// and one whose asker went meanwhile is dropped. Safe from any thread: a worker hands a result back
// to its owner this way. A null context drops the answer.
//
//     answerLater(context, [done, error] { done(error); });
template <typename Fn> void answerLater(QObject* context, Fn fn)
{
    // Queued on the context itself: an object's pending calls go with it.
    if (context)
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}
