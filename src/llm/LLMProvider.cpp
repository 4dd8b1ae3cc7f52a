/*
 * Builds the four kinds of request failure: two carry a fixed translated message, a runtime
 * failure carries its caller's text unchanged, and a cancellation carries an empty message.
 */
#include "llm/LLMProvider.h"

#include <QCoreApplication>

namespace qelo::llm {

LLMError LLMError::unavailable()
{
    return {Kind::unavailable,
            QCoreApplication::translate(
                "LLMError", "沒有可用的本地語言模型。請在設定的「模型」頁下載本地模型。")};
}

LLMError LLMError::emptyResponse()
{
    return {Kind::emptyResponse, QCoreApplication::translate("LLMError", "語言模型沒有回應。")};
}

LLMError LLMError::runtime(QString message)
{
    return {Kind::runtime, std::move(message)};
}

LLMError LLMError::cancelled()
{
    return {Kind::cancelled, {}};
}

} // namespace qelo::llm
