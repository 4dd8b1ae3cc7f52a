#include "dictation/DictationTexts.h"

#include <QCoreApplication>

namespace qelo::dictation {

QString copiedHint()
{
    return QCoreApplication::translate("DictationTexts", "已複製 · 按 Ctrl+V 貼上");
}

QString inputSynthesisUnavailableHint()
{
    return QCoreApplication::translate("DictationTexts", "自動輸入需要 X11 工作階段");
}

} // namespace qelo::dictation
