#pragma once

#include <QObject>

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
inline std::shared_ptr<QObject> makeMailbox()
{
    return std::shared_ptr<QObject>(new QObject, [](QObject *mailbox) { mailbox->deleteLater(); });
}

} // namespace qelo
