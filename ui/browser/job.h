// Work off the window thread, the one way the browser runs it: QtConcurrent runs it with a
// QPromise that carries its progress and its result, and a QFutureWatcher hands both back on the
// window thread.
#pragma once

#include <QPromise>
#include <atomic>
#include <functional>

namespace browser {

// `stop` is looked at between steps. A stop is not a cancel of the future: a cancelled future
// drops every result reported after it, and stopped work still says what it did.
template <typename T>
using JobWork = std::function<void(QPromise<T>& promise, const std::atomic<bool>& stop)>;

}  // namespace browser
