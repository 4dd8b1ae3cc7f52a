/*
 * Puts the program's icon, tooltip and menu on the session bus for trays to read, and hands clicks
 * back to the program. StatusNotifierItem holds the state; its two adaptors read that state at
 * each request and keep no copy of it. start() exports the objects, takes the service name, and
 * then registers with the tray's watcher now and whenever one appears. Changes travel the other
 * way as signals, after which the tray reads the new values. The structs and stream operators at
 * the top give the bus the exact layout of each compound value.
 */
#include "program/StatusNotifierItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace qelo::program {

// One image of the icon: ARGB32 pixels, each in network byte order.
struct SniPixmap
{
    // Both in device pixels, so the image for a 22 point icon at double density says 44.
    int width = 0;
    int height = 0;
    QByteArray argb;
};
using SniPixmaps = QList<SniPixmap>;

// The member order is the order on the bus: icon name, images, title, text.
struct SniToolTip
{
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;
};

// A menu entry and the entries below it, as a tray asks for them.
struct DBusMenuLayout
{
    int id = 0;
    QVariantMap properties;
    QList<DBusMenuLayout> children;
};

struct DBusMenuItem
{
    int id = 0;
    QVariantMap properties;
};

struct DBusMenuEvent
{
    int id = 0;
    QString eventId;
    QDBusVariant data;
    uint timestamp = 0;
};

} // namespace qelo::program

// These stand outside the namespace because the macro specialises a Qt template, and before the
// first use of the types in a QVariant or in qMetaTypeId.
Q_DECLARE_METATYPE(qelo::program::SniPixmap)
Q_DECLARE_METATYPE(qelo::program::SniToolTip)
Q_DECLARE_METATYPE(qelo::program::DBusMenuLayout)
Q_DECLARE_METATYPE(qelo::program::DBusMenuItem)
Q_DECLARE_METATYPE(qelo::program::DBusMenuEvent)

