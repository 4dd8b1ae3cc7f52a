#pragma once

#include <QObject>
#include <QThread>

#include <memory>

namespace qelo {

// Where work on another thread sends its result. Made on the thread of the object the result is for, it
// lives there for as long as any copy is held and is deleted there, so a worker can always post to it,
// even after that object is gone; the posted function then checks its QPointer to the object, on the
// object's own thread, before touching it:
//
//     pool.start([self = QPointer(this), mailbox = makeMailbox()] {
//         auto result = work();
//         QMetaObject::invokeMethod(mailbox.get(), [self, mailbox, result] { if (self) self->use(result); });
//     });
//
// The posted function holds a copy too, so the mailbox outlives every post made to it. The last copy is often
// released on the mailbox's own thread by a posted event being destroyed, sometimes while Qt holds that
// thread's event-list lock (events never delivered are destroyed that way when the thread or the application
// ends). deleteLater() would wait on that same lock forever, so on its own thread the mailbox is deleted at
// once; Qt has already taken the event off its count, so the deletion does not reach for the lock.
inline std::shared_ptr<QObject> makeMailbox()
{
    return std::shared_ptr<QObject>(new QObject, [](QObject *mailbox) {
        if (mailbox->thread() == QThread::currentThread())
            delete mailbox;
        else
            mailbox->deleteLater();
    });
}

} // namespace qelo
