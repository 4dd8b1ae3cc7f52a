// Another program on the test's X display:
//   desktop_helper field       a focused text field; prints "ready", then "key:<Qt key>" for each key press it
//                              receives, "click" for each mouse press and "text:<text>" whenever its text
//                              changes
//   desktop_helper clipboard   puts an image with HTML and plain text on the clipboard, prints "owned" and
//                              keeps serving it until killed
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (mode == u"clipboard") {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        auto *data = new QMimeData;
        data->setImageData(image);
        data->setHtml(QStringLiteral("<b>QELO</b>"));
        data->setText(QStringLiteral("QELO"));
        QApplication::clipboard()->setMimeData(data);
        say(QStringLiteral("owned"));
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