namespace qelo::program {

// Goes out as (iiay). The reading operator below must take the same fields in the same order, and
// Qt needs both to register the type.
QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

// Goes out as (sa(iiay)ss); the images use the SniPixmap operator above through Qt's list support.
QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// Goes out as (ia{sv}av). A D-Bus signature cannot refer to itself, so each child is wrapped in a
// variant that carries its own signature, which lets the tree have any depth.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument << layout.id << layout.properties;
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayout &child : layout.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

// The reverse of the writer: each variant is opened and cast back to a layout, which calls this
// operator again for the entries below it.
const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuLayout &layout)
{
    argument.beginStructure();
    argument >> layout.id >> layout.properties;
    argument.beginArray();
    // Entries already in the target would otherwise stay in front of those read.
    layout.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        layout.children << qdbus_cast<DBusMenuLayout>(child.variant());
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuItem &item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuItem &item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

// Goes out as (isvu). Events arrive from the tray, so the reading side is the one EventGroup
// depends on.
QDBusArgument &operator<<(QDBusArgument &argument, const DBusMenuEvent &event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, DBusMenuEvent &event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

namespace {

constexpr auto itemPath = "/StatusNotifierItem";
constexpr auto menuPath = "/MenuBar";
constexpr auto watcherPath = "/StatusNotifierWatcher";

// The static local makes the registration happen once however many items are made. The lists are
// registered besides their element types because properties and slots pass whole lists, and the
// bus needs a signature for those too.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayout>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<QList<DBusMenuItem>>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<QList<DBusMenuEvent>>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The icon at one and two device pixels per point, as trays pick the size nearest their own; each is painted, so
// that the icon chooses its own image for the density.
SniPixmaps pixmapsOf(const QIcon &icon)
{
    // An icon whose first available size is 22 × 22 gives two images: 22 × 22 with 1936 bytes and
    // 44 × 44 with 7744 bytes.
    SniPixmaps pixmaps;
    const QList<QSize> sizes = icon.availableSizes();
    // An icon without fixed sizes is painted at 22 × 22 points.
    const QSize size = sizes.isEmpty() ? QSize(22, 22) : sizes.constFirst();
    for (const int ratio : {1, 2}) {
        QImage painted(size * ratio, QImage::Format_ARGB32_Premultiplied);
        // Set before the painter opens, so that the painter works in points and the same rectangle
        // fills both images.
        painted.setDevicePixelRatio(ratio);
        painted.fill(Qt::transparent);
        {
            QPainter painter(&painted);
            icon.paint(&painter, QRect(QPoint(0, 0), size));
        }
        // Painting is done on premultiplied pixels, but the struct promises plain ARGB32, so the
        // colours are divided by their alpha again here.
        const QImage image = painted.convertToFormat(QImage::Format_ARGB32);
        SniPixmap pixmap{.width = image.width(), .height = image.height(), .argb = {}};
        // Widened before multiplying, so the product is not formed in int.
        pixmap.argb.resize(qsizetype(image.width()) * image.height() * 4);
        auto *out = reinterpret_cast<quint32 *>(pixmap.argb.data());
        for (int y = 0; y < image.height(); ++y) {
            // A pixel is the number 0xAARRGGBB; in big-endian order its bytes are A, R, G, B on
            // any machine.
            const auto *line = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                *out++ = qToBigEndian(line[x]);
        }
        pixmaps << pixmap;
    }
    return pixmaps;
}

// Menu texts mark their access key with "&"; the menu protocol marks it with "_".
QString menuLabel(QString text)
{
    // The order matters. Literal underscores are doubled before new ones are made, and "&&" is
    // parked as a control character so that its halves are not taken for access keys. "A_B && &C"
    // becomes "A__B && &C", then "A__B" with the parked character and "&C", then "_C" for the key,
    // and at last "A__B & _C".
    text.replace(u'_', u"__"_s);
    text.replace(u"&&"_s, QString(QChar(0x1)));
    text.replace(u'&', u'_');
    text.replace(QChar(0x1), u'&');
    return text;
}

} // namespace

// Presents the item under the org.kde.StatusNotifierItem interface. The property, slot and signal
// names are what trays call, so renaming one breaks the protocol. Icon, tooltip and menu come from
// the item's private members, which it opens to this class as a friend.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(QString IconName READ emptyText)
    Q_PROPERTY(QList<qelo::program::SniPixmap> IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QList<qelo::program::SniPixmap> OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(QList<qelo::program::SniPixmap> AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyText)
    Q_PROPERTY(qelo::program::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item)
        : QDBusAbstractAdaptor(item)
        , m_item(item)
    {
    }

    QString category() const { return u"ApplicationStatus"_s; }
    QString id() const { return QCoreApplication::applicationName(); }
    QString title() const { return u"QELO"_s; }
    QString status() const { return u"Active"_s; }
    int windowId() const { return 0; }
    QString emptyText() const { return {}; }
    // Painted anew at each read, so a tray that asks after NewIcon gets the icon set last.
    SniPixmaps iconPixmap() const { return pixmapsOf(m_item->m_icon); }
    SniPixmaps noPixmaps() const { return {}; }
    // The item's one text goes out as the title; the longer body stays empty.
    SniToolTip toolTip() const { return {.iconName = {}, .pixmaps = {}, .title = m_item->m_toolTip, .text = {}}; }
    bool itemIsMenu() const { return false; }
    // Tells the tray where the menu object is; it must be the path that start() registers.
    QDBusObjectPath menu() const { return QDBusObjectPath(QString::fromLatin1(menuPath)); }

public slots:
    void Activate(int x, int y) { emit m_item->activated(QPoint(x, y)); }
    void SecondaryActivate(int, int) {}
    void ContextMenu(int x, int y)
    {
        // The item holds the menu by QPointer, so a menu that is gone makes this a no-op.
        if (m_item->m_menu)
            m_item->m_menu->popup(QPoint(x, y));
    }
    void Scroll(int, const QString &) {}
    void ProvideXdgActivationToken(const QString &) {}

signals:
    // The item emits NewIcon and NewToolTip from its setters; they carry no value, and the tray
    // reads the property again.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

// The tray's menu, read from the QMenu at each request, so that actions added later are in it.
class DBusMenuAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(QObject *object, StatusNotifierItem *item)
        : QDBusAbstractAdaptor(object)
        , m_item(item)
    {
    }

    uint version() const { return 3; }
    QString textDirection() const { return u"ltr"_s; }
    QString status() const { return u"normal"_s; }
    QStringList iconThemePath() const { return {}; }

    // The revision rises before it is sent, so a GetLayout that follows answers with the same
    // number. Parent 0 is the root: the tray is told to read the whole menu again.
    void menuChanged() { emit LayoutUpdated(++m_revision, 0); }

public slots:
    // Types in the slots' signatures are spelled out in full: the bus finds them by these names.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames,
                   qelo::program::DBusMenuLayout &layout)
    {
        // Id 0 is the root and an action's id is its place in the menu plus one, so a menu of two
        // entries, a separator and a third entry has the ids 1, 2, 3 and 4. Ids therefore shift
        // when an action is inserted or removed, which is why eventFilter announces such changes.
        // Depth 0 asks for the root alone; any other value, negative ones included, gives one
        // level of children.
        Q_UNUSED(propertyNames);
        layout = {.id = parentId, .properties = {}, .children = {}};
        if (parentId == 0) {
            layout.properties.insert(u"children-display"_s, u"submenu"_s);
            if (recursionDepth != 0) {
                const QList<QAction *> actions = this->actions();
                for (qsizetype i = 0; i < actions.size(); ++i)
                    layout.children << DBusMenuLayout{.id = int(i) + 1, .properties = propertiesOf(int(i) + 1),
                                                      .children = {}};
            }
        } else {
            // A single entry is answered without children, as is an entry in the root's list.
            layout.properties = propertiesOf(parentId);
        }
        return m_revision;
    }

    QList<qelo::program::DBusMenuItem> GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames)
    {
        // The tray gets the full set of properties whatever names it asked for. An id without an
        // action is answered with an empty map.
        Q_UNUSED(propertyNames);
        QList<DBusMenuItem> items;
        for (const int id : ids)
            items << DBusMenuItem{.id = id, .properties = propertiesOf(id)};
        return items;
    }

    QDBusVariant GetProperty(int id, const QString &name) { return QDBusVariant(propertiesOf(id).value(name)); }

    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp)
    {
        Q_UNUSED(data);
        Q_UNUSED(timestamp);
        // Hovering and opening are reported here too, and need no action.
        if (eventId != u"clicked"_s)
            return;
        // After the reply: an action may quit the program.
        if (QAction *action = this->actions().value(id - 1))
            QTimer::singleShot(0, action, [action] { action->trigger(); });
    }

    // Runs the events in order and answers the ids that have no action. Event() is still called
    // for those, where its own lookup finds nothing and it does nothing.
    QList<int> EventGroup(const QList<qelo::program::DBusMenuEvent> &events)
    {
        QList<int> unknown;
        for (const DBusMenuEvent &event : events) {
            if (!this->actions().value(event.id - 1))
                unknown << event.id;
            Event(event.id, event.eventId, event.data, event.timestamp);
        }
        return unknown;
    }

    // No entry is filled in at the moment of showing: changes are announced through LayoutUpdated
    // when they happen, so the tray has no need to read the layout again.
    bool AboutToShow(int) { return false; }
    QList<int> AboutToShowGroup(const QList<int> &, QList<int> &idErrors)
    {
        idErrors.clear();
        return {};
    }

