/*
 * Holds the wording of three short dictation hints, each looked up through Qt's translation at
 * every call, so a translator installed later takes effect.
 */
#include "dictation/DictationTexts.h"

#include <QCoreApplication>

namespace qelo::dictation {

QString copiedHint()
{
    return QCoreApplication::translate("DictationTexts", "已複製 · 按 Ctrl+V 貼上");
}

QString copyUnreachableHint()
{
    return QCoreApplication::translate("DictationTexts", "未能放上剪貼簿");
}

QString inputSynthesisUnavailableHint()
{
    return QCoreApplication::translate("DictationTexts", "這個工作階段不能自動輸入");
}

} // namespace qelo::dictation
