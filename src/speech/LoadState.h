#pragma once

#include <QString>

#include <utility>

namespace qelo::speech {

// Where a speech engine stands with its model; both speech engines publish it.
struct LoadState
{
    enum class Kind { loading, ready, failed, unloaded };

    Kind kind = Kind::unloaded;
    // The model's name while loading or ready; the error message when failed.
    QString text;

    static LoadState loading(QString name) { return {Kind::loading, std::move(name)}; }
    static LoadState ready(QString name) { return {Kind::ready, std::move(name)}; }
    static LoadState failed(QString message) { return {Kind::failed, std::move(message)}; }
    static LoadState unloaded() { return {}; }

    friend bool operator==(const LoadState &, const LoadState &) = default;
};

} // namespace qelo::speech
