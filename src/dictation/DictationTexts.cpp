#include "dictation/DictationTexts.h"

#include <QCoreApplication>

namespace qelo::dictation {

QString copiedHint()
{
    return QCoreApplication::translate("DictationTexts", "已複製 · 按 Ctrl+V 貼上");
}

QString inputSynthesisUnavailableHint()
{
    return QCoreApplication::translate("DictationTexts", "這個工作階段不能自動輸入");
}

} // namespace qelo::dictation
