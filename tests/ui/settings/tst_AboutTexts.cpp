/*
 * Checks that versionLine puts its second argument in full-width brackets after the version, and
 * an en dash there when that argument is empty.
 */
#include "ui/settings/AboutTexts.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace qelo;
using namespace qelo::ui::settings;

class tst_AboutTexts : public QObject
{
    Q_OBJECT

private slots:
    void version()
    {
        QCOMPARE(versionLine(u"1.2"_s, u"34"_s), u"版本 1.2（34）"_s);
        QCOMPARE(versionLine(u"1.2"_s, QString()), u"版本 1.2（\u2013）"_s);
    }
};

QTEST_GUILESS_MAIN(tst_AboutTexts)
#include "tst_AboutTexts.moc"
