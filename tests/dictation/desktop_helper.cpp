// Another program on the test's X display:
//   desktop_helper field       a focused text field; prints "ready", then "key:<Qt key>" for each key press it
//                              receives, "click" for each mouse press and "text:<text>" whenever its text
//                              changes
//   desktop_helper clipboard   puts an image with HTML and plain text on the clipboard, prints "owned" and
//                              keeps serving it until killed
//   desktop_helper clipboard-window   the same from a focused window (a Wayland desktop passes an X program's
//                              clipboard on to Wayland programs while an X window has the focus)
//   desktop_helper targets     owns the clipboard the way a GTK text view does, with its text under UTF-8 targets
//                              only (no Latin-1 STRING or TEXT) and a private target; prints "owned" and keeps
//                              serving it until killed
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Field : public QLineEdit
{
protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        say(QStringLiteral("key:%1").arg(event->key()));
        QLineEdit::keyPressEvent(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        say(QStringLiteral("click"));
        QLineEdit::mousePressEvent(event);
    }
};

// A clipboard owner written on Xlib, which offers exactly the targets it lists.
int serveTargets()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const auto atom = [display](const char *name) { return XInternAtom(display, name, False); };
    const Atom clipboard = atom("CLIPBOARD"), targets = atom("TARGETS"), timestamp = atom("TIMESTAMP");
    const QByteArray text = QStringLiteral("\u2014 \u2713").toUtf8();
    const std::vector<std::pair<Atom, QByteArray>> offered = {
        {atom("GTK_TEXT_BUFFER_CONTENTS"), QByteArrayLiteral("\x01rich")},
        {atom("text/plain;charset=utf-8"), text},
        {atom("UTF8_STRING"), text},
    };
    std::vector<Atom> list = {timestamp, targets, atom("MULTIPLE"), atom("SAVE_TARGETS")};
    for (const auto &[target, bytes] : offered)
        list.push_back(target);
    Time owned = CurrentTime;
    XSelectInput(display, window, PropertyChangeMask);
    XChangeProperty(display, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, nullptr, 0);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == PropertyNotify && owned == CurrentTime) {
            owned = event.xproperty.time;
            XSetSelectionOwner(display, clipboard, window, owned);
            XFlush(display);
            say(QStringLiteral("owned"));
            continue;
        }
        if (event.type != SelectionRequest)
            continue;
        const XSelectionRequestEvent &request = event.xselectionrequest;
        XSelectionEvent answer{};
        answer.type = SelectionNotify;
        answer.requestor = request.requestor;
        answer.selection = request.selection;
        answer.target = request.target;
        answer.time = request.time;
        answer.property = request.property == None ? request.target : request.property;
        if (request.target == targets) {
            XChangeProperty(display, request.requestor, answer.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(list.data()), int(list.size()));
        } else if (request.target == timestamp) {
            const long time = long(owned);
            XChangeProperty(display, request.requestor, answer.property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&time), 1);
        } else {
            answer.property = None;
            for (const auto &[target, bytes] : offered) {
                if (target != request.target)
                    continue;
                answer.property = request.property == None ? request.target : request.property;
                XChangeProperty(display, request.requestor, answer.property, target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char *>(bytes.constData()), int(bytes.size()));
            }
        }
        XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent *>(&answer));
        XFlush(display);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "targets")
        return serveTargets();
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"clipboard" || mode == u"clipboard-window") {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setHtml(QStringLiteral("<b>QELO</b>"));
        data->setText(QStringLiteral("QELO"));
        if (mode == u"clipboard") {
            QApplication::clipboard()->setMimeData(data);
            say(QStringLiteral("owned"));
            return application.exec();
        }
        QWidget window;
        window.resize(200, 100);
        window.show();
        window.activateWindow();
        auto *check = new QTimer(&window);
        QObject::connect(check, &QTimer::timeout, [&window, check, data] {
            if (!window.isActiveWindow())
                return;
            check->stop();
            QApplication::clipboard()->setMimeData(data);
            say(QStringLiteral("owned"));
        });
        check->start(20);
        return application.exec();
    }
    Field field;
    field.setWindowTitle(QStringLiteral("desktop helper"));
    field.resize(400, 40);
    QObject::connect(&field, &QLineEdit::textChanged, [](const QString &text) { say(u"text:" + text); });
    field.show();
    field.activateWindow();
    field.setFocus();
    auto *check = new QTimer(&field);
    QObject::connect(check, &QTimer::timeout, [&field, check] {
        if (field.isActiveWindow() && field.hasFocus()) {
            check->stop();
            say(QStringLiteral("ready"));
        } else {
            field.activateWindow();
        }
    });
    check->start(20);
    return application.exec();
}