signals:
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    // An empty list once the menu is gone, so that lookups by id fail quietly.
    QList<QAction *> actions() const { return m_item->m_menu ? m_item->m_menu->actions() : QList<QAction *>(); }

    QVariantMap propertiesOf(int id) const
    {
        // value() answers null for a place outside the list, so the root (0 becomes -1) and ids
        // from an older layout both end in an empty map.
        const QAction *action = actions().value(id - 1);
        if (!action)
            return {};
        // A separator has no label and cannot be enabled, so it says its type instead.
        if (action->isSeparator())
            return {{u"type"_s, u"separator"_s}, {u"visible"_s, action->isVisible()}};
        return {{u"label"_s, menuLabel(action->text())},
                {u"enabled"_s, action->isEnabled()},
                {u"visible"_s, action->isVisible()}};
    }

    StatusNotifierItem *m_item;
    // Starts at 1, so the first change is announced as revision 2.
    uint m_revision = 1;
};

// The types are registered before the adaptors that use them exist. The menu adaptor hangs on an
// object of its own, because exporting an object's adaptors offers all of them at one path, and
// the menu needs a separate one. The event filter is what turns changes in the menu into signals.
StatusNotifierItem::StatusNotifierItem(QMenu &menu, QObject *parent)
    : QObject(parent)
    , m_menu(&menu)
    , m_serviceName(u"org.kde.StatusNotifierItem-%1-qelo"_s.arg(QCoreApplication::applicationPid()))
{
    registerTypes();
    m_itemAdaptor = new StatusNotifierItemAdaptor(this);
    m_menuAdaptor = new DBusMenuAdaptor(&m_menuObject, this);
    menu.installEventFilter(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    // m_exported means that all three registrations in start() succeeded, so all three are undone.
    if (!m_exported)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(itemPath));
    bus.unregisterObject(QString::fromLatin1(menuPath));
    bus.unregisterService(m_serviceName);
}

