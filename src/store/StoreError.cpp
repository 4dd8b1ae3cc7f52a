/*
 * Picks the sentence shown for a store failure from its cause alone, so two errors with the same
 * cause read the same whatever their descriptions say.
 */
#include "store/StoreError.h"

#include <QCoreApplication>

namespace qelo::store {

QString userMessage(const StoreError &error)
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // cause added without a sentence here.
    switch (error.cause) {
    case StoreError::Cause::damaged:
        return QCoreApplication::translate(
            "StoreError", "QELO 的資料庫已損毀，有些紀錄無法讀寫。請依照 QELO 的提示改用新的資料庫；損毀的資料庫會保留下來。");
    case StoreError::Cause::notAStore:
        return QCoreApplication::translate(
            "StoreError", "QELO 資料庫位置上的檔案不是 QELO 的資料庫。請重新開啟 QELO，依照提示把它移開並改用新的資料庫。");
    case StoreError::Cause::newerSchema:
        return QCoreApplication::translate(
            "StoreError", "QELO 的資料庫是由較新版本的 QELO 寫入的，這個版本無法讀取。請安裝最新版本的 QELO。");
    case StoreError::Cause::busy:
        return QCoreApplication::translate(
            "StoreError", "另一個程式正在使用 QELO 的資料庫。請稍候再試一次；若一直如此，請結束其他正在執行的 QELO。");
    case StoreError::Cause::full:
        return QCoreApplication::translate(
            "StoreError", "磁碟已滿，QELO 無法儲存。請清出一些空間後再試一次。");
    case StoreError::Cause::readOnly:
        return QCoreApplication::translate(
            "StoreError", "QELO 的資料夾無法寫入，QELO 無法儲存。請確認資料夾所在的磁碟可以寫入後再試一次。");
    case StoreError::Cause::unreachable:
        return QCoreApplication::translate(
            "StoreError", "讀寫 QELO 的資料庫時磁碟發生錯誤。請確認磁碟仍連接著且運作正常後再試一次。");
    // Leaves the switch for the general sentence below, which also keeps a value outside the enum
    // from running off the end of the function.
    case StoreError::Cause::other: break;
    }
    // The literal is both the lookup key in the "StoreError" context and the text shown when no
    // translation is found, so rewording it detaches existing translations.
    return QCoreApplication::translate(
            "StoreError", "QELO 的資料庫發生錯誤。請再試一次；若一直如此，請重新開啟 QELO。");
}

QString userMessageLogged(const StoreError &error, const char *what)
{
    // `what` completes the phrase, so "save the transcript" logs "Could not save the transcript: "
    // and then the description.
    qWarning("Could not %s: %s", what, qPrintable(error.description));
    return userMessage(error);
}

} // namespace qelo::store