bool StatusNotifierItem::watcherPresent()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    // The connection is tested first because a closed one has no interface() to ask.
    return bus.isConnected() && bus.interface()->isServiceRegistered(QString::fromLatin1(watcherService));
}

// The value is kept even before start(), so the first tray to read the item finds it; the signal
// waits until there is an object on the bus to send it from.
void StatusNotifierItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_exported)
        emit m_itemAdaptor->NewIcon();
}

void StatusNotifierItem::setToolTip(const QString &text)
{
    m_toolTip = text;
    if (m_exported)
        emit m_itemAdaptor->NewToolTip();
}

// A second call after a successful one does nothing, so the watcher's signals are not connected
// twice.
void StatusNotifierItem::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || m_exported)
        return;
    // The objects are registered before the name is taken, so whoever finds the name on the bus
    // finds the objects behind it.
    m_exported = bus.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors)
                 && bus.registerObject(QString::fromLatin1(menuPath), &m_menuObject, QDBusConnection::ExportAdaptors)
                 && bus.registerService(m_serviceName);
    if (!m_exported) {
        qWarning("qelo: the tray item could not be offered on the session bus: %s",
                 qPrintable(bus.lastError().message()));
        return;
    }
    m_watcher.setConnection(bus);
    m_watcher.setWatchMode(QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    m_watcher.addWatchedService(QString::fromLatin1(watcherService));
    // Connected before the look at the bus below, so a watcher that appears between the two is not
    // missed.
    connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRegistered(false); });
    if (watcherPresent())
        registerWithWatcher();
}

// The call does not wait, so a slow tray cannot hold up the interface. The item counts as
// registered when the reply arrives without an error; an error leaves the state as it was and is
// logged.
void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService),
                                                       QString::fromLatin1(watcherPath),
                                                       QString::fromLatin1(watcherService),
                                                       u"RegisterStatusNotifierItem"_s);
    call << m_serviceName;
    auto *reply = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(reply, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        if (finished->isError()) {
            qWarning("qelo: the tray did not take the program's item: %s", qPrintable(finished->error().message()));
            return;
        }
        setRegistered(true);
    });
}

// Passes on changes alone: a watcher that restarts gives false and then true, while a repeated
// acceptance gives no signal.
void StatusNotifierItem::setRegistered(bool registered)
{
    if (m_registered == registered)
        return;
    m_registered = registered;
    emit registeredChanged(registered);
}

bool StatusNotifierItem::eventFilter(QObject *watched, QEvent *event)
{
    // The event is observed and left to go on to the menu, which still has to handle it. Before
    // the export there is nobody to tell.
    if (watched == m_menu && m_exported
        && (event->type() == QEvent::ActionAdded || event->type() == QEvent::ActionRemoved
            || event->type() == QEvent::ActionChanged))
        m_menuAdaptor->menuChanged();
    return QObject::eventFilter(watched, event);
}

} // namespace qelo::program

#include "StatusNotifierItem.moc"
